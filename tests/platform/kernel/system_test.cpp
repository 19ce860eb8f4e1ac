// Clocks, the command line, disk space, file attributes and removal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/time_source.h"
#include "tests/support/temp_folder.h"

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override { dir_ = m_folder.Str(); }
    std::string MakeFile(const char* name) {
        std::string path = dir_ + "/" + name;
        FILE* f = fopen(path.c_str(), "w");
        fputs("x", f);
        fclose(f);
        return path;
    }
    TempFolder m_folder{"pelmo-kernel"};
    std::string dir_;
};

TEST(Clock, CountersAreMonotonicAndAgree) {
    LARGE_INTEGER freq, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    EXPECT_EQ(freq.QuadPart, 1000000000LL);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    DWORD t0 = GetTickCount();
    Sleep(25);
    DWORD t1 = GetTickCount();
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(t1 - t0, 24u);  // Sleep waits at least as long as asked
    EXPECT_GE(b.QuadPart - a.QuadPart, 25LL * 1000000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

// Every clock follows an installed source, and the real ones come back after it.
TEST(Clock, SimulatedSourceDrivesEveryClock) {
    PelmoSimulatedTime sim(5000, 1700000000);
    {
        PelmoScopedTimeSource use(&sim);
        LARGE_INTEGER a, b;
        ASSERT_TRUE(QueryPerformanceCounter(&a));
        EXPECT_EQ(GetTickCount(), 5000u);
        Sleep(45);  // returns at once, 45 ms later on the simulated clock
        EXPECT_EQ(GetTickCount(), 5045u);
        ASSERT_TRUE(QueryPerformanceCounter(&b));
        EXPECT_EQ(b.QuadPart - a.QuadPart, 45LL * 1000000);
        EXPECT_EQ(PelmoCalendarTime(), 1700000000);
        sim.Advance(1955);
        EXPECT_EQ(PelmoCalendarTime(), 1700000002);  // whole seconds
        sim.SetCalendar(1800000000);
        EXPECT_EQ(PelmoCalendarTime(), 1800000000);
        sim.Advance(999);
        EXPECT_EQ(PelmoCalendarTime(), 1800000000);
        // The tick count wraps as on the platform.
        PelmoSimulatedTime late(0xFFFFFFF0u);
        PelmoScopedTimeSource use2(&late);
        Sleep(32);
        EXPECT_EQ(GetTickCount(), 0x10u);
    }
    time_t real = time(nullptr);
    EXPECT_LE(std::llabs(static_cast<long long>(PelmoCalendarTime() - real)), 1);
    EXPECT_GT(GetTickCount(), 0u);
}

TEST(CommandLine, QuotedExecutablePathThenArguments) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    const std::string quoted = std::string("\"") + exe + "\"";

    const char* argv[] = {"whatever", "plain", "with blank", "say \"hi\"", ""};
    PelmoSetCommandLine(5, argv);
    EXPECT_EQ(std::string(GetCommandLineA()),
              quoted + " plain \"with blank\" \"say \\\"hi\\\"\" \"\"");

    PelmoSetCommandLine(1, argv);
    EXPECT_EQ(std::string(GetCommandLineA()), quoted);

    PelmoOverrideCommandLine("\"D:\\APPS\\VIEWER.EXE\" -x");
    LPSTR held = GetCommandLineA();
    EXPECT_STREQ(held, "\"D:\\APPS\\VIEWER.EXE\" -x");
    PelmoOverrideCommandLine(nullptr);
    // The process's own line again; the pointer handed out before stays valid.
    std::string own = GetCommandLineA();
    EXPECT_EQ(own.rfind(quoted, 0), 0u) << own;
    EXPECT_STREQ(held, "\"D:\\APPS\\VIEWER.EXE\" -x");
}

TEST_F(TempDir, DiskFreeSpaceMatchesTheFilesystem) {
    DWORD spc = 0, bps = 0, free_clusters = 0, total_clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(dir_.c_str(), &spc, &bps, &free_clusters, &total_clusters));
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir_.c_str(), &fs), 0);
    uint64_t expected_total = static_cast<uint64_t>(fs.f_frsize) * fs.f_blocks;
    uint64_t total = uint64_t{spc} * bps * total_clusters;
    uint64_t cluster = uint64_t{spc} * bps;
    EXPECT_LE(total, expected_total);
    EXPECT_GE(total + cluster, expected_total);
    EXPECT_LE(free_clusters, total_clusters);
    ULONGLONG avail = 0, all = 0, all_free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceExA(dir_.c_str(), &avail, &all, &all_free));
    EXPECT_EQ(all, expected_total);

    EXPECT_TRUE(GetDiskFreeSpaceA(nullptr, &spc, &bps, &free_clusters, &total_clusters));
    std::string missing = dir_ + "/no/such/folder";
    EXPECT_FALSE(GetDiskFreeSpaceA(missing.c_str(), &spc, &bps, &free_clusters, &total_clusters));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(TempDir, ReadOnlyAttributeFollowsWriteBits) {
    std::string file = MakeFile("a.cnl");
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(dir_.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    struct stat st;
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    // A read-only file is not deleted until it is writable again.
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    stat(file.c_str(), &st);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_EQ(access(file.c_str(), F_OK), -1);

    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(DeleteFileA(dir_.c_str()));  // folders are not files
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
