#include <atomic>
#include <chrono>
#include <thread>

#include "hw/pci_discovery.h"
#include "tests/hw/hw_fixture.h"

TEST_F(HwTest, TheSystemsTwoBlocksAndTheirRelease) {
    PelmoCaptureChip chip;
    ASSERT_TRUE(chip.IsHardwarePresent());
    DmaBuffer frame = {0, 0, DMA_FRAME_BUFFER_SIZE};
    DmaBuffer program = {0, 0, DMA_PROGRAM_BUFFER_SIZE};
    chip.AllocateDmaBuffer(frame);
    EXPECT_EQ(Pc().GetCounters().lastAllocationPages, 169u);
    chip.AllocateDmaBuffer(program);
    EXPECT_EQ(Pc().GetCounters().lastAllocationPages, 2u);
    for (const DmaBuffer* b : {&frame, &program}) {
        ASSERT_NE(b->linear, 0u);
        EXPECT_EQ(b->physical % 4096, 0u);
        EXPECT_EQ(b->linear, Pc().Memory().LinearOf(b->physical));
        EXPECT_EQ(DmaBufferPointer(*b)[b->size - 1], machine::PhysicalMemory::kFreshPageByte);
    }
    EXPECT_EQ(frame.size, DMA_FRAME_BUFFER_SIZE);
    EXPECT_EQ(Pc().Memory().AllocatedPages(), 171u);

    chip.FreeDmaBuffer(program);
    chip.FreeDmaBuffer(frame);
    EXPECT_EQ(Pc().Memory().AllocatedPages(), 0u);
    for (const DmaBuffer* b : {&frame, &program}) {
        EXPECT_EQ(b->linear, 0u);
        EXPECT_EQ(b->physical, 0u);
        EXPECT_EQ(b->size, 0u);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HwTest, FreeingAnEmptyRecordStillAsksTheDriver) {
    PelmoCaptureChip chip;
    auto opens = pelmo::kernel::GetDeviceLoaderStats().opens;
    DmaBuffer empty = {0, 0, 0};
    chip.FreeDmaBuffer(empty);
    EXPECT_EQ(pelmo::kernel::GetDeviceLoaderStats().opens, opens + 1);
    EXPECT_EQ(Pc().GetCounters().frees, 1u);
    EXPECT_EQ(pelmo::platform::LastVmmCalls().pageFree.hMem,
              0u);  // the driver was given identifier 0
    EXPECT_EQ(empty.linear, 0u);
    EXPECT_EQ(empty.size, 0u);
    // A record whose free failed is emptied all the same.
    DmaBuffer stale = {0x1000, 0x2000, 4096};
    chip.FreeDmaBuffer(stale);
    EXPECT_EQ(stale.linear | stale.physical | stale.size, 0u);
}

namespace {

// Runs in the child of a death test: allocates the frame block with `faults` set
// after the chip was found.
void AllocateWith(machine::FaultConfig faults) {
    PelmoSetMessageBoxHandler(nullptr);  // the default handler writes the box to stderr
    PelmoCaptureChip chip;
    pelmo::platform::VirtualPc().SetFaults(faults);
    DmaBuffer frame = {0, 0, DMA_FRAME_BUFFER_SIZE};
    chip.AllocateDmaBuffer(frame);
    std::fprintf(stderr, "still running\n");
}

}  // namespace

TEST_F(HwTest, AFailedAllocationEndsTheProcess) {
    machine::FaultConfig faults;
    faults.allocationFails = true;
    EXPECT_EXIT(AllocateWith(faults), ::testing::ExitedWithCode(0),
                "Couldn't allocate physical memory buffer");
}

TEST_F(HwTest, AllocationWithoutTheDriverEndsTheProcess) {
    machine::FaultConfig faults;
    faults.driverMissing = true;
    EXPECT_EXIT(AllocateWith(faults), ::testing::ExitedWithCode(0), "Couldn't load DMAPOOL VxD");
}

namespace {

// What the last driver request looked like, against one open, one DeviceIoControl and
// one close since `before`. A null expected buffer pointer is not compared (the search
// passes locals of its own).
struct Expected {
    DWORD code;
    const void* in;
    DWORD inSize;
    const void* out;
    bool outGiven;
    DWORD outSize;
};

void ExpectOneRoundTrip(const pelmo::kernel::DeviceLoaderStats& before, const Expected& e) {
    auto after = pelmo::kernel::GetDeviceLoaderStats();
    EXPECT_EQ(after.opens - before.opens, 1u);
    EXPECT_EQ(after.requests - before.requests, 1u);
    // Delete-on-close: the close unloads the driver again, nothing stays open.
    EXPECT_EQ(after.loads - before.loads, 1u);
    EXPECT_EQ(after.unloads - before.unloads, 1u);
    const auto& open = after.lastOpen;
    EXPECT_EQ(open.desiredAccess, 0u);
    EXPECT_EQ(open.shareMode, 0u);
    EXPECT_EQ(open.security, nullptr);
    EXPECT_EQ(open.creationDisposition, static_cast<DWORD>(CREATE_ALWAYS));
    EXPECT_EQ(open.flags, static_cast<DWORD>(FILE_FLAG_DELETE_ON_CLOSE));
    EXPECT_EQ(open.templateFile, nullptr);
    const auto& r = after.lastRequest;
    EXPECT_EQ(r.code, e.code);
    if (e.in) {
        EXPECT_EQ(r.in, e.in);
    }
    EXPECT_NE(r.in, nullptr);
    EXPECT_EQ(r.inSize, e.inSize);
    if (e.out) {
        EXPECT_EQ(r.out, e.out);
    }
    EXPECT_EQ(r.out != nullptr, e.outGiven);
    EXPECT_EQ(r.outSize, e.outSize);
    EXPECT_NE(r.bytesReturned, nullptr);  // a local receives the count
    EXPECT_EQ(r.overlapped, nullptr);
}

}  // namespace

TEST_F(HwTest, EveryRequestIsOneOpenOneDeviceIoControlAndOneClose) {
    using pelmo::kernel::GetDeviceLoaderStats;
    using pelmo::platform::LastVmmCalls;
    {
        SCOPED_TRACE("map the register block");
        auto before = GetDeviceLoaderStats();
        auto maps = LastVmmCalls().map.calls;
        PelmoCaptureChip chip;
        ASSERT_TRUE(chip.IsHardwarePresent());
        ExpectOneRoundTrip(before, {DMAPOOL_MAP_PHYSICAL, nullptr, 8, nullptr, true, 4});
        auto map = LastVmmCalls().map;
        EXPECT_EQ(map.calls, maps + 1);
        EXPECT_EQ(map.physAddr, 0xE3000000u);  // the base address register's prefetch bit cleared
        EXPECT_EQ(map.nBytes, 4096u);
    }
    PelmoCaptureChip chip;
    DmaBuffer buffer = {0, 0, DMA_PROGRAM_BUFFER_SIZE};
    {
        SCOPED_TRACE("allocate: the record's size in, its linear and physical out");
        auto before = GetDeviceLoaderStats();
        chip.AllocateDmaBuffer(buffer);
        ExpectOneRoundTrip(before, {DMAPOOL_ALLOCATE, &buffer.size, 4, &buffer.linear, true, 8});
    }
    {
        SCOPED_TRACE("free: the record's linear in, no output");
        auto before = GetDeviceLoaderStats();
        DWORD linear = buffer.linear;
        const DWORD* field = &buffer.linear;
        chip.FreeDmaBuffer(buffer);
        ExpectOneRoundTrip(before, {DMAPOOL_FREE, field, 4, nullptr, false, 0});
        EXPECT_EQ(LastVmmCalls().pageFree.hMem, linear);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HwTest, BufferRequestsWaitForTheHardwareMutex) {
    PelmoCaptureChip chip;
    ASSERT_TRUE(chip.IsHardwarePresent());
    CSingleLock held(&chip.hardwareMutex);
    ASSERT_TRUE(held.Lock());
    std::atomic<int> done{0};
    std::thread other([&] {
        DmaBuffer buffer = {0, 0, DMA_PROGRAM_BUFFER_SIZE};
        chip.AllocateDmaBuffer(buffer);
        done = 1;
        chip.FreeDmaBuffer(buffer);
        done = 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done.load(), 0);
    EXPECT_EQ(Pc().GetCounters().allocations, 0u);  // not even the driver was asked
    held.Unlock();
    other.join();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(Pc().GetCounters().allocations, 1u);
    EXPECT_EQ(Pc().Memory().AllocatedPages(), 0u);
}
