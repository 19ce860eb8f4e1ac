// The durable replace and the update lock: what a path may point at, temporaries,
// failures at each step, and writers in several processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/kernel/kernel.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class Replace : public ::testing::Test {
protected:
    void SetUp() override { dir_ = m_folder.Str(); }
    void TearDown() override {
        PelmoInjectReplaceFailure(PELMO_REPLACE_FAIL_NOTHING);
        std::error_code ec;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static BOOL Put(const std::string& path, const std::string& text) {
        return ReplaceFileDurably(path.c_str(), text.data(), static_cast<DWORD>(text.size()));
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
        return names;
    }
    TempFolder m_folder{"pelmo-replace"};
    std::string dir_;
};

TEST_F(Replace, WritesNewAndExistingFilesKeepingTheirMode) {
    ASSERT_TRUE(Put(Path("new.cnl"), "first"));
    EXPECT_EQ(Read(Path("new.cnl")), "first");
    ASSERT_EQ(chmod(Path("new.cnl").c_str(), 0640), 0);
    ASSERT_TRUE(Put(Path("new.cnl"), ""));
    EXPECT_EQ(Read(Path("new.cnl")), "");
    struct stat st;
    ASSERT_EQ(stat(Path("new.cnl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A read-only file is replaced too, and stays read-only.
    ASSERT_EQ(chmod(Path("new.cnl").c_str(), 0444), 0);
    ASSERT_TRUE(Put(Path("new.cnl"), "third"));
    EXPECT_EQ(Read(Path("new.cnl")), "third");
    ASSERT_EQ(stat(Path("new.cnl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Names(), (std::set<std::string>{"new.cnl"}));
    // No folder to write into.
    EXPECT_FALSE(Put(Path("no/such/folder.cnl"), "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Replace, LinksAreFollowedToTheFileTheyName) {
    fs::create_directory(Path("real"));
    Write(Path("real/list.cnl"), "old");
    struct Case {
        const char* link;
        std::string points_at;
        std::string file;  // what must hold the bytes afterwards
    } cases[] = {
        {"absolute", Path("real/list.cnl"), Path("real/list.cnl")},
        {"relative", "real/list.cnl", Path("real/list.cnl")},
        {"chain", "absolute", Path("real/list.cnl")},
        {"dangling", "real/later.cnl", Path("real/later.cnl")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.points_at.c_str(), Path(c.link).c_str()), 0);
        ASSERT_TRUE(Put(Path(c.link), c.link)) << c.link;
        EXPECT_EQ(Read(c.file), c.link);
        EXPECT_TRUE(fs::is_symlink(Path(c.link))) << c.link;  // the link itself stays
    }
    ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
    EXPECT_FALSE(Put(Path("loop"), "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
    EXPECT_TRUE(fs::is_symlink(Path("loop")));
    EXPECT_EQ(Names(),
              (std::set<std::string>{"absolute", "chain", "dangling", "loop", "real", "relative"}));
}

TEST_F(Replace, AnythingButARegularFileIsRefusedAndLeftAlone) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    fs::create_directory(Path("folder"));
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", Path("socket").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::vector<std::string> names = {"fifo", "folder", "socket"};
    // A device node: only root may make one.
    if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("null");
    ASSERT_EQ(symlink("fifo", Path("to-fifo").c_str()), 0);
    names.push_back("to-fifo");
    for (const std::string& name : names) {
        fs::file_type before = fs::symlink_status(Path(name)).type();
        EXPECT_FALSE(Put(Path(name), "x")) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE)) << name;
        EXPECT_EQ(fs::symlink_status(Path(name)).type(), before) << name;
        EXPECT_EQ(LockFileForUpdate(Path(name).c_str(), 0), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE)) << name;
    }
    close(sock);
    EXPECT_EQ(Names().size(), names.size());  // no temporary left anywhere
}

TEST_F(Replace, FailureAtAnyStepKeepsTheOldFileAndNoTemporary) {
    ASSERT_TRUE(Put(Path("keep.ini"), "before"));
    for (int step : {PELMO_REPLACE_FAIL_CREATE, PELMO_REPLACE_FAIL_WRITE, PELMO_REPLACE_FAIL_SYNC,
                     PELMO_REPLACE_FAIL_RENAME}) {
        PelmoInjectReplaceFailure(step);
        SetLastError(0);
        EXPECT_FALSE(Put(Path("keep.ini"), std::string(100000, 'n'))) << step;
        EXPECT_NE(GetLastError(), 0u) << step;
        EXPECT_EQ(Read(Path("keep.ini")), "before") << step;
        EXPECT_EQ(Names(), (std::set<std::string>{"keep.ini"})) << step;
    }
}

TEST_F(Replace, TemporariesOfKilledSavesGoOnTheNextSave) {
    Write(Path("list.cnl"), "old");
    // Left by killed saves: these go.
    Write(Path(".list.cnl.Ab12Cd"), std::string(1000, 's'));
    Write(Path("list.cnl.4711-3.new"), "s");
    // A save still running holds its temporary locked; other names are not ours.
    Write(Path(".list.cnl.HeLd01"), "h");
    int held = open(Path(".list.cnl.HeLd01").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    for (const char* other : {".list.cnl.toolong1", ".list.cnl.ab-cde", "list.cnl.x-1.new",
                              ".other.cnl.Ab12Cd", "list.cnl.bak"})
        Write(Path(other), "o");
    ASSERT_EQ(symlink("list.cnl", Path(".list.cnl.Link00").c_str()), 0);

    ASSERT_TRUE(Put(Path("list.cnl"), "new"));
    EXPECT_EQ(Read(Path("list.cnl")), "new");
    EXPECT_EQ(Names(),
              (std::set<std::string>{"list.cnl", ".list.cnl.HeLd01", ".list.cnl.toolong1",
                                     ".list.cnl.ab-cde", "list.cnl.x-1.new", ".other.cnl.Ab12Cd",
                                     "list.cnl.bak", ".list.cnl.Link00"}));
    close(held);
}

// Each process adds its own numbered lines to one file, many times, under the lock.
void AppendUnderLock(const std::string& path, int writer, int count) {
    for (int i = 0; i < count; ++i) {
        HANDLE lock = LockFileForUpdate(path.c_str(), INFINITE);
        if (!lock) _exit(2);
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text += std::to_string(writer) + ":" + std::to_string(i) + "\n";
        if (!ReplaceFileDurably(path.c_str(), text.data(), static_cast<DWORD>(text.size())))
            _exit(3);
        CloseHandle(lock);
    }
}

TEST_F(Replace, WritersInSeveralProcessesLoseNoUpdate) {
    constexpr int kWriters = 4, kEach = 60;
    const std::string path = Path("shared.ini");
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            AppendUnderLock(path, w, kEach);
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::string text = Read(path);
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_NE(text.find(std::to_string(w) + ":" + std::to_string(i) + "\n"),
                      std::string::npos)
                << w << ":" << i;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kWriters * kEach);
    EXPECT_EQ(Names(), (std::set<std::string>{"shared.ini"}));
}

TEST_F(Replace, LockWaitsTimesOutAndTidiesAFileItMade) {
    const std::string path = Path("settings.ini");
    HANDLE first = LockFileForUpdate(path.c_str(), INFINITE);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fs::exists(path));  // made, empty, so that it can be locked
    // A link names the same lock.
    ASSERT_EQ(symlink("settings.ini", Path("link.ini").c_str()), 0);
    EXPECT_EQ(LockFileForUpdate(Path("link.ini").c_str(), 20), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_FALSE(fs::exists(path));  // nothing was written into it
    HANDLE again = LockFileForUpdate(Path("link.ini").c_str(), 0);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(Put(path, "kept"));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(Read(path), "kept");
}

}  // namespace
