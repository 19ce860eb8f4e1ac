#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "machine/capture_card.h"
#include "machine/physical_memory.h"

using namespace machine;

namespace {
CaptureCard MakeCard() {
    return CaptureCard(CardConfig{{0, 10, 0}, ChipModel::Bt848, 0xE3000008}, nullptr);
}
}  // namespace

TEST(CaptureCard, PowerOnValuesFromTheTable) {
    CaptureCard card = MakeCard();
    struct {
        uint32_t offset;
        uint32_t value;
    } expected[] = {
        {bt::IFORM, 0x58},        {bt::E_CROP, 0x12},       {bt::O_CROP, 0x12},
        {bt::E_VDELAY_LO, 0x16},  {bt::E_VACTIVE_LO, 0xE0}, {bt::E_HDELAY_LO, 0x78},
        {bt::E_HACTIVE_LO, 0x80}, {bt::E_HSCALE_HI, 0x02},  {bt::E_HSCALE_LO, 0xAC},
        {bt::CONTRAST_LO, 0xD8},  {bt::SAT_U_LO, 0xFE},     {bt::SAT_V_LO, 0xB4},
        {bt::E_VSCALE_HI, 0x60},  {bt::TEST, 0x01},         {bt::ADELAY, 0x7F},
        {bt::BDELAY, 0x72},       {bt::DSTATUS, 0x00},      {bt::INT_STAT, 0},
        {bt::GPIO_DATA, 0},
    };
    for (const auto& e : expected)
        EXPECT_EQ(card.MmioRead32(e.offset), e.value) << std::hex << e.offset;
    // The table itself is consistent: unique offsets and names, aligned, inside the block.
    std::set<uint32_t> offsets;
    std::set<std::string> names;
    for (const auto& r : CaptureCard::Registers()) {
        EXPECT_TRUE(offsets.insert(r.offset).second) << r.name;
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        EXPECT_EQ(r.offset % 4, 0u) << r.name;
        EXPECT_LT(r.offset, CaptureCard::kBlockSize) << r.name;
        if (r.writable) {
            EXPECT_EQ(r.reset & ~r.writable, 0u) << r.name;
        }
    }
    EXPECT_EQ(CaptureCard::Find("IFORM")->offset, bt::IFORM);
    EXPECT_EQ(CaptureCard::Find(0x004)->name, std::string("IFORM"));
}

TEST(CaptureCard, PlainRegisterFileSemantics) {
    CaptureCard card = MakeCard();
    // 8-bit registers keep their byte only.
    card.MmioWrite32(bt::BRIGHT, 0xFFFFFF80);
    EXPECT_EQ(card.MmioRead32(bt::BRIGHT), 0x80u);
    EXPECT_EQ(card.LastWritten(bt::BRIGHT), 0xFFFFFF80u);
    // TDEC reads back whole: the chip's decimation reads DEC_FIELD (bit 7) to double its rate.
    card.MmioWrite32(bt::TDEC, 0x1C5);
    EXPECT_EQ(card.MmioRead32(bt::TDEC), 0xC5u);
    // Read-only status.
    card.MmioWrite32(bt::DSTATUS, 0xFF);
    EXPECT_EQ(card.MmioRead32(bt::DSTATUS), 0x00u);
    // The byte write merges into its register.
    card.MmioWrite32(bt::I2C, 0x11223344);
    card.MmioWrite8(bt::I2C, 0x03);
    EXPECT_EQ(card.MmioRead32(bt::I2C), 0x11223303u);
    card.MmioWrite8(bt::I2C + 2, 0xAA);
    EXPECT_EQ(card.MmioRead32(bt::I2C), 0x11AA3303u);
    // Interrupt status clears the bits written as one.
    card.Store(bt::INT_STAT, 0x0000F00F);
    card.MmioWrite32(bt::INT_STAT, 0x00000003);
    EXPECT_EQ(card.MmioRead32(bt::INT_STAT), 0x0000F00Cu);
    // ... but not its read-only status bits 31..24.
    card.Store(bt::INT_STAT, 0x1F080000);
    card.MmioWrite32(bt::INT_STAT, 0xFFFFFFFF);
    EXPECT_EQ(card.MmioRead32(bt::INT_STAT), 0x1F000000u);
    // Undecoded offsets read 0 and are counted.
    card.MmioWrite32(0x300, 5);
    EXPECT_EQ(card.MmioRead32(0x300), 0u);
    auto counters = card.GetCounters();
    EXPECT_EQ(counters.undecoded, 2u);
    EXPECT_GE(counters.reads, 4u);
    // Software reset brings back the power-on values.
    card.MmioWrite32(bt::IFORM, 0x41);
    card.MmioWrite32(bt::SRESET, 0);
    EXPECT_EQ(card.MmioRead32(bt::IFORM), 0x58u);
    EXPECT_EQ(card.MmioRead32(bt::BRIGHT), 0x00u);
}

TEST(CaptureCard, HandlersPlugInBehaviour) {
    CaptureCard card = MakeCard();
    int reads = 0;
    card.SetReadHandler(bt::DSTATUS, [&](CaptureCard&, uint32_t offset) {
        ++reads;
        return offset == bt::DSTATUS ? 0xC0u : 0u;
    });
    uint32_t seen = 0;
    card.SetWriteHandler(bt::I2C, [&](CaptureCard& c, uint32_t, uint32_t value) {
        seen = value;
        c.Store(bt::I2C, value & 0x3);
    });
    EXPECT_EQ(card.MmioRead32(bt::DSTATUS), 0xC0u);
    EXPECT_EQ(reads, 1);
    card.MmioWrite8(bt::I2C, 0x01);
    EXPECT_EQ(seen, 0x01u);  // the stored word with its low byte replaced
    EXPECT_EQ(card.Load(bt::I2C), 0x1u);
}

TEST(CaptureCard, ConcurrentAccessIsSerialised) {
    CaptureCard card = MakeCard();
    std::thread a([&] {
        for (int i = 0; i < 20000; ++i) card.MmioWrite32(bt::INT_MASK, i);
    });
    std::thread b([&] {
        for (int i = 0; i < 20000; ++i) card.MmioRead32(bt::INT_MASK);
    });
    a.join();
    b.join();
    EXPECT_EQ(card.MmioRead32(bt::INT_MASK), 19999u);
    EXPECT_EQ(card.GetCounters().writes, 20000u);
}
