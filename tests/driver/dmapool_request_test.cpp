// DMAPOOL loaded the way the program loads it: by its device path, one request per
// open, over a fresh virtual PC for every test.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "machine/machine.h"
#include "platform/kernel/device_loader.h"
#include "platform/ports/mmio.h"
#include "platform/vmm/virtual_pc.h"

using pelmo::kernel::GetDeviceLoaderStats;

namespace {

constexpr char kPath[] = "\\\\.\\DMAPOOL.VXD";

class Dmapool : public ::testing::Test {
protected:
    void SetUp() override { Install(machine::DefaultMachineConfig()); }
    void Install(const machine::MachineConfig& config) {
        pelmo::platform::InstallVirtualPc(config);
    }
    machine::Machine& Pc() { return pelmo::platform::VirtualPc(); }

    // Open, one request, close, as the program does. Returns DeviceIoControl's result.
    BOOL Request(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                 DWORD* error = nullptr, DWORD* returned = nullptr) {
        HANDLE h =
            CreateFileA(kPath, 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        if (h == INVALID_HANDLE_VALUE) return FALSE;
        DWORD count = 0xDEADu;
        BOOL ok = DeviceIoControl(h, code, in, inSize, out, outSize, returned ? returned : &count,
                                  nullptr);
        if (error) *error = ok ? 0 : GetLastError();
        EXPECT_TRUE(CloseHandle(h));
        return ok;
    }
};

struct Allocation {
    DWORD linear = 0;
    DWORD physical = 0;
};

}  // namespace

TEST_F(Dmapool, VersionWithFourAndTwoByteBuffers) {
    DWORD version = 0;
    DWORD returned = 0;
    EXPECT_TRUE(Request(0, nullptr, 0, &version, 4, nullptr, &returned));
    EXPECT_EQ(version, 0x00000100u);
    EXPECT_EQ(returned, 4u);

    uint8_t small[4] = {0xCD, 0xCD, 0xCD, 0xCD};
    returned = 0xDEAD;
    EXPECT_TRUE(Request(0, nullptr, 0, small, 2, nullptr, &returned));
    EXPECT_EQ(std::memcmp(small, "\xCD\xCD\xCD\xCD", 4), 0);
    EXPECT_EQ(returned, 0xDEADu);
}

TEST_F(Dmapool, AllocatesWholeContiguousPagesBelow256MB) {
    struct {
        DWORD length;
        uint32_t pages;
    } cases[] = {{1, 1}, {4096, 1}, {4097, 2}, {7168, 2}, {691200, 169}};
    for (const auto& c : cases) {
        DWORD length = c.length;
        Allocation block;
        DWORD returned = 0x1234;
        ASSERT_TRUE(Request(2, &length, 4, &block, 8, nullptr, &returned)) << c.length;
        EXPECT_EQ(returned, 0x1234u);  // no count written
        ASSERT_NE(block.linear, 0u);
        EXPECT_EQ(block.physical % 4096, 0u);
        EXPECT_LE(block.physical / 4096 + c.pages - 1, 0x10000u);
        EXPECT_EQ(Pc().GetCounters().lastAllocationPages, c.pages) << c.length;
        EXPECT_EQ(Pc().Memory().BlockPages(block.physical / 4096), c.pages);
        // The handle is the program's pointer to the block, whose contents are not initialised.
        EXPECT_EQ(block.linear, Pc().Memory().LinearOf(block.physical));
        auto* p = reinterpret_cast<volatile uint8_t*>(uintptr_t{block.linear});
        EXPECT_EQ(p[c.length - 1], machine::PhysicalMemory::kFreshPageByte);
        p[0] = 0x42;
        EXPECT_EQ(*Pc().Memory().PointerTo(block.physical), 0x42);
        // Code 3 gives it back.
        EXPECT_TRUE(Request(3, &block.linear, 4, nullptr, 0));
        EXPECT_EQ(Pc().Memory().BlockPages(block.physical / 4096), 0u);
    }
}

TEST_F(Dmapool, FreeOfNothingAndFailedAllocationStillSucceed) {
    DWORD none = 0;
    EXPECT_TRUE(Request(3, &none, 4, nullptr, 0));
    EXPECT_EQ(Pc().GetCounters().frees, 1u);

    machine::FaultConfig faults;
    faults.allocationFails = true;
    Pc().SetFaults(faults);
    DWORD length = 691200;
    Allocation block{0x11111111, 0x22222222};
    EXPECT_TRUE(Request(2, &length, 4, &block, 8));
    EXPECT_EQ(block.linear, 0u);
    EXPECT_EQ(block.physical, 0u);
}

TEST_F(Dmapool, MapsTheCardRegisterBlock) {
    DWORD range[2] = {0xE3000000, 4096};
    DWORD linear = 0xFFFF;
    DWORD returned = 0x77;
    ASSERT_TRUE(Request(1, range, 8, &linear, 4, nullptr, &returned));
    EXPECT_EQ(returned, 0x77u);
    ASSERT_NE(linear, 0u);
    auto* regs = reinterpret_cast<volatile ULONG*>(uintptr_t{linear});
    EXPECT_EQ(READ_REGISTER_ULONG(regs + 1), 0x58u);  // IFORM at power-on
    WRITE_REGISTER_ULONG(regs + 0x28 / 4, 0x33);
    EXPECT_EQ(Pc().Cards()[0]->Load(0x28), 0x33u);

    machine::FaultConfig faults;
    faults.mappingFails = true;
    Pc().SetFaults(faults);
    linear = 0xFFFF;
    EXPECT_TRUE(Request(1, range, 8, &linear, 4));
    EXPECT_EQ(linear, 0u);
}

TEST_F(Dmapool, UnknownCodesAndShortBuffersAreRefused) {
    for (DWORD code : {DWORD{4}, static_cast<DWORD>(-2), DWORD{0x22}, DWORD{0x80000000}}) {
        DWORD error = 0;
        DWORD word = 0;
        EXPECT_FALSE(Request(code, &word, 4, &word, 4, &error)) << code;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_FUNCTION)) << code;
    }
    DWORD error = 0;
    EXPECT_TRUE(Request(static_cast<DWORD>(-1), nullptr, 0, nullptr, 0, &error));

    DWORD words[2] = {0xE3000000, 4096};
    DWORD out[2] = {0, 0};
    struct {
        DWORD code;
        void* in;
        DWORD inSize;
        void* out;
        DWORD outSize;
    } shortCases[] = {
        {1, words, 4, out, 4},       {1, words, 8, out, 2}, {1, nullptr, 8, out, 4},
        {2, words, 4, out, 4},       {2, words, 2, out, 8}, {3, words, 0, nullptr, 0},
        {3, nullptr, 4, nullptr, 0},
    };
    uint64_t before =
        Pc().GetCounters().mapRequests + Pc().GetCounters().allocations + Pc().GetCounters().frees;
    for (const auto& c : shortCases) {
        EXPECT_FALSE(Request(c.code, c.in, c.inSize, c.out, c.outSize, &error)) << c.code;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(
        Pc().GetCounters().mapRequests + Pc().GetCounters().allocations + Pc().GetCounters().frees,
        before);
}

TEST_F(Dmapool, LoadedForTheFirstHandleAndUnloadedWithTheLast) {
    auto before = GetDeviceLoaderStats();
    HANDLE a = CreateFileA(kPath, 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    HANDLE b = CreateFileA("\\\\.\\dmapool.vxd", 0, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetDeviceLoaderStats().loads, before.loads + 1);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_EQ(GetDeviceLoaderStats().unloads, before.unloads);
    DWORD version = 0;
    EXPECT_TRUE(DeviceIoControl(b, 0, nullptr, 0, &version, 4, nullptr, nullptr));
    EXPECT_EQ(version, 0x100u);
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_EQ(GetDeviceLoaderStats().unloads, before.unloads + 1);
    EXPECT_FALSE(CloseHandle(b));
    EXPECT_FALSE(DeviceIoControl(b, 0, nullptr, 0, &version, 4, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The name is case-blind also when the driver is not loaded yet.
    HANDLE lower = CreateFileA("\\\\.\\dmapool.vxd", 0, 0, nullptr, CREATE_ALWAYS,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(lower, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(lower));
    EXPECT_EQ(GetDeviceLoaderStats().loads, before.loads + 2);
    // A load for every open-request-close round.
    Request(0, nullptr, 0, nullptr, 0);
    Request(0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(GetDeviceLoaderStats().loads, before.loads + 4);
    EXPECT_EQ(GetDeviceLoaderStats().unloads, before.unloads + 4);
}

TEST_F(Dmapool, MissingDriverAndOtherPathsGiveAnInvalidHandle) {
    machine::MachineConfig config = machine::DefaultMachineConfig();
    config.faults.driverMissing = true;
    Install(config);
    auto before = GetDeviceLoaderStats();
    EXPECT_EQ(CreateFileA(kPath, 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetDeviceLoaderStats().loads, before.loads);

    Install(machine::DefaultMachineConfig());
    for (const char* path :
         {"\\\\.\\NOSUCH.VXD", "\\\\.\\..\\DMAPOOL.VXD", "\\\\.\\DMA/POOL.VXD", "\\\\.\\DMAPOOL",
          "\\\\.\\TOOLONGNAME.VXD", "DMAPOOL.VXD", "\\\\.\\.VXD"}) {
        EXPECT_EQ(
            CreateFileA(path, 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr),
            INVALID_HANDLE_VALUE)
            << path;
    }
    EXPECT_EQ(GetDeviceLoaderStats().loads, before.loads);
}

TEST_F(Dmapool, ConcurrentRequestsNeedNoLock) {
    auto worker = [this] {
        for (int i = 0; i < 50; ++i) {
            DWORD length = 8192;
            Allocation block;
            HANDLE h = CreateFileA(kPath, 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                                   nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            DWORD count = 0;
            ASSERT_TRUE(DeviceIoControl(h, 2, &length, 4, &block, 8, &count, nullptr));
            ASSERT_TRUE(CloseHandle(h));
            ASSERT_NE(block.linear, 0u);
            h = CreateFileA(kPath, 0, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                            nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            ASSERT_TRUE(DeviceIoControl(h, 3, &block.linear, 4, nullptr, 0, &count, nullptr));
            ASSERT_TRUE(CloseHandle(h));
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(Pc().Memory().AllocatedPages(), 0u);
}
