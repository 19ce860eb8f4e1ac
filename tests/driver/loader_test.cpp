// The device loader's protocol with a driver, watched through a tracing driver image,
// and its refusal of images that are not proper drivers.
#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "platform/kernel/device_loader.h"
#include "platform/vmm/virtual_pc.h"
#include "platform/vmm/vxd.h"

namespace {
std::mutex g_traceMutex;
std::vector<std::pair<DWORD, DWORD>> g_trace;

std::vector<std::pair<DWORD, DWORD>> TakeTrace() {
    std::lock_guard lock(g_traceMutex);
    return std::exchange(g_trace, {});
}
}  // namespace

extern "C" void TestVxdTrace(DWORD message, DWORD code) {
    std::lock_guard lock(g_traceMutex);
    g_trace.push_back({message, message == W32_DEVICEIOCONTROL ? code : 0});
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
        TakeTrace();
    }
};

TEST_F(Loader, SystemMessagesInOrder) {
    using Trace = std::vector<std::pair<DWORD, DWORD>>;
    const DWORD kClose = static_cast<DWORD>(DIOC_CLOSEHANDLE);
    HANDLE h = CreateFileA("\\\\.\\TRACEVXD.VXD", 0, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(TakeTrace(), (Trace{{0x1B, 0}, {0x23, 0}}));

    DWORD in = 1, out = 2, count = 3;
    EXPECT_TRUE(DeviceIoControl(h, 5, &in, 4, &out, 4, &count, nullptr));
    EXPECT_FALSE(DeviceIoControl(h, 7, &in, 4, &out, 4, &count, nullptr));
    EXPECT_EQ(GetLastError(), 31u);  // the handler's result is the error
    EXPECT_EQ(TakeTrace(), (Trace{{0x23, 5}, {0x23, 7}}));

    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(TakeTrace(), (Trace{{0x23, kClose}, {0x1C, 0}}));

    // Without delete-on-close the driver stays loaded after its last handle.
    h = CreateFileA("\\\\.\\TRACEVXD.VXD", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(TakeTrace(), (Trace{{0x1B, 0}, {0x23, 0}, {0x23, kClose}}));
    h = CreateFileA("\\\\.\\TRACEVXD.VXD", 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                    nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(TakeTrace(), (Trace{{0x23, 0}, {0x23, kClose}, {0x1C, 0}}));
}

TEST_F(Loader, RefusesImagesThatAreNotProperDrivers) {
    auto before = pelmo::kernel::GetDeviceLoaderStats();
    for (const char* path : {"\\\\.\\BADSIG.VXD", "\\\\.\\BADSIZE.VXD", "\\\\.\\BADNAME.VXD",
                             "\\\\.\\NOINIT.VXD", "\\\\.\\NOOPEN.VXD"}) {
        EXPECT_EQ(
            CreateFileA(path, 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr),
            INVALID_HANDLE_VALUE)
            << path;
    }
    using Trace = std::vector<std::pair<DWORD, DWORD>>;
    // Only the last two got as far as their control procedure; the one that refused
    // the open was unloaded again.
    EXPECT_EQ(TakeTrace(), (Trace{{0x1B, 0}, {0x1B, 0}, {0x23, 0}, {0x1C, 0}}));
    auto after = pelmo::kernel::GetDeviceLoaderStats();
    EXPECT_EQ(after.loads - before.loads, 1u);
    EXPECT_EQ(after.unloads - before.unloads, 1u);
}
