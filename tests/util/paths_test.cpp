#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/kernel.h"
#include "util/paths.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    const fs::path& path() const { return folder_.Path(); }
    std::string File(const std::string& name, const std::string& content = "x") const {
        const fs::path file = path() / name;
        std::ofstream(file) << content;
        return file.string();
    }

private:
    TempFolder folder_{"pelmo-util"};
};

class CommandLineOverride {
public:
    explicit CommandLineOverride(const char* line) { PelmoOverrideCommandLine(line); }
    ~CommandLineOverride() { PelmoOverrideCommandLine(nullptr); }
};

TEST(GetProgramPathTest, TakesThePathFromTheCommandLine) {
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"\"D:\\My Apps\\PelmoCCD.exe\" -x", "D:\\My Apps\\PelmoCCD.exe"},
        {"  \"/opt/my apps/PelmoCCD\" arg  ", "/opt/my apps/PelmoCCD"},
        {"D:\\APPS\\VIEWER.EXE", "D:\\APPS\\VIEWER.EXE"},
        {"D:\\APPS\\VIEWER.EXE arg", "D:\\APPS\\VIEWER.EXE arg"},  // unquoted: the argument stays
        {"\"D:\\unclosed path", "D:\\unclosed path"},
        {"a\"b\"c", "abc"},  // every remaining quote goes
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& c : cases) {
        CommandLineOverride line(c.line);
        EXPECT_STREQ(GetProgramPath(), c.expected) << c.line;
    }
}

TEST(GetProgramPathTest, NamesThisProgramByDefault) {
    const CString path = GetProgramPath();
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(static_cast<LPCTSTR>(path)[0], '/');
    EXPECT_TRUE(fs::exists(static_cast<LPCTSTR>(path)));
}

TEST(ChangeExtensionTest, ReplacesOrAddsTheExtension) {
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"D:\\APPS\\VIEWER.EXE", "avs", "D:\\APPS\\VIEWER.avs"},
        {"D:\\V1.0\\VIEWER", "cnl", "D:\\V1.0\\VIEWER.cnl"},  // a dotted folder is no extension
        {"/opt/v1.0/PelmoCCD", "cnl", "/opt/v1.0/PelmoCCD.cnl"},
        {"/opt/pelmo/PelmoCCD.exe", ".cnl", "/opt/pelmo/PelmoCCD.cnl"},
        {"a.tar.gz", "zip", "a.tar.zip"},
        {"name", "avs", "name.avs"},
        // An argument after an unquoted program path: cut with the extension, unless it
        // holds a separator of its own.
        {"D:\\APPS\\VIEWER.EXE arg", "cnl", "D:\\APPS\\VIEWER.cnl"},
        {"D:\\APPS\\VIEWER.EXE -d C:\\x", "cnl", "D:\\APPS\\VIEWER.EXE -d C:\\x.cnl"},
        {"", "cnl", ".cnl"},
    };
    for (const auto& c : cases) {
        CString path(c.path);
        ChangeExtension(path, c.extension);
        EXPECT_STREQ(path, c.expected) << c.path;
    }
}

TEST(GetFileNamePartTest, GivesTheLastComponent) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"D:\\Video\\news.avi", "news.avi"},
        {"/home/me/Video/news.avi", "news.avi"},
        {"D:\\Video/mixed\\news.avi", "news.avi"},
        {"news.avi", "news.avi"},
        {"D:\\Video\\", "Video"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetFileNamePart(CString(c.path)), c.expected) << c.path;
}

TEST(DeleteFileIfExistsTest, RemovesAReadOnlyFile) {
    TempDir dir;
    const std::string file = dir.File("PelmoCCD.cnl");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    DeleteFileIfExists(file.c_str());
    EXPECT_FALSE(fs::exists(file));
}

TEST(DeleteFileIfExistsTest, KeepsTheCaseOfTheName) {
    TempDir dir;
    const std::string upper = dir.File("PelmoCCD.cnl", "mine");
    const std::string lower = dir.File("pelmoccd.cnl", "someone else's");
    DeleteFileIfExists(upper.c_str());
    EXPECT_FALSE(fs::exists(upper));
    EXPECT_TRUE(fs::exists(lower));
}

TEST(DeleteFileIfExistsTest, FoldsDoubledSeparators) {
    TempDir dir;
    const std::string file = dir.File("a.cnl");
    const std::string doubled = dir.path().string() + "////a.cnl";
    DeleteFileIfExists(doubled.c_str());
    EXPECT_FALSE(fs::exists(file));
}

TEST(DeleteFileIfExistsTest, HandlesPathsLongerThanMaxPath) {
    TempDir dir;
    fs::path folder = dir.path();
    while (folder.string().size() < 400) folder /= std::string(60, 'd');
    fs::create_directories(folder);
    const std::string file = (folder / "PelmoCCD.cnl").string();
    std::ofstream(file) << "x";
    ASSERT_GT(file.size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    DeleteFileIfExists(file.c_str());
    EXPECT_FALSE(fs::exists(file));
}

TEST(DeleteFileIfExistsTest, LeavesFoldersAndLinkTargetsAlone) {
    TempDir dir;
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    DeleteFileIfExists(folder.string().c_str());
    EXPECT_TRUE(fs::is_directory(folder));

    const std::string target = dir.File("target", "keep");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const fs::path link = dir.path() / "link";
    fs::create_symlink(target, link);
    DeleteFileIfExists(link.string().c_str());
    EXPECT_FALSE(fs::is_symlink(link));
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);

    DeleteFileIfExists((dir.path() / "missing").string().c_str());  // nothing to do
    DeleteFileIfExists("");
    DeleteFileIfExists(nullptr);
}

// A disk the tests play: records the root it is asked about and answers with fixed figures.
struct FakeDisk {
    static inline std::string root;
    static inline BOOL ok = TRUE;
    static inline DWORD sectorsPerCluster = 8, bytesPerSector = 512, freeClusters = 1000;

    static BOOL Query(LPCTSTR queried, LPDWORD spc, LPDWORD bps, LPDWORD freeCount, LPDWORD total) {
        root = queried ? queried : "(null)";
        *spc = sectorsPerCluster;
        *bps = bytesPerSector;
        *freeCount = freeClusters;
        *total = freeClusters;
        return ok;
    }
};

class GetDiskFreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeDisk::root.clear();
        FakeDisk::ok = TRUE;
        FakeDisk::sectorsPerCluster = 8;
        FakeDisk::bytesPerSector = 512;
        FakeDisk::freeClusters = 1000;
        previous_ = SetDiskFreeQuery(&FakeDisk::Query);
    }
    void TearDown() override { SetDiskFreeQuery(previous_); }

    DiskFreeQuery previous_ = nullptr;
};

TEST_F(GetDiskFreeTest, ComputesTheProductAndSaturates) {
    TempDir dir;
    const CString path(dir.File("a.avi").c_str());
    const struct {
        DWORD spc, bps, freeClusters;
        DWORD expected;
    } cases[] = {
        {8, 512, 1000, 4096000},
        {1, 4096, 1048575, 0xFFFFF000u},
        {8, 512, 0x00100000, 0xFFFFFFFFu},     // exactly 4 GiB: one byte too many for 32 bits
        {64, 4096, 0xFFFFFFFFu, 0xFFFFFFFFu},  // a big disk is never taken for a full one
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {8, 512, 0, 1048576},  // nothing free reads as "unknown"
    };
    for (const auto& c : cases) {
        FakeDisk::sectorsPerCluster = c.spc;
        FakeDisk::bytesPerSector = c.bps;
        FakeDisk::freeClusters = c.freeClusters;
        EXPECT_EQ(GetDiskFree(path), c.expected) << c.spc << "x" << c.bps << "x" << c.freeClusters;
    }
}

TEST_F(GetDiskFreeTest, UnknownWhenEmptyOrTheQueryFails) {
    EXPECT_EQ(GetDiskFree(CString("")), 1048576u);
    EXPECT_TRUE(FakeDisk::root.empty());  // not even asked
    FakeDisk::ok = FALSE;
    EXPECT_EQ(GetDiskFree(CString("/")), 1048576u);
}

TEST_F(GetDiskFreeTest, QueriesTheNearestExistingFolder) {
    TempDir dir;
    const std::string folder = dir.path().string();
    fs::create_directory(dir.path() / "rec");
    const struct {
        std::string path;
        std::string root;
    } cases[] = {
        {folder + "/rec/a.avi", folder + "/rec"},
        {folder + "/rec", folder + "/rec"},
        {folder + "/missing/deeper/a.avi", folder},
        {folder + "\\rec\\a.avi", folder},  // backslashes separate too
        {"/", "/"},
        {"relative-missing/a.avi", "."},
        {"D:\\rec\\a.avi", "."},
    };
    for (const auto& c : cases) {
        GetDiskFree(CString(c.path.c_str()));
        EXPECT_EQ(FakeDisk::root, c.root) << c.path;
    }
}

TEST(GetDiskFreeRealTest, ReportsTheFilesystemsFreeSpace) {
    TempDir dir;
    const DWORD free = GetDiskFree(CString((dir.path() / "missing.avi").string().c_str()));
    const fs::space_info space = fs::space(dir.path());
    const unsigned long long expected =
        std::min<unsigned long long>(space.available, 0xFFFFFFFFull);
    // Other processes write meanwhile; the figure must still be of the same disk.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * 1024 * 1024);
}

}  // namespace
