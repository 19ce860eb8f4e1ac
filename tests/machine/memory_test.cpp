#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/machine.h"

using namespace machine;

TEST(PhysicalMemory, LivesBelowFourGiBAndIsSparse) {
    PhysicalMemory mem(1ull << 30);  // a whole gigabyte costs nothing until touched
    EXPECT_EQ(mem.Pages(), 262144u);
    EXPECT_LE(uint64_t{mem.LinearBase()} + mem.Bytes(), 1ull << 32);
    EXPECT_NE(mem.LinearBase(), 0u);
    uint8_t* last = mem.PointerTo(mem.Bytes() - 1);
    ASSERT_NE(last, nullptr);
    *last = 7;
    EXPECT_EQ(mem.PointerTo(mem.Bytes() - 1, 2), nullptr);
    EXPECT_EQ(mem.PhysicalOf(mem.LinearBase() + 0x1234).value(), 0x1234u);
    EXPECT_FALSE(mem.PhysicalOf(mem.LinearBase() + mem.Bytes()).has_value());
    EXPECT_THROW(PhysicalMemory bad(12345), std::invalid_argument);
}

TEST(PhysicalMemory, AllocatesContiguousFilledPagesAboveTheFirstMegabyte) {
    PhysicalMemory mem(16u << 20);
    auto a = mem.AllocatePages(169, 0, 0, 0x10000, false);
    ASSERT_TRUE(a.has_value());
    EXPECT_GE(*a, PhysicalMemory::kFirstAllocatablePage);
    EXPECT_EQ(mem.BlockPages(*a), 169u);
    const uint8_t* p = mem.PointerTo(*a * 4096, 169 * 4096);
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < 169 * 4096; i += 4093) EXPECT_EQ(p[i], PhysicalMemory::kFreshPageByte);
    auto b = mem.AllocatePages(2, 0, 0, 0x10000, true);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b, *a + 169);  // first fit
    EXPECT_EQ(mem.PointerTo(*b * 4096)[0], 0);
    EXPECT_EQ(mem.AllocatedPages(), 171u);

    // A freed block is reused; a block is freed only by its first page.
    EXPECT_FALSE(mem.FreePages(*a + 1));
    EXPECT_TRUE(mem.FreePages(*a));
    EXPECT_FALSE(mem.FreePages(*a));
    auto c = mem.AllocatePages(100, 0, 0, 0x10000, false);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, *a);
    EXPECT_EQ(mem.PointerTo(*c * 4096)[0], PhysicalMemory::kFreshPageByte);  // refilled, not stale
    EXPECT_FALSE(mem.AllocatePages(0, 0, 0, 0x10000, false).has_value());
}

TEST(PhysicalMemory, HonoursThePageLimitAndAlignment) {
    PhysicalMemory mem(16u << 20);
    constexpr uint32_t kLimit = 0x3FF;
    // Fill everything up to the limit ...
    uint32_t below = kLimit - PhysicalMemory::kFirstAllocatablePage;
    auto big = mem.AllocatePages(below, 0, 0, kLimit, false);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(*big + below - 1, kLimit - 1);
    // ... the limit page itself is still allowed, then nothing more below the limit,
    // though most of the memory is free above it.
    auto edge = mem.AllocatePages(1, 0, 0, kLimit, false);
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(*edge, kLimit);
    EXPECT_FALSE(mem.AllocatePages(1, 0, 0, kLimit, false).has_value());
    auto above = mem.AllocatePages(16, 0, 0, 0xFFFFFFFF, false);
    ASSERT_TRUE(above.has_value());
    EXPECT_GT(*above, kLimit);
    // Alignment mask 0xF: the first page number is a multiple of 16.
    auto aligned = mem.AllocatePages(3, 0xF, 0, 0xFFFFFFFF, false);
    ASSERT_TRUE(aligned.has_value());
    EXPECT_EQ(*aligned % 16, 0u);
    EXPECT_GT(*aligned, *above);
    // The lowest page number is honoured too.
    auto high = mem.AllocatePages(1, 0, 0x800, 0xFFFFFFFF, false);
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(*high, 0x800u);
    // More than there is.
    EXPECT_FALSE(mem.AllocatePages(mem.Pages(), 0, 0, 0xFFFFFFFF, false).has_value());
}

TEST(Machine, AllocationThroughTheMachine) {
    MachineConfig config = DefaultMachineConfig();
    Machine m(config);
    auto block = m.AllocateContiguous(2, 0, 0, 0x10000, false);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->linear, m.Memory().LinearOf(block->physical));
    EXPECT_EQ(block->physical % 4096, 0u);
    EXPECT_EQ(m.GetCounters().lastAllocationPages, 2u);
    EXPECT_FALSE(m.FreeContiguous(block->linear + 4096));
    EXPECT_FALSE(m.FreeContiguous(0));
    EXPECT_TRUE(m.FreeContiguous(block->linear));
    EXPECT_EQ(m.GetCounters().frees, 3u);

    FaultConfig faults;
    faults.allocationFails = true;
    m.SetFaults(faults);
    EXPECT_FALSE(m.AllocateContiguous(1, 0, 0, 0x10000, false).has_value());
    EXPECT_EQ(m.GetCounters().allocations, 2u);
}
