// The engine on the virtual PC: its set-up and tear-down as register traffic, the
// adjustments, channel selection, the channel file, and the capture step.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>

#include "engine/dma_program.h"
#include "engine/frame_decoder.h"
#include "engine/osd.h"
#include "engine/recording_timer.h"
#include "machine/capture_card.h"
#include "platform/kernel/time_source.h"
#include "platform/vfw/vfw.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Construction and destruction write exactly what the listed chip operations write
// when called through hw/ on an identical fresh card.
TEST_F(EngineTest, SetUpAndTearDownProgramTheChipInTheirOrder) {
    MakeChip();
    DmaBuffer sample{0, 0, DMA_FRAME_BUFFER_SIZE}, risc{0, 0, DMA_PROGRAM_BUFFER_SIZE};
    Record();
    chip->AllocateDmaBuffer(sample);
    chip->AllocateDmaBuffer(risc);
    chip->SetCrystal(2);
    chip->SetPllFrequency(35438450);
    chip->SetTimingClock(1);
    chip->SetInputMux(2);
    chip->SetVideoFormat(3);
    chip->SetYcInput(0);
    chip->SetFieldAlign(1);
    chip->SetDecimation(0);
    chip->SetSourceWindow(190, 914, 2, 622);
    chip->SetOutputSize(768, 576);
    chip->SetTotalLines(625);
    chip->SetColorFormat(14);
    chip->SetTestControl(239);
    chip->SetExtendedFrame(1);
    chip->SetCapture(0);
    ASSERT_TRUE(WriteDmaProgram(risc, sample));
    chip->SetProgramAddress(risc.physical);
    chip->SetRiscEnable(1);
    chip->SetFifoEnable(1);
    chip->SetCapture(1);
    const std::vector<Write> setUp = Recorded();
    Record();
    chip->SetTestControl(1);
    chip->SetTotalLines(1);
    chip->SetCapture(0);
    chip->SetFifoEnable(0);
    chip->SetRiscEnable(0);
    chip->FreeDmaBuffer(risc);
    chip->FreeDmaBuffer(sample);
    const std::vector<Write> tearDown = Recorded();

    InstallMachine(machine::DefaultMachineConfig());
    MakeChip();
    Record();
    MakeEngine();
    EXPECT_EQ(Recorded(), setUp);
    EXPECT_EQ(engine->GetHAdjust(), 35438456);
    EXPECT_EQ(engine->GetVAdjust(), 625);
    EXPECT_TRUE(boxes.empty());
    Record();
    engine.reset();
    EXPECT_EQ(Recorded(), tearDown);
}

TEST_F(EngineTest, FrameBufferIsAGreyBottomUpBitmap) {
    MakeEngine();
    const BYTE* block = engine->GetFrameBuffer();
    BITMAPINFOHEADER h;
    std::memcpy(&h, block, sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 360);
    EXPECT_EQ(h.biHeight, 288);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h.biSizeImage, 103680u);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 0u);
    for (int i = 0; i < 256; ++i) {
        const BYTE* q = block + 40 + 4 * i;
        ASSERT_TRUE(q[0] == i && q[1] == i && q[2] == i && q[3] == 0) << i;
    }
    // Its size follows from the header.
    DWORD stride = ((h.biWidth * h.biBitCount + 31) & ~31) / 8;
    EXPECT_EQ(h.biHeight * stride + 1064, kFrameBufferBytes);
}

TEST_F(EngineTest, AdjustmentsRoundTripThroughTheChip) {
    MakeEngine();
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;  // 0: the chip's read-back afterwards
    } cases[] = {
        {"StepHAdjust(1)", [&] { return engine->StepHAdjust(1); }, 35438493},
        {"StepHAdjust(-1)", [&] { return engine->StepHAdjust(-1); }, 35438456},
        {"StepHAdjust(-1)", [&] { return engine->StepHAdjust(-1); }, 35438420},
        {"SetHAdjust(35438456)", [&] { return engine->SetHAdjust(35438456); }, 35438456},
        {"SetHAdjust(35500000)", [&] { return engine->SetHAdjust(35500000); }, 0},
        {"StepHAdjust(0)", [&] { return engine->StepHAdjust(0); }, 0},
        {"StepVAdjust(1)", [&] { return engine->StepVAdjust(1); }, 626},
        {"StepVAdjust(-1)", [&] { return engine->StepVAdjust(-1); }, 625},
        {"SetVAdjust(600)", [&] { return engine->SetVAdjust(600); }, 600},
    };
    for (const Case& c : cases) {
        int got = c.call();
        bool vertical = std::string(c.what).find('V') != std::string::npos;
        int readBack = vertical ? chip->GetTotalLines() : chip->GetPllFrequency();
        EXPECT_EQ(got, c.expected ? c.expected : readBack) << c.what;
        EXPECT_EQ(got, readBack) << c.what;
        EXPECT_EQ(vertical ? engine->GetVAdjust() : engine->GetHAdjust(), got) << c.what;
    }
}

TEST_F(EngineTest, SelectChannelTunesOnlyWithinTheList) {
    MakeEngine();
    chip->SetFrequency(210250000);
    EXPECT_FALSE(engine->SelectChannel(0));  // empty list
    EXPECT_EQ(chip->GetFrequency(), 210250000);
    engine->SetChannel(175, "Bars");
    engine->SetChannel(55, "Eins");
    int count = engine->GetCount();
    ASSERT_EQ(count, 2);
    EXPECT_FALSE(engine->SelectChannel(count));
    EXPECT_FALSE(engine->SelectChannel(-1));
    EXPECT_EQ(chip->GetFrequency(), 210250000);
    EXPECT_TRUE(engine->SelectChannel(count - 1));
    EXPECT_EQ(chip->GetFrequency(), engine->GetFrequency(count - 1) * 1000000);
}

TEST_F(EngineTest, DestructionRewritesTheChannelFileEvenUnchanged) {
    {
        PelmoChannelList list;
        list.SetChannel(175, "Bars");
        ASSERT_TRUE(list.SaveTo(PelmoChannelList::GetChannelFilePath()));
    }
    const std::string path = dir + "/PelmoCCD.cnl";
    MakeEngine();
    EXPECT_EQ(engine->GetCount(), 1);  // loaded
    struct utimbuf old {
        946684800, 946684800
    };
    ASSERT_EQ(utime(path.c_str(), &old), 0);
    engine.reset();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 946684800);
    PelmoChannelList again;
    EXPECT_EQ(again.LoadFrom(path.c_str()), PelmoChannelList::loadComplete);
    EXPECT_EQ(again.GetCount(), 1);
}

// A tuned test card, decoded by the capture step into the frame buffer, is what the
// plain decoder gives for the same pass.
TEST_F(EngineTest, CaptureStepDecodesTheTunedPassBitExactly) {
    MakeEngine();
    chip->SetFrequency(55250000);
    ASSERT_TRUE(RunFrames(4));
    // From now on only the capture step's own polls move the card on, so the pass
    // stays as the step left it.
    pelmo::platform::VirtualPc().CardClock()->Stop();
    ASSERT_TRUE(RunFrames(1));
    std::vector<BYTE> expected(kPictureBytes);
    DecodePicturePlain(engine->GetSamples(), TestInversion(engine->GetSamples()), expected.data());
    const BYTE* pixels = engine->GetFrameBuffer() + kFrameFormatBytes;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels));
    auto [lo, hi] = std::minmax_element(pixels, pixels + kPictureBytes);
    EXPECT_GT(*hi - *lo, 150);  // a picture, not a flat field
}

// The card's counter and field bit as the test says, and the samples as it writes
// them: the DMA stays off.
class SteppedEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeEngine();
        chip->SetCapture(FALSE);
        chip->SetRiscEnable(FALSE);
        pelmo::platform::VirtualPc().CardClock()->Stop();
        Card().SetReadHandler(machine::bt::FCAP, [this](machine::CaptureCard&, uint32_t) {
            return static_cast<uint32_t>(fieldCount);
        });
        Card().SetReadHandler(machine::bt::DSTATUS, [this](machine::CaptureCard&, uint32_t) {
            return evenField ? 0x20u : 0u;
        });
        samples = const_cast<BYTE*>(engine->GetSamples());
        std::memset(samples, 0, DMA_FRAME_BUFFER_SIZE);
    }
    void TearDown() override {
        time.reset();
        EngineTest::TearDown();
    }
    std::atomic<int> fieldCount{0};
    std::atomic<bool> evenField{false};
    BYTE* samples = nullptr;
    std::unique_ptr<PelmoScopedTimeSource> time;
};

TEST_F(SteppedEngineTest, WithoutANewEvenFieldAStepOnlySleeps) {
    PelmoSimulatedTime clock;
    time = std::make_unique<PelmoScopedTimeSource>(&clock);
    struct Case {
        bool even;
        int count;
        bool processed;
    } cases[] = {
        {false, 7, false},  // field bit 0, whatever the counter says
        {true, 0, false},   // counter unchanged since the start (0)
        {true, 7, true},    //
        {true, 7, false},   // unchanged
        {false, 8, false},  //
        {true, 9, true},    // the next frame: its even field is two fields on
        {true, 13, true},   // one frame missed
    };
    long processed = 0;
    for (const Case& c : cases) {
        evenField = c.even;
        fieldCount = c.count;
        Record();
        DWORD before = clock.Tick();
        engine->CaptureStep();
        EXPECT_EQ(clock.Tick() - before, 2u);
        processed += c.processed;
        EXPECT_EQ(engine->GetCaptureStats().processed, processed) << c.even << " " << c.count;
        if (!c.processed) {
            EXPECT_TRUE(Recorded().empty()) << c.even << " " << c.count;
        }
    }
    EXPECT_EQ(engine->GetCaptureStats().skipped, 1);
}

// Without a window (or a DC) nothing is drawn, but a writing recorder still gets the
// bare frame: ten frames 50 ms apart, ten frames in the file.
INT_PTR FullFrames(HWND, UINT, AVICOMPRESSOPTIONS* options, void*) {
    std::memset(options, 0, sizeof *options);
    options->fccType = streamtypeVIDEO;
    options->dwFlags = AVICOMPRESSF_VALID;
    return TRUE;
}

TEST_F(SteppedEngineTest, WithoutADeviceContextTheFrameIsStillRecorded) {
    PelmoSimulatedTime clock;
    time = std::make_unique<PelmoScopedTimeSource>(&clock);
    PelmoSetAviSaveOptionsHook(FullFrames, nullptr);
    const std::string path = dir + "/nowindow.avi";
    {
        CSingleLock lock(engine->GetMutex(), TRUE);
        ASSERT_TRUE(engine->Open(
            path.c_str(), reinterpret_cast<const BITMAPINFOHEADER*>(engine->GetFrameBuffer()),
            nullptr));
    }
    engine->SetWriting(TRUE);
    evenField = true;
    fieldCount = 2;
    engine->CaptureStep();  // the recorder's first call only takes its time
    for (int i = 0; i < 10; ++i) {
        clock.Advance(48);
        fieldCount = fieldCount + 2;
        engine->CaptureStep();
    }
    engine->Close();
    PelmoSetAviSaveOptionsHook(nullptr, nullptr);
    EXPECT_EQ(engine->GetCaptureStats().processed, 11);
    EXPECT_EQ(engine->GetCaptureStats().recordFailures, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GE(st.st_size, 10 * 103680);
    EXPECT_LT(st.st_size, 11 * 103680 + 64 * 1024);
}

// The centering's reach through the chip: the edge at window index i pulls the PLL to
// the read-back of hAdjust + correction, and the dead band writes nothing.
TEST_F(SteppedEngineTest, CenteringMovesThePllAroundHAdjust) {
    const int hAdjust = engine->GetHAdjust();
    struct Case {
        int edge;  // 256: no edge at all
        int correction;
    } cases[] = {{256, -40}, {29, 0}, {32, 0}, {35, 0},  {28, 20},
                 {36, -20},  {7, 40}, {8, 60}, {57, -40}};
    evenField = true;
    for (const Case& c : cases) {
        std::memset(samples + kCenterWindowStart, 0, 300);
        if (c.edge < 256) std::memset(samples + kCenterWindowStart + c.edge, 50, 4);
        chip->SetPllFrequency(hAdjust);
        Record();
        fieldCount = (fieldCount + 1) & 0xFF;
        engine->CaptureStep();
        int got = chip->GetPllFrequency();
        bool wrotePll = false;
        for (const Write& w : Recorded()) wrotePll |= w.offset == machine::bt::PLL_F_LO;
        chip->SetPllFrequency(hAdjust + c.correction);
        EXPECT_EQ(got, chip->GetPllFrequency()) << "edge " << c.edge;
        EXPECT_EQ(wrotePll, c.correction != 0) << "edge " << c.edge;
        EXPECT_EQ(engine->GetCaptureStats().lastEdge, c.edge);
    }
    EXPECT_EQ(engine->GetHAdjust(), hAdjust);  // the user's setting never moves
}

}  // namespace

namespace {

// A station whose line rate is 0.3 ppm off drifts 0.43 samples a frame against the
// card; the engine's loop must hold its sync edge in the dead band as well as the
// non-accumulating ladder allows (1 - drift / 1.46 samples of one PLL step), over 30 s
// of live picture, and never beyond the first band.
TEST_F(EngineTest, ADriftingStationStaysCentred) {
    InstallMachine(
        WithStations({{"Drift", 55250000, machine::PictureSource::TestCard, 1.0, 0.3, "", 0}}));
    MakeEngine();
    chip->SetFrequency(55250000);
    ASSERT_TRUE(RunFrames(5));  // the lock
    const PelmoCaptureStats start = engine->GetCaptureStats();
    int worst = 0;
    long frames = 0;
    // 30 s of pictures, however long a loaded machine takes to deliver them.
    for (DWORD t0 = GetTickCount(); frames < 750 && GetTickCount() - t0 < 120000;) {
        long before = engine->GetCaptureStats().processed;
        engine->CaptureStep();
        PelmoCaptureStats now = engine->GetCaptureStats();
        if (now.processed == before) continue;
        ++frames;
        worst = std::max(worst, std::abs(now.lastEdge - kEdgeLockIndex));
    }
    const PelmoCaptureStats end = engine->GetCaptureStats();
    const double share = static_cast<double>(end.deadBand - start.deadBand) / frames;
    const double stepDrift = 625 * 2268 * (28636360.0 / 65536 / 12) / 35438456;
    const double bound = 1 - 625 * 2268 * 0.3e-6 / stepDrift;
    std::printf(
        "%ld frames, edge in the dead band on %.1f %% (bound %.1f %%), worst |d| %d, "
        "%ld skipped\n",
        frames, 100 * share, 100 * bound, worst, end.skipped - start.skipped);
    EXPECT_GE(frames, 600);
    EXPECT_GE(share, bound - 0.04);
    EXPECT_LE(worst, 5);
}

}  // namespace
