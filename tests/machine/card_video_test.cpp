// The whole video road on the virtual card: the system's chip set-up, tuner and DMA
// program, the card's timing, aerial and DMA, and the system's decoder on the pass.
#include "machine/card_video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "engine/dma_program.h"
#include "engine/frame_decoder.h"
#include "hw/chip_capture.h"
#include "hw/chip_decoder.h"
#include "hw/chip_i2c.h"
#include "hw/chip_signal.h"
#include "machine/machine.h"
#include "platform/vmm/virtual_pc.h"
#include "tests/support/mapped_card.h"

namespace {

class CardVideoTest : public ::testing::Test {
protected:
    virtual std::vector<machine::Station> Stations() { return machine::DefaultStations(); }

    void SetUp() override {
        mapped = std::make_unique<MappedCard>();
        machine::Machine& pc = mapped->Pc();
        card = &mapped->Card();
        video = std::make_unique<machine::CardVideo>(*card, pc.Memory(), Stations(), true,
                                                     [this] { return now; });
        auto& memory = pc.Memory();
        uint32_t framePage = *memory.AllocatePages(169, 0, 0x100, memory.Pages() - 1, false);
        uint32_t programPage = *memory.AllocatePages(2, 0, 0x100, memory.Pages() - 1, false);
        frame = {memory.LinearOf(framePage * 4096), framePage * 4096, DMA_FRAME_BUFFER_SIZE};
        program = {memory.LinearOf(programPage * 4096), programPage * 4096,
                   DMA_PROGRAM_BUFFER_SIZE};

        // The engine's set-up, in its order, as far as the timing and the DMA go.
        decoder.SetCrystal(2);
        decoder.SetPllFrequency(35438450);
        decoder.SetTimingClock(1);
        decoder.SetInputMux(2);
        decoder.SetVideoFormat(3);
        capture.SetFieldAlign(TRUE);
        capture.SetDecimation(0);
        decoder.SetTotalLines(625);
        format.SetColorFormat(14);
        decoder.SetTestControl(239);
        vbi.SetExtendedFrame(TRUE);
        capture.SetCapture(FALSE);
        ASSERT_TRUE(WriteDmaProgram(program, frame));
        risc.SetProgramAddress(program.physical);
        capture.SetRiscEnable(TRUE);
        capture.SetFifoEnable(TRUE);
        capture.SetCapture(TRUE);
    }
    void TearDown() override {
        mapped.reset();
        video.reset();
        pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
    }

    // Lets simulated time run, polling as the capture loop does, until a pass
    // has been completed after the present moment; returns the pass.
    const BYTE* NextPass() {
        uint64_t passes = video->Dma().Passes();
        for (int i = 0; i < 100 && video->Dma().Passes() < passes + 2; ++i) {
            now += 2000000;  // 2 ms
            capture.GetFieldCount();
        }
        return reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(frame.linear));
    }
    // The capture loop for n passes: poll every 2 ms, centre once per new pass around
    // hAdjust. Returns the edge index of every pass.
    std::vector<int> RunCaptureLoop(int n, int hAdjust) {
        std::vector<int> edges;
        int last = capture.GetFieldCount();
        for (int polls = 0; static_cast<int>(edges.size()) < n && polls < n * 40; ++polls) {
            now += 2000000;
            int count = capture.GetFieldCount();
            if (capture.IsEvenField() && count != last) {
                const BYTE* pass =
                    reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(frame.linear));
                int edge = FindCenteringEdge(pass);
                int centered = hAdjust + CenteringCorrection(edge);
                if (decoder.GetPllFrequency() != centered) decoder.SetPllFrequency(centered);
                edges.push_back(edge);
                last = count;
            }
        }
        return edges;
    }
    void Tune(int hz) {
        ASSERT_TRUE(tuner.SetFrequency(hz));
        now += 1000000;
        capture.GetFieldCount();  // the card notices the new tuning at its next poll
    }

    uint64_t now = 10000000000ull;
    std::unique_ptr<MappedCard> mapped;
    machine::CaptureCard* card = nullptr;
    std::unique_ptr<machine::CardVideo> video;
    DmaBuffer frame{}, program{};
    PelmoVideoDecoder decoder;
    PelmoColorFormat format;
    PelmoCaptureControl capture;
    PelmoRiscControl risc;
    PelmoVbiControl vbi;
    PelmoTuner tuner;
};

TEST_F(CardVideoTest, TunedStationIsLockedSteadyAndDecodesBlackToWhite) {
    tuner.ResetBus();
    Tune(55250000);  // the test card
    EXPECT_TRUE(PelmoEvaluateSignal(decoder, capture, vbi, TRUE));
    EXPECT_TRUE(video->Dma().Error().empty()) << video->Dma().Error();
    const BYTE* pass = NextPass();
    EXPECT_EQ(FindCenteringEdge(pass), kEdgeLockIndex);
    EXPECT_FALSE(TestInversion(pass));
    std::vector<BYTE> pixels(kPictureBytes);
    DecodePicturePlain(pass, FALSE, pixels.data());
    auto at = [&](int x, int row) {
        return pixels[(kPictureHeight - 1 - row) * kPictureWidth + x];
    };
    // The black and the white patch of the test card (rows 10 % .. 22 %).
    for (int row : {35, 45, 55})
        for (int x : {40, 100, 180}) {
            EXPECT_LE(at(x, row), 24) << x << "," << row;
            EXPECT_GE(at(x + 170, row), 230) << x + 170 << "," << row;
        }
    // Against the source, after the best affine fit of the luminance, right of the
    // sync and porch columns: pixel x is centred on active sample 5 x - 76.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    std::vector<std::pair<double, double>> points;
    for (int row = 0; row < kPictureHeight; ++row)
        for (int x = 16; x < kPictureWidth; ++x) {
            double a = 5.0 * x - 76.0;
            double source = machine::Aerial::SourceLuminance(
                machine::PictureSource::TestCard, (a + 0.5) / machine::raw::kActiveSamples,
                (row + 0.5) / machine::raw::kPictureLines);
            double decoded = at(x, row);
            points.push_back({source, decoded});
            sx += source, sy += decoded, sxx += source * source, sxy += source * decoded, n += 1;
        }
    double gain = (n * sxy - sx * sy) / (n * sxx - sx * sx), offset = (sy - gain * sx) / n;
    double squared = 0;
    for (auto [source, decoded] : points)
        squared += std::pow(decoded - (gain * source + offset), 2);
    double psnr = 10 * std::log10(255.0 * 255.0 / (squared / n));
    std::printf("test card: PSNR %.1f dB (fit %.1f x + %.1f)\n", psnr, gain, offset);
    EXPECT_GE(psnr, 30.0);

    // Steady: the next pass is the same picture, up to the noise.
    std::vector<BYTE> again(kPictureBytes);
    DecodePicturePlain(NextPass(), FALSE, again.data());
    EXPECT_EQ(FindCenteringEdge(pass), kEdgeLockIndex);
    double difference = 0;
    for (size_t i = 0; i < again.size(); ++i)
        difference += std::abs(int(again[i]) - int(pixels[i]));
    EXPECT_LT(difference / again.size(), 3.0);
}

TEST_F(CardVideoTest, NothingTunedIsSnowWithoutSignal) {
    tuner.ResetBus();
    Tune(300000000);
    EXPECT_FALSE(PelmoEvaluateSignal(decoder, capture, vbi, FALSE));
    EXPECT_EQ(decoder.IsVideoPresent(), 0);
    const BYTE* pass = NextPass();
    // Snow: no steady sync, a wide spread of levels.
    std::vector<BYTE> pixels(kPictureBytes);
    DecodePicture(pass, FALSE, pixels.data());
    int low = 255, high = 0;
    for (BYTE p : pixels) {
        low = std::min<int>(low, p);
        high = std::max<int>(high, p);
    }
    EXPECT_GT(high - low, 40);
    EXPECT_NE(FindCenteringEdge(pass), kEdgeLockIndex);
}

TEST_F(CardVideoTest, EveryDefaultStationIsFoundAndNeverInverted) {
    tuner.ResetBus();
    for (const machine::Station& s : video->Air().Stations()) {
        Tune(static_cast<int>(s.carrierHz));
        EXPECT_TRUE(PelmoEvaluateSignal(decoder, capture, vbi, TRUE)) << s.name;
        const BYTE* pass = NextPass();
        EXPECT_FALSE(TestInversion(pass)) << s.name;
        EXPECT_EQ(FindCenteringEdge(pass), kEdgeLockIndex) << s.name;
        // A megahertz and a half away: nothing.
        Tune(static_cast<int>(s.carrierHz + 1500000));
        EXPECT_FALSE(PelmoEvaluateSignal(decoder, capture, vbi, FALSE)) << s.name;
    }
}

TEST_F(CardVideoTest, TwoStageScanFindsEachStationWithinAMegahertzAndNothingElse) {
    tuner.ResetBus();
    capture.SetCapture(FALSE);  // the status alone matters here: spare the DMA's work
    std::set<int> found, expected;
    for (int hz = 41000000; hz <= 879000000; hz += 1000000) {
        for (const machine::Station& s : video->Air().Stations())
            if (std::llabs(hz - s.carrierHz) <= 1000000) expected.insert(hz);
        ASSERT_TRUE(tuner.SetFrequency(hz));
        now += 100000000;  // 100 ms
        if (!PelmoEvaluateSignal(decoder, capture, vbi, FALSE)) continue;
        now += 250000000;  // 250 ms
        if (PelmoEvaluateSignal(decoder, capture, vbi, TRUE)) found.insert(hz);
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(expected.size(), 2 * video->Air().Stations().size());
}

// A station whose line rate is off drifts against the card's free-running timing:
// 625 x 2,268 x offset samples a frame, 0.43 at 0.3 ppm. The centering pulls it back
// only from outside the dead band, and each frame starts again from hAdjust, so the
// PLL must sit one step (36.4 Hz, 1.03 ppm, 1.46 samples a frame) off on a share of
// frames equal to drift / 1.46: that share of edges lies outside the dead band
// whatever the card does. The loop must reach that bound and never lose the station.
class DriftingStationTest : public CardVideoTest, public ::testing::WithParamInterface<double> {
protected:
    std::vector<machine::Station> Stations() override {
        return {{"Drift", 55250000, machine::PictureSource::TestCard, 1.0, GetParam(), "", 0}};
    }
};

TEST_P(DriftingStationTest, CenteringHoldsTheEdgeAsWellAsTheLadderAllows) {
    const double ppm = GetParam();
    tuner.ResetBus();
    Tune(55250000);
    int hAdjust = decoder.GetPllFrequency();
    std::vector<int> edges = RunCaptureLoop(500, hAdjust);
    ASSERT_EQ(edges.size(), 500u);
    int inDeadBand = 0, worst = 0;
    for (size_t i = 1; i < edges.size(); ++i) {  // the first pass predates the lock
        int d = edges[i] - kEdgeLockIndex;
        inDeadBand += d >= -3 && d <= 3;
        worst = std::max(worst, std::abs(d));
    }
    const double share = inDeadBand / 499.0;
    const double stepDrift = 625 * 2268 * (28636360.0 / 65536 / 12) / 35438456;  // samples a frame
    const double bound = 1 - 625 * 2268 * std::abs(ppm) * 1e-6 / stepDrift;
    RecordProperty("dead_band_percent", static_cast<int>(100 * share));
    std::printf(
        "%+.2f ppm: edge in the dead band on %d of 499 passes (%.1f %%, bound %.1f %%), worst |d| "
        "%d\n",
        ppm, inDeadBand, 100 * share, 100 * bound, worst);
    EXPECT_GE(share, std::min(0.95, bound - 0.04));
    EXPECT_LE(worst, 5);  // never beyond the first band of the ladder
}

INSTANTIATE_TEST_SUITE_P(LineRateOffsets, DriftingStationTest, ::testing::Values(0.3, -0.3, 0.04));

TEST_F(CardVideoTest, HAdjustFarOffSlidesAndVTotalRolls) {
    tuner.ResetBus();
    Tune(55250000);
    // Five PLL steps above the nominal: the ladder's 60 Hz cannot hold it.
    decoder.SetPllFrequency(35438456 + 5 * 37);
    int hAdjust = decoder.GetPllFrequency();
    std::vector<int> edges = RunCaptureLoop(30, hAdjust);
    std::set<int> seen(edges.begin() + 1, edges.end());
    EXPECT_GT(seen.size(), 10u);  // the edge wanders the whole window

    // Back to nominal, then one line more per frame: the picture moves down a line
    // every frame (the black patch's top edge in column 100).
    decoder.SetPllFrequency(35438450);
    hAdjust = decoder.GetPllFrequency();
    RunCaptureLoop(5, hAdjust);
    decoder.SetTotalLines(626);
    auto topOfBlack = [&]() {
        std::vector<BYTE> pixels(kPictureBytes);
        DecodePicturePlain(reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(frame.linear)),
                           FALSE, pixels.data());
        for (int row = 0; row < kPictureHeight; ++row)
            if (pixels[(kPictureHeight - 1 - row) * kPictureWidth + 100] <= 24) return row;
        return -1;
    };
    RunCaptureLoop(2, hAdjust);
    int first = topOfBlack();
    RunCaptureLoop(1, hAdjust);
    int second = topOfBlack();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
}

}  // namespace
