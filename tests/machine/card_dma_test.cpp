// The card's DMA engine running the system's own program on simulated time.
#include "machine/card_dma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/dma_program.h"
#include "machine/aerial.h"
#include "machine/card_timing.h"
#include "machine/machine.h"
#include "tests/machine/nominal_timing.h"

namespace {

namespace bt = machine::bt;

// Numbers the samples it is asked for, and remembers the times.
class CountingSource : public machine::SampleSource {
public:
    void Fill(double firstNs, double periodNs, uint8_t* out, size_t count) override {
        if (firstTimes.size() < 4096) firstTimes.push_back(firstNs);
        lastPeriod = periodNs;
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(next++);
    }
    uint64_t next = 0;
    std::vector<double> firstTimes;
    double lastPeriod = 0;
};

class CardDmaTest : public ::testing::Test {
protected:
    CardDmaTest()
        : pc(machine::DefaultMachineConfig()),
          card(*pc.Cards()[0]),
          timing(card, [this] { return now; }),
          dma(card, timing, pc.Memory(), source) {}

    void SetUp() override {
        auto& memory = pc.Memory();
        auto framePage = memory.AllocatePages(169, 0, 0x100, memory.Pages() - 1, false);
        auto programPage = memory.AllocatePages(2, 0, 0x100, memory.Pages() - 1, false);
        ASSERT_TRUE(framePage && programPage);
        frame = *framePage * 4096;
        program = *programPage * 4096;
        DmaBuffer programView{memory.LinearOf(program), program, DMA_PROGRAM_BUFFER_SIZE};
        DmaBuffer frameView{memory.LinearOf(frame), frame, DMA_FRAME_BUFFER_SIZE};
        ASSERT_TRUE(WriteDmaProgram(programView, frameView));
        SetNominalTiming(card);
        SetRawMode(card);
        start = now;
    }

    void Start(uint32_t programAt) {
        card.MmioWrite32(bt::RISC_STRT_ADD, programAt);
        card.MmioWrite32(bt::GPIO_DMA_CTL, 3);
        card.MmioWrite32(bt::CAP_CTL, 3);
    }
    // ms after the set-up.
    void At(double ms) { now = start + static_cast<uint64_t>(std::llround(ms * 1e6)); }
    const uint8_t* Frame(uint32_t offset = 0) { return pc.Memory().PointerTo(frame + offset); }
    static constexpr double kEvenStartMs = 313 * 0.064;  // the odd field has 313 lines
    static constexpr double kSampleNs = 1e9 / 35437500.0;

    machine::Machine pc;
    machine::CaptureCard& card;
    uint64_t now = 5000000000;
    uint64_t start = 0;
    CountingSource source;
    machine::CardTiming timing;
    machine::CardDma dma;
    uint32_t frame = 0, program = 0;
};

TEST_F(CardDmaTest, OnePassPerEvenFieldIntoTheFrameBlock) {
    Start(program);
    EXPECT_TRUE(dma.Running());
    At(kEvenStartMs - 0.01);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.SamplesWritten(), 0u);
    EXPECT_EQ(dma.Passes(), 0u);

    // 1,500 samples after the even field began: the first piece and part of the second.
    At(kEvenStartMs + 1500 * kSampleNs * 1e-6);
    card.MmioRead32(bt::FCAP);  // a poll is enough to catch the engine up
    EXPECT_EQ(dma.Passes(), 1u);
    EXPECT_NEAR(static_cast<double>(dma.SamplesWritten()), 1500.0, 2.0);
    ASSERT_FALSE(source.firstTimes.empty());
    EXPECT_NEAR(source.firstTimes[0], static_cast<double>(start) + kEvenStartMs * 1e6, 1.0);
    EXPECT_NEAR(source.lastPeriod, kSampleNs, 1e-9);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(Frame()[i], static_cast<uint8_t>(i)) << i;

    // The whole pass: 674 pieces of 1,024 samples in about 19.5 ms; piece 674 untouched.
    At(kEvenStartMs + 19.6);
    card.MmioRead32(bt::DSTATUS);
    EXPECT_EQ(dma.SamplesWritten(), uint64_t{kDmaPieces} * kDmaPieceBytes);
    for (uint32_t k : {0u, 1u, 337u, 673u}) {
        EXPECT_EQ(Frame(k * 1024)[0], static_cast<uint8_t>(k * 1024)) << k;
        EXPECT_EQ(Frame(k * 1024)[1023], static_cast<uint8_t>(k * 1024 + 1023)) << k;
    }
    EXPECT_EQ(Frame(674 * 1024)[0], machine::PhysicalMemory::kFreshPageByte);
    EXPECT_EQ(dma.Passes(), 1u);

    // The next pass starts with the next frame's even field, 40 ms on.
    At(kEvenStartMs + 39.99);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 1u);
    At(kEvenStartMs + 40.01);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 2u);
    // Many passes at once, as when nobody polled for a while.
    At(kEvenStartMs + 40 * 10 + 19.6);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 11u);
    EXPECT_EQ(dma.SamplesWritten(), 11u * kDmaPieces * kDmaPieceBytes);
    EXPECT_TRUE(dma.Error().empty());
}

TEST_F(CardDmaTest, ClockChangeMidPassChangesTheSampleRate) {
    Start(program);
    At(kEvenStartMs + 5.0);
    dma.AdvanceToNow();
    uint64_t before = dma.SamplesWritten();
    // Twice the clock from here (reference no longer halved).
    card.MmioWrite32(bt::PLL_XCI, 0x0E);
    At(kEvenStartMs + 6.0);
    dma.AdvanceToNow();
    double expected = 1e6 / (kSampleNs / 2);  // samples in 1 ms at twice the rate
    EXPECT_NEAR(static_cast<double>(dma.SamplesWritten() - before), expected, 1024 + 2);
    EXPECT_NEAR(source.lastPeriod, kSampleNs / 2, 1e-9);
}

TEST_F(CardDmaTest, OnlyTheRawModeStoresSamples) {
    // Each register left at another value: the pass is all kNotRawSample, not the
    // source's numbers (which never give a run of 1,024 equal bytes).
    struct Case {
        uint32_t colorFormat, test;
    } cases[] = {{0x00, 239}, {0xE0, 239}, {0xEE, 1}, {0xEE, 0xEE}, {0x0E, 238}};
    for (const Case& c : cases) {
        card.MmioWrite32(bt::CAP_CTL, 0);
        card.MmioWrite32(bt::COLOR_FMT, c.colorFormat);
        card.MmioWrite32(bt::TEST, c.test);
        std::memset(pc.Memory().PointerTo(frame, 2048), 0xA5, 2048);
        Start(program);
        now += 60000000;  // past a whole pass
        dma.AdvanceToNow();
        ASSERT_TRUE(dma.Running()) << dma.Error();
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ(Frame()[i], machine::CardDma::kNotRawSample)
                << std::hex << c.colorFormat << " " << c.test;
    }
    EXPECT_EQ(source.next, 0u);
}

TEST_F(CardDmaTest, ModeChangesTakeEffectAtTheirMoment) {
    // Into raw mode mid-pass (the odd field's format does not matter): the samples
    // due before the change stay flat, the later ones are the source's.
    card.MmioWrite32(bt::COLOR_FMT, 0x0E);
    card.MmioWrite32(bt::TEST, 1);
    Start(program);
    At(kEvenStartMs + 2000 * kSampleNs * 1e-6);
    dma.AdvanceToNow();
    ASSERT_EQ(dma.Passes(), 1u);
    uint64_t flat = dma.SamplesWritten();
    ASSERT_GT(flat, 1000u);
    card.MmioWrite32(bt::TEST, 239);
    At(kEvenStartMs + 4000 * kSampleNs * 1e-6);
    dma.AdvanceToNow();
    EXPECT_EQ(Frame()[flat - 1], machine::CardDma::kNotRawSample);
    EXPECT_EQ(Frame()[flat], 0u);  // the source's first number
    EXPECT_EQ(Frame()[flat + 300], 44u);
    // And out of it again (the channel scan's TEST 1).
    card.MmioWrite32(bt::TEST, 1);
    uint64_t raw = dma.SamplesWritten();
    At(kEvenStartMs + 6000 * kSampleNs * 1e-6);
    dma.AdvanceToNow();
    EXPECT_GT(dma.SamplesWritten(), raw + 1000);
    EXPECT_EQ(Frame()[raw + 500], machine::CardDma::kNotRawSample);
}

TEST_F(CardDmaTest, StopsAndRestartsWithTheRegisters) {
    Start(program);
    At(kEvenStartMs + 5.0);
    dma.AdvanceToNow();
    card.MmioWrite32(bt::CAP_CTL, 0);  // capture off
    EXPECT_FALSE(dma.Running());
    uint64_t written = dma.SamplesWritten();
    At(kEvenStartMs + 15.0);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.SamplesWritten(), written);
    // On again: from the start of the program, waiting for the next even field.
    card.MmioWrite32(bt::CAP_CTL, 3);
    EXPECT_TRUE(dma.Running());
    At(kEvenStartMs + 39.0);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.SamplesWritten(), written);
    At(kEvenStartMs + 41.0);
    dma.AdvanceToNow();
    EXPECT_GT(dma.SamplesWritten(), written);
    // FIFO off stops it too.
    card.MmioWrite32(bt::GPIO_DMA_CTL, 2);
    EXPECT_FALSE(dma.Running());
}

TEST_F(CardDmaTest, BadProgramsStopWithAnError) {
    struct Case {
        std::vector<uint32_t> words;
        const char* error;
    };
    const uint32_t outside = 0xF0000000u;
    const Case cases[] = {
        {{0x50000000, 0}, "unknown instruction 0x50000000"},
        {{0x80000006, 0, 0x1C000400, outside}, "outside the memory handed out"},
        // RAM, but no block of the allocator: the first megabyte.
        {{0x80000006, 0, 0x1C000400, 0x00010000},
         "WRITE of 1024 bytes to 0x00010000 outside the memory handed out"},
        {{0x80000009, 0}, "SYNC with status 9"},
        {{0x80000006, 0, 0x70000000, 0 /* patched: itself */}, "without ever waiting"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = c.words;
        if (words.size() == 4 && words[2] == 0x70000000) words[3] = program + 8;
        uint8_t* p = pc.Memory().PointerTo(program, static_cast<uint32_t>(4 * words.size()));
        std::memcpy(p, words.data(), 4 * words.size());
        card.MmioWrite32(bt::CAP_CTL, 0);
        Start(program);
        now += 1000000;
        dma.AdvanceToNow();
        EXPECT_FALSE(dma.Running()) << c.error;
        EXPECT_NE(dma.Error().find(c.error), std::string::npos) << dma.Error();
    }
    EXPECT_EQ(dma.SamplesWritten(), 0u);
    // A write running past the end of its block.
    std::vector<uint32_t> across = {0x80000006, 0, 0x1C000400, frame + 169 * 4096 - 512};
    std::memcpy(pc.Memory().PointerTo(program, 16), across.data(), 16);
    card.MmioWrite32(bt::CAP_CTL, 0);
    Start(program);
    now += 1000000;
    dma.AdvanceToNow();
    EXPECT_NE(dma.Error().find("outside the memory handed out"), std::string::npos) << dma.Error();
    // A block freed under the engine's feet.
    std::vector<uint32_t> good = {0x80000006, 0, 0x1C000400, frame, 0x70000000, program};
    std::memcpy(pc.Memory().PointerTo(program, 24), good.data(), 24);
    card.MmioWrite32(bt::CAP_CTL, 0);
    Start(program);
    now += 1000000;
    dma.AdvanceToNow();
    EXPECT_TRUE(dma.Running()) << dma.Error();
    ASSERT_TRUE(pc.Memory().FreePages(frame / 4096));
    now += 1000000;
    dma.AdvanceToNow();
    EXPECT_NE(dma.Error().find("outside the memory handed out"), std::string::npos) << dma.Error();
    // An instruction address outside RAM.
    card.MmioWrite32(bt::CAP_CTL, 0);
    Start(outside);
    dma.AdvanceToNow();
    EXPECT_NE(dma.Error().find("instruction address 0xF0000000 outside RAM"), std::string::npos)
        << dma.Error();
}

TEST_F(CardDmaTest, SyncsCountEachEvenFieldOnce) {
    // A program that only waits: one pass per frame, also when a poll lands exactly
    // on a field start.
    std::vector<uint32_t> words = {0x80008004, 0, 0x70000000, program};
    std::memcpy(pc.Memory().PointerTo(program, 16), words.data(), 16);
    Start(program);
    now = static_cast<uint64_t>(timing.NextEvenFieldStart(now));
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 1u);
    now += 1000;
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 1u);
    now += 40000000;
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 2u);
}

TEST_F(CardDmaTest, OneLineFramesHaveNoEvenFieldToSyncTo) {
    // The tear-down's SetTotalLines(1) comes while capture still runs: the pass in
    // progress finishes, then the VRE sync waits, however long nobody polls.
    Start(program);
    At(kEvenStartMs + 1);
    dma.AdvanceToNow();
    card.MmioWrite32(bt::VTOTAL_HI, 0);
    card.MmioWrite32(bt::VTOTAL_LO, 0);
    At(kEvenStartMs + 500);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 1u);
    EXPECT_EQ(dma.SamplesWritten(), uint64_t{kDmaPieces} * kDmaPieceBytes);
    EXPECT_TRUE(dma.Running());
    // 625 lines again: the next even field starts the next pass.
    card.MmioWrite32(bt::VTOTAL_HI, 2);
    card.MmioWrite32(bt::VTOTAL_LO, 0x70);
    At(kEvenStartMs + 530);
    dma.AdvanceToNow();
    EXPECT_EQ(dma.Passes(), 2u);
}

TEST_F(CardDmaTest, SoftwareResetStopsTheEngine) {
    Start(program);
    At(kEvenStartMs + 5);
    dma.AdvanceToNow();
    uint64_t written = dma.SamplesWritten();
    EXPECT_GT(written, 0u);
    // The samples due up to the reset are stored; none after it.
    At(kEvenStartMs + 6);
    card.MmioWrite32(bt::SRESET, 0);
    uint64_t atReset = dma.SamplesWritten();
    EXPECT_NEAR(static_cast<double>(atReset - written), 1e6 / kSampleNs, 2.0);  // 1 ms
    At(kEvenStartMs + 50);
    card.MmioRead32(bt::DSTATUS);
    EXPECT_FALSE(dma.Running());
    EXPECT_EQ(dma.SamplesWritten(), atReset);
    EXPECT_TRUE(dma.Error().empty());
}

}  // namespace

// A tuned aerial that counts the samples it is asked for.
class CountedAerial : public machine::SampleSource {
public:
    CountedAerial() { aerial.Tune(55250000); }
    void Fill(double firstNs, double periodNs, uint8_t* out, size_t count) override {
        asked += count;
        aerial.Fill(firstNs, periodNs, out, count);
    }
    machine::Aerial aerial;
    uint64_t asked = 0;
};

void SetFrameLines(machine::CaptureCard& card, uint32_t lines) {
    card.MmioWrite32(bt::VTOTAL_HI, (lines - 1) >> 8);
    card.MmioWrite32(bt::VTOTAL_LO, (lines - 1) & 0xFF);
}

// However short the frame, the engine takes no more samples than time has brought: a
// sync after a pass waits for a field start after the pass, not after the last sync.
TEST(CardDmaWork, EveryFrameLengthRunsInStepWithTime) {
    const uint32_t lineCounts[] = {1,  2,  3,  4,  5,  6,   7,   8,   9,   10,  11,
                                   12, 13, 14, 15, 16, 100, 313, 314, 625, 1024};
    for (uint32_t lines : lineCounts) {
        machine::Machine pc(machine::DefaultMachineConfig());
        machine::CaptureCard& card = *pc.Cards()[0];
        uint64_t now = 5000000000;
        CountedAerial source;
        machine::CardTiming timing(card, [&] { return now; });
        machine::CardDma dma(card, timing, pc.Memory(), source);
        auto& memory = pc.Memory();
        auto framePage = memory.AllocatePages(169, 0, 0x100, memory.Pages() - 1, false);
        auto programPage = memory.AllocatePages(2, 0, 0x100, memory.Pages() - 1, false);
        ASSERT_TRUE(framePage && programPage);
        DmaBuffer programView{memory.LinearOf(*programPage * 4096), *programPage * 4096,
                              DMA_PROGRAM_BUFFER_SIZE};
        DmaBuffer frameView{memory.LinearOf(*framePage * 4096), *framePage * 4096,
                            DMA_FRAME_BUFFER_SIZE};
        ASSERT_TRUE(WriteDmaProgram(programView, frameView));
        SetNominalTiming(card);
        SetRawMode(card);
        SetFrameLines(card, lines);
        card.MmioWrite32(bt::RISC_STRT_ADD, programView.physical);
        card.MmioWrite32(bt::GPIO_DMA_CTL, 3);
        card.MmioWrite32(bt::CAP_CTL, 3);
        const uint64_t begin = now;
        for (int step = 0; step < 100; ++step) {
            now += 5000000;  // the card thread's updates, 5 ms apart
            dma.AdvanceToNow();
        }
        const double due = static_cast<double>(now - begin) * 35437500.0 / 1e9;
        EXPECT_LE(static_cast<double>(dma.SamplesWritten()), due + 4096) << lines;
        EXPECT_EQ(source.asked, dma.SamplesWritten()) << lines;
        // A pass (19.5 ms) and at most a frame's wait for the next even field, when
        // there is an even field at all.
        const double frameMs = lines * 0.064;
        if (lines == 1)
            EXPECT_EQ(dma.Passes(), 0u);
        else
            EXPECT_GE(static_cast<double>(dma.Passes()), std::floor(500 / (19.5 + frameMs)) - 1)
                << lines;
        EXPECT_EQ(dma.Error(), "") << lines;
    }
}

// At a clock faster than the host can make samples, or after a long pause, one update
// asks the source for a bounded number of samples and stores the rest flat.
TEST_F(CardDmaTest, OneUpdateAsksTheSourceForABoundedNumberOfSamples) {
    card.MmioWrite32(bt::PLL_F_LO, 0xFF);
    card.MmioWrite32(bt::PLL_F_HI, 0xFF);
    card.MmioWrite32(bt::PLL_XCI, 0x40 | 63);  // about 458 MHz
    SetFrameLines(card, 3);
    Start(program);
    At(2000);  // two seconds at once
    dma.AdvanceToNow();
    EXPECT_LE(source.next, uint64_t{1} << 24);
    EXPECT_GT(dma.Passes(), 100u);  // the program itself ran on through all of it
    EXPECT_EQ(dma.Error(), "");
    // The next update goes on from there with the source again.
    const uint64_t before = source.next;
    At(2001);
    dma.AdvanceToNow();
    EXPECT_GT(source.next, before);
}
