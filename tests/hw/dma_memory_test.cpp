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
    EXPECT_EXIT(AllocateWith(faults), ::testing::ExitedWithCode(0), "Couldn't allocate physical memory buffer");
}

TEST_F(HwTest, AllocationWithoutTheDriverEndsTheProcess) {
    machine::FaultConfig faults;
    faults.driverMissing = true;
    EXPECT_EXIT(AllocateWith(faults), ::testing::ExitedWithCode(0), "Couldn't load DMAPOOL VxD");
}
