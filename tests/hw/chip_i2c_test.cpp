// The I2C bus and the tuner, watched as line transitions on the card's bus.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hw/chip_clock.h"
#include "hw/chip_i2c.h"
#include "tests/hw/chip_fixture.h"

namespace {

using I2cTest = ChipTest;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST_F(I2cTest, TunerBytesAndBands) {
    struct Case {
        int hz;
        BOOL accepted;
        int dividerHigh, dividerLow, band;
    };
    const Case cases[] = {
        {175250000, TRUE, 0x0D, 0x61, 0x90}, {41000000, TRUE, 0x04, 0xFD, 0xA1},
        {40999999, FALSE, 0, 0, 0},          {160000000, TRUE, 0x0C, 0x6D, 0xA1},
        {160000001, TRUE, 0x0C, 0x6D, 0x90}, {454000000, TRUE, 0x1E, 0xCD, 0x90},
        {454000001, TRUE, 0x1E, 0xCD, 0x30}, {880000000, TRUE, 0x39, 0x6D, 0x30},
        {880000001, FALSE, 0, 0, 0},         {-175250000, FALSE, 0, 0, 0},
    };
    PelmoTuner tuner;
    tuner.ResetBus();
    int remembered = 0;
    for (const Case& c : cases) {
        bus.transactions.clear();
        i2cWrites.clear();
        EXPECT_EQ(tuner.SetFrequency(c.hz), c.accepted) << c.hz;
        if (!c.accepted) {
            EXPECT_TRUE(i2cWrites.empty()) << c.hz;
            EXPECT_EQ(tuner.GetFrequency(), remembered) << c.hz;
            continue;
        }
        remembered = c.hz;
        EXPECT_EQ(tuner.GetFrequency(), c.hz);
        const std::vector<std::vector<int>> expected = {{0xC2, c.dividerHigh, c.dividerLow},
                                                        {0xC2, 0xCE, c.band}};
        EXPECT_EQ(bus.transactions, expected) << c.hz;
        // Both lines released at the end.
        EXPECT_EQ(i2cWrites.back() & 3, 3u);
    }
    EXPECT_EQ((0x0D << 8 | 0x61), 3425);
    EXPECT_EQ((0x39 << 8 | 0x6D), 14701);
}

TEST_F(I2cTest, WriteByteLineLevels) {
    PelmoI2cBus i2c;
    i2c.ResetBus();
    i2c.Start();
    bus.sdaAtClock.clear();
    i2c.WriteByte(0xA5);
    // Eight data clocks, most significant bit first, then the released line for the
    // acknowledge clock (the device holds it low).
    EXPECT_EQ(bus.sdaAtClock, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
    ASSERT_EQ(bus.transactions.size(), 2u);  // the reset's empty one, then ours
    EXPECT_EQ(bus.transactions[1], (std::vector<int>{0xA5}));
    // The data line only changes while the clock is low: no start or stop inside.
    EXPECT_EQ(bus.starts, 2);  // the reset's and ours
    EXPECT_EQ(bus.stops, 1);
}

TEST_F(I2cTest, ResetBusIsStartThenStop) {
    PelmoI2cBus i2c;
    log.clear();
    i2c.ResetBus();
    // First the byte write of 0 (both lines low), then start and stop from the shadow.
    ASSERT_FALSE(i2cWrites.empty());
    EXPECT_EQ(i2cWrites.front() & 0xFF, 0u);
    std::vector<DWORD> lines;
    for (size_t i = 1; i < i2cWrites.size(); ++i) lines.push_back(i2cWrites[i]);
    EXPECT_EQ(lines, (std::vector<DWORD>{1, 3, 2, 0, 0, 0, 2, 3}));
    EXPECT_EQ(bus.starts, 1);
    EXPECT_EQ(bus.stops, 1);
    EXPECT_TRUE(bus.transactions[0].empty());
}

TEST_F(I2cTest, SilentBusCostsTheLineWaitPerByteAndFinishes) {
    bus.acknowledges = false;
    PelmoI2cBus i2c;
    i2c.ResetBus();
    i2c.Start();
    Clock::time_point start = Clock::now();
    i2c.WriteByte(0xC2);
    double ms = MillisecondsSince(start);
    EXPECT_GE(ms, 500.0);
    EXPECT_LT(ms, 5000.0);
    // The byte went out all the same.
    EXPECT_EQ(bus.transactions.back(), (std::vector<int>{0xC2}));
}

TEST_F(I2cTest, NoBusTrafficWithoutAChip) {
    g_registerWindow = NULL;
    machine::CaptureCard::Counters before = card->GetCounters();
    PelmoTuner tuner;
    Clock::time_point start = Clock::now();
    tuner.ResetBus();
    EXPECT_TRUE(tuner.SetFrequency(175250000));
    EXPECT_LT(MillisecondsSince(start), 400.0);  // no line wait ran
    EXPECT_EQ(card->GetCounters().reads, before.reads);
    EXPECT_EQ(card->GetCounters().writes, before.writes);
    EXPECT_TRUE(i2cWrites.empty());
}

TEST_F(I2cTest, TuningFromTwoThreadsKeepsEachTuningTogether) {
    PelmoTuner tuner;
    tuner.ResetBus();
    bus.transactions.clear();
    auto tune = [&tuner](int hz) {
        for (int i = 0; i < 4; ++i) tuner.SetFrequency(hz);
    };
    std::thread a(tune, 175250000), b(tune, 855250000);
    a.join();
    b.join();
    // Divider then control and band, never another tuning's bytes in between.
    ASSERT_EQ(bus.transactions.size(), 16u);
    for (size_t i = 0; i < bus.transactions.size(); i += 2) {
        const std::vector<int>& divider = bus.transactions[i];
        const std::vector<int>& band = bus.transactions[i + 1];
        ASSERT_EQ(divider.size(), 3u);
        ASSERT_EQ(band.size(), 3u);
        bool low = divider[1] == 0x0D;
        EXPECT_EQ(band[2], low ? 0x90 : 0x30) << i;
    }
    int last = tuner.GetFrequency();
    EXPECT_TRUE(last == 175250000 || last == 855250000);
}

BOOL FailingQuery(LARGE_INTEGER*) { return FALSE; }
BOOL ZeroFrequency(LARGE_INTEGER* value) {
    value->QuadPart = 0;
    return TRUE;
}
BOOL FixedCount(LARGE_INTEGER* value) {
    value->QuadPart = 3LL * 3579545 + 3579545 / 2;
    return TRUE;
}
BOOL ColourburstFrequency(LARGE_INTEGER* value) {
    value->QuadPart = 3579545;
    return TRUE;
}

struct CounterRestore {
    ~CounterRestore() { PelmoSetPerformanceCounterForTest(nullptr, nullptr); }
};

TEST(ClockTest, MicrosecondsFromTheCounter) {
    CounterRestore restore;
    PelmoSetPerformanceCounterForTest(FixedCount, ColourburstFrequency);
    EXPECT_EQ(NowMicroseconds(), 3499999u);  // 3 s + 1,789,772 / 3,579,545 s, truncated
    PelmoSetPerformanceCounterForTest(nullptr, nullptr);
    ULONGLONG a = NowMicroseconds();
    WaitMicroseconds(2000);
    EXPECT_GE(NowMicroseconds() - a, 2000u);
}

TEST(ClockTest, WaitsEndWithoutACounter) {
    CounterRestore restore;
    for (PelmoCounterQuery frequency : {FailingQuery, ZeroFrequency}) {
        PelmoSetPerformanceCounterForTest(FailingQuery, frequency);
        EXPECT_EQ(NowMicroseconds(), 0u);
        Clock::time_point start = Clock::now();
        WaitMicroseconds(20000);
        double ms = MillisecondsSince(start);
        EXPECT_GE(ms, 19.0);  // the tick count has millisecond steps
        EXPECT_LT(ms, 5000.0);
    }
}

// A counter that moves on 50 us at every reading: waits cost readings, not real time,
// so a whole tuning's waits can be counted exactly.
std::atomic<long long> g_virtualCount{0};
BOOL VirtualCount(LARGE_INTEGER* value) {
    value->QuadPart = g_virtualCount.fetch_add(50);
    return TRUE;
}
BOOL MicrosecondFrequency(LARGE_INTEGER* value) {
    value->QuadPart = 1000000;
    return TRUE;
}

TEST_F(I2cTest, TuningASilentBusWaitsOutEachAcknowledgeAndFinishes) {
    CounterRestore restore;
    PelmoSetPerformanceCounterForTest(VirtualCount, MicrosecondFrequency);
    const std::vector<std::vector<int>> bytes = {{0xC2, 0x0D, 0x61}, {0xC2, 0xCE, 0x90}};
    struct Case {
        bool acknowledges;
        ULONGLONG atLeast, below;  // counter time of one SetFrequency
    };
    // Six bytes, so six acknowledge waits on a silent bus; the steps themselves are a
    // few hundred readings of the counter.
    const Case cases[] = {
        {true, 190 * I2C_STEP_MICROSECONDS, 200000},
        {false, 6 * I2C_LINE_WAIT_MICROSECONDS, 6 * I2C_LINE_WAIT_MICROSECONDS + 200000}};
    for (const Case& c : cases) {
        bus.acknowledges = c.acknowledges;
        PelmoTuner tuner;
        tuner.ResetBus();
        bus.transactions.clear();
        ULONGLONG start = NowMicroseconds();
        EXPECT_TRUE(tuner.SetFrequency(175250000));
        ULONGLONG spent = NowMicroseconds() - start;
        EXPECT_GE(spent, c.atLeast) << c.acknowledges;
        EXPECT_LT(spent, c.below) << c.acknowledges;
        EXPECT_EQ(bus.transactions, bytes) << c.acknowledges;
        EXPECT_EQ(tuner.GetFrequency(), 175250000);
    }
}

// A counter that moves on a set number of microseconds at every reading, and is read
// without moving by the devices and the log.
std::atomic<long long> g_steppedCount{0};
std::atomic<long long> g_countStep{1};
BOOL SteppedCount(LARGE_INTEGER* value) {
    value->QuadPart = g_steppedCount.fetch_add(g_countStep.load());
    return TRUE;
}
ULONGLONG SteppedNow() { return static_cast<ULONGLONG>(g_steppedCount.load()); }

// On a counter that moves 1 us per reading, each line change of a tuning holds for the
// whole 10-us step before the next register write (the figures are written out, so a
// changed constant shows); only the reset's byte write is followed
// at once by the first line change.
TEST_F(I2cTest, EveryLineChangeHoldsTheStep) {
    CounterRestore restore;
    g_countStep = 1;
    PelmoSetPerformanceCounterForTest(SteppedCount, MicrosecondFrequency);
    i2cClock = SteppedNow;
    PelmoTuner tuner;
    tuner.ResetBus();
    EXPECT_TRUE(tuner.SetFrequency(175250000));
    ASSERT_GT(i2cWriteTimes.size(), 100u);
    EXPECT_EQ(i2cWrites[0] & 0xFF, 0u);  // the reset's byte write
    for (std::size_t i = 2; i < i2cWriteTimes.size(); ++i)
        EXPECT_GE(i2cWriteTimes[i] - i2cWriteTimes[i - 1], 10u) << "write " << i;
}

// A device that holds the clock low after the chip releases it: the chip's next write
// waits until the clock reads high, then the step; a clock held for ever costs the line
// wait at each release and the tuning still ends.
TEST_F(I2cTest, ClockStretchingDevice) {
    CounterRestore restore;
    PelmoSetPerformanceCounterForTest(SteppedCount, MicrosecondFrequency);
    i2cClock = SteppedNow;
    bus.now = SteppedNow;
    struct Case {
        ULONGLONG stretch;
        long long countStep;
    };
    const Case cases[] = {{0, 1}, {200, 1}, {FakeI2cDevice::kForever, 50}};
    for (const Case& c : cases) {
        g_countStep = c.countStep;
        PelmoTuner tuner;
        tuner.ResetBus();
        bus.stretchMicroseconds = c.stretch;
        bus.transactions.clear();
        i2cWrites.clear();
        i2cWriteTimes.clear();
        EXPECT_TRUE(tuner.SetFrequency(175250000)) << c.stretch;
        int releases = 0;
        for (std::size_t i = 1; i + 1 < i2cWrites.size(); ++i) {
            const bool rising = (i2cWrites[i] & 2) && !(i2cWrites[i - 1] & 2);
            if (!rising) continue;
            ++releases;
            const ULONGLONG gap = i2cWriteTimes[i + 1] - i2cWriteTimes[i];
            if (c.stretch == FakeI2cDevice::kForever) {
                EXPECT_GE(gap, 500000u + 10u) << i;
                EXPECT_LT(gap, 500000u + 1000u) << i;
            } else {
                EXPECT_GE(gap, c.stretch + 10u) << c.stretch << " write " << i;
            }
        }
        EXPECT_GT(releases, 50) << c.stretch;
        if (c.stretch != FakeI2cDevice::kForever) {
            const std::vector<std::vector<int>> bytes = {{0xC2, 0x0D, 0x61}, {0xC2, 0xCE, 0x90}};
            EXPECT_EQ(bus.transactions, bytes) << c.stretch;
        }
    }
}

TEST_F(I2cTest, SilentBusWithoutACounterStillFinishes) {
    CounterRestore restore;
    PelmoSetPerformanceCounterForTest(FailingQuery, FailingQuery);
    bus.acknowledges = false;
    PelmoI2cBus i2c;
    Clock::time_point start = Clock::now();
    i2c.WriteByte(0x55);
    EXPECT_LT(MillisecondsSince(start), 5000.0);
    EXPECT_EQ(bus.sdaAtClock.size(), 9u);
}

}  // namespace
