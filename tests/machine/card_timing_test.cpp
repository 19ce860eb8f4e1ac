// The card's timing generator: its clock from the PLL, lines, fields and the counter,
// and the status bits.
#include "machine/card_timing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "machine/machine.h"
#include "tests/machine/nominal_timing.h"

namespace {

using machine::CardTiming;
namespace bt = machine::bt;

class CardTimingTest : public ::testing::Test {
protected:
    CardTimingTest()
        : pc(machine::DefaultMachineConfig()),
          card(*pc.Cards()[0]),
          timing(card, [this] { return now; }) {}

    void Nominal() { SetNominalTiming(card); }
    uint32_t Fcap() { return card.MmioRead32(bt::FCAP); }
    bool Even() { return card.MmioRead32(bt::DSTATUS) & 0x20; }

    machine::Machine pc;
    machine::CaptureCard& card;
    uint64_t now = 1000000000;  // ns
    CardTiming timing;
};

TEST_F(CardTimingTest, NominalSettingSamplesA64usLineIn2268Clocks) {
    Nominal();
    EXPECT_NEAR(CardTiming::ClockHz(card), 35437500.0, 1e-3);
    double ppm = (CardTiming::kCrystalHz / CardTiming::kNominalCrystalHz - 1) * 1e6;
    EXPECT_LT(std::fabs(ppm), 50.0);
    EXPECT_NEAR(ppm, -26.9, 0.1);
    // Before set-up the generator runs from the crystal.
    card.MmioWrite32(bt::TGCTRL, 0);
    EXPECT_DOUBLE_EQ(CardTiming::ClockHz(card), CardTiming::kCrystalHz);
}

TEST_F(CardTimingTest, FieldsOfA625LineFrame) {
    Nominal();
    uint64_t start = now;
    auto at = [&](double us) { now = start + static_cast<uint64_t>(std::llround(us * 1000.0)); };
    // The odd field is 313 lines, the even one 312; a line is 64 us.
    struct Case {
        double us;
        uint32_t fcap;
        bool even;
        uint32_t line;
    };
    const Case cases[] = {{0, 0, false, 0},
                          {63.9, 0, false, 0},
                          {64.1, 0, false, 1},
                          {313 * 64 - 0.1, 0, false, 312},
                          {313 * 64 + 0.1, 1, true, 313},
                          {40000 - 0.1, 1, true, 624},
                          {40000 + 0.1, 2, false, 0},
                          {40000 * 128 + 0.1, 0, false, 0} /* 256 fields */};
    for (const Case& c : cases) {
        at(c.us);
        EXPECT_EQ(Fcap(), c.fcap) << c.us;
        EXPECT_EQ(Even(), c.even) << c.us;
        EXPECT_EQ(timing.Now().line, c.line) << c.us;
    }
}

TEST_F(CardTimingTest, ChangesMoveOnWithoutLosingFields) {
    Nominal();
    uint64_t start = now;
    now = start + 30000000;  // 30 ms: even field of frame 0
    EXPECT_EQ(Fcap(), 1u);
    // Doubling the clock halves the lines from here on; nothing counted is lost.
    card.MmioWrite32(bt::PLL_XCI, 0x0E);  // reference no longer halved: twice the clock
    EXPECT_NEAR(CardTiming::ClockHz(card), 2 * 35437500.0, 1e-2);
    EXPECT_EQ(Fcap(), 1u);
    now += 4900000;  // 10 ms of frame at the old rate remained: 5 ms now
    EXPECT_EQ(Fcap(), 1u);
    now += 200000;
    EXPECT_EQ(Fcap(), 2u);
    EXPECT_FALSE(Even());
    // A frame made shorter than the line it reached ends there: one field start.
    card.MmioWrite32(bt::PLL_XCI, 0x8E);
    now += 29900000;  // line 467 of frame 1, even field
    EXPECT_TRUE(Even());
    card.MmioWrite32(bt::VTOTAL_HI, 0);  // 113 lines
    EXPECT_EQ(Fcap(), 4u);
    EXPECT_FALSE(Even());
    card.MmioWrite32(bt::VTOTAL_LO, 0);  // one line per frame
    EXPECT_EQ(timing.Now().frameLines, 1u);
    EXPECT_EQ(Fcap(), 4u);
    now += 64000 * 10 + 1000;  // ten one-line frames, two field starts each
    EXPECT_EQ(Fcap(), 24u);
    EXPECT_FALSE(Even());
}

TEST_F(CardTimingTest, ResynchroniseStartsAFrame) {
    Nominal();
    now += 30000000;
    EXPECT_TRUE(Even());
    uint32_t before = Fcap();
    timing.Resynchronise(now);
    EXPECT_FALSE(Even());
    EXPECT_EQ(timing.Now().line, 0u);
    EXPECT_EQ(Fcap(), (before + 1) & 0xFF);
    now += 313 * 64000 + 100;
    EXPECT_TRUE(Even());
}

TEST_F(CardTimingTest, SoftwareResetMovesOnWithoutJumping) {
    Nominal();
    now += 30000000;  // even field of frame 0
    EXPECT_EQ(Fcap(), 1u);
    // Back to power-on: generator from the crystal, one-line frames, starting now.
    card.MmioWrite32(bt::SRESET, 0);
    EXPECT_DOUBLE_EQ(CardTiming::ClockHz(card), CardTiming::kCrystalHz);
    EXPECT_EQ(Fcap(), 2u);
    EXPECT_EQ(timing.Now().frameLines, 1u);
    now += 10 * 2268 * 1e9 / CardTiming::kCrystalHz + 100;  // ten one-line frames
    EXPECT_EQ(Fcap(), 22u);
}

TEST_F(CardTimingTest, StatusBitsFollowTheSignal) {
    Nominal();
    struct Case {
        machine::CardSignal signal;
        uint32_t bits;  // without FIELD
    };
    const Case cases[] = {
        {{false, false, false, false}, 0x00},
        {{true, true, true, false}, 0xD0},
        {{true, false, true, true}, 0x92},
        {{false, true, true, true}, 0x00},  // nothing is reported without a signal
    };
    for (const Case& c : cases) {
        timing.SetSignal(c.signal);
        EXPECT_EQ(card.MmioRead32(bt::DSTATUS) & ~0x20u, c.bits);
    }
    // PLOCK (bit 2) means out of lock: set while the PLL's multiplier is 0, also
    // when the generator runs from the crystal.
    card.MmioWrite32(bt::TGCTRL, 0);
    EXPECT_EQ(card.MmioRead32(bt::DSTATUS) & 0x04u, 0u);
    card.MmioWrite32(bt::PLL_XCI, 0x80);
    card.MmioWrite32(bt::PLL_F_HI, 0);
    card.MmioWrite32(bt::PLL_F_LO, 0);
    EXPECT_EQ(card.MmioRead32(bt::DSTATUS) & 0x04u, 0x04u);
}

}  // namespace
