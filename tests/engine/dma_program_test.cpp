#include "engine/dma_program.h"

#include <gtest/gtest.h>

#include <vector>

#include "hw/dma_memory.h"
#include "machine/low_mapping.h"

namespace {

struct Blocks {
    machine::LowMapping program{DMA_PROGRAM_BUFFER_SIZE, machine::LowMapping::Access::ReadWrite};
    DmaBuffer programView{program.address(), 0x00ABC000, DMA_PROGRAM_BUFFER_SIZE};
    DmaBuffer frameView{0x12340000, 0x00400000, DMA_FRAME_BUFFER_SIZE};
    DWORD Word(int n) const {
        const BYTE* b = program.data() + 4 * n;
        return DWORD{b[0]} | DWORD{b[1]} << 8 | DWORD{b[2]} << 16 | DWORD{b[3]} << 24;
    }
};

TEST(DmaProgramTest, WordsOfTheProgram) {
    Blocks blocks;
    std::fill(blocks.program.data(), blocks.program.data() + DMA_PROGRAM_BUFFER_SIZE, 0xAA);
    ASSERT_TRUE(WriteDmaProgram(blocks.programView, blocks.frameView));
    const DWORD P = blocks.frameView.physical, Q = blocks.programView.physical;
    EXPECT_EQ(blocks.Word(0), 0x80008004u);
    EXPECT_EQ(blocks.Word(1), 0u);
    EXPECT_EQ(blocks.Word(2), 0x80000006u);
    EXPECT_EQ(blocks.Word(3), 0u);
    for (DWORD k = 0; k < kDmaPieces; ++k) {
        ASSERT_EQ(blocks.Word(4 + 2 * k), 0x1C000400u) << k;
        ASSERT_EQ(blocks.Word(5 + 2 * k), P + k * 1024) << k;
    }
    EXPECT_EQ(blocks.Word(5), P);
    EXPECT_EQ(blocks.Word(7), P + 1024);
    EXPECT_EQ(blocks.Word(1351), P + 673 * 1024);
    EXPECT_EQ(blocks.Word(1352), 0x7C000000u);
    EXPECT_EQ(blocks.Word(1353), Q);
    // The rest of the program block is not written.
    for (DWORD n = kDmaProgramWords; n < DMA_PROGRAM_BUFFER_SIZE / 4; ++n)
        ASSERT_EQ(blocks.Word(n), 0xAAAAAAAAu) << n;
}

TEST(DmaProgramTest, OverTheDriversBufferType) {
    Blocks blocks;
    DmaBuffer program{blocks.program.address(), 0x2000, DMA_PROGRAM_BUFFER_SIZE};
    DmaBuffer frame{0, 0x100000, DMA_FRAME_BUFFER_SIZE};
    ASSERT_TRUE(WriteDmaProgram(program, frame));
    EXPECT_EQ(blocks.Word(5), 0x100000u);
    EXPECT_EQ(blocks.Word(1353), 0x2000u);
}

TEST(DmaProgramTest, RefusesBlocksThatCannotHoldIt) {
    Blocks blocks;
    std::fill(blocks.program.data(), blocks.program.data() + DMA_PROGRAM_BUFFER_SIZE, 0xAA);
    struct Case {
        DmaBuffer program, frame;
    };
    const DmaBuffer good = blocks.frameView;
    const Case cases[] = {
        {{0, 0x1000, DMA_PROGRAM_BUFFER_SIZE}, good},  // no program address
        {{blocks.program.address(), 0x1000, kDmaProgramBytes - 1},
         good},  // program block too small
        {blocks.programView, {0, 0x400000, kDmaPieces * kDmaPieceBytes - 1}},  // frame too small
        {blocks.programView, {0, 0xFFFFF000u, DMA_FRAME_BUFFER_SIZE}},  // pieces wrap past 4 GiB
    };
    for (const Case& c : cases) EXPECT_FALSE(WriteDmaProgram(c.program, c.frame));
    EXPECT_EQ(blocks.Word(0), 0xAAAAAAAAu);
    // Exactly the sizes the program needs are enough.
    EXPECT_TRUE(WriteDmaProgram(
        DmaBuffer{blocks.program.address(), 0x1000, kDmaProgramBytes},
        DmaBuffer{0, 0xFFFFFFFFu - kDmaPieces * kDmaPieceBytes + 1, kDmaPieces * kDmaPieceBytes}));
}

}  // namespace
