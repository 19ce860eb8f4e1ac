// The card's sample generation against real time: one pass of 690,176 samples is
// 19.5 ms of signal at the nominal clock; the ratio real time / generation time must
// be 10 or more, so that the card costs at most a tenth of a core. A played station
// is measured against the moving scene of the same run (vs_moving_scene: above 1 is
// cheaper); its decoding, on a thread of its own, is measured apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "machine/aerial.h"
#include "machine/station_video.h"

namespace {

constexpr size_t kPass = 674 * 1024;
constexpr double kPeriodNs = 1e9 / machine::raw::kNominalHz;
// The built-in stations, tuned as the program tunes them (carrier less 58.75 kHz).
constexpr int64_t kTestCardHz = 55191250, kMovingSceneHz = 210191250, kPlayedHz = 623191250;

double movingSceneSecondsPerPass = 0;

void Generate(benchmark::State& state, std::optional<int64_t> tuned) {
    machine::Aerial aerial;
    aerial.Tune(tuned);
    machine::StationPlayer* player = nullptr;
    if (tuned)
        if (const machine::Station* s = aerial.Receive(tuned).station)
            player = aerial.Player(static_cast<size_t>(s - aerial.Stations().data()));
    // A played station starts with its decoder as far ahead as it goes.
    for (int i = 0; player && i < 10000 && player->Queued() < player->kSlots; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<uint8_t> pass(kPass);
    double t = 1e10;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // As the DMA program asks: 1,024 samples a write.
        for (size_t k = 0; k < kPass; k += 1024) {
            aerial.Fill(t, kPeriodNs, pass.data() + k, 1024);
            t += 1024 * kPeriodNs;
        }
        t += (1400000 - kPass) * kPeriodNs;  // on to the next frame's pass
        benchmark::DoNotOptimize(pass.data());
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double perPass = elapsed / static_cast<double>(state.iterations());
    if (tuned == kMovingSceneHz) movingSceneSecondsPerPass = perPass;
    double seconds = static_cast<double>(kPass) * kPeriodNs * 1e-9;
    state.counters["real_time_ratio"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (player) {
        if (movingSceneSecondsPerPass > 0)
            state.counters["vs_moving_scene"] = movingSceneSecondsPerPass / perPass;
        // Frames that had to repeat a picture: here the card runs far faster than
        // real time, so the decoder cannot keep up by design.
        state.counters["repeated_frames"] = static_cast<double>(player->Late());
    }
}

// The decoder's side of a played station: one picture read, decoded and converted
// to the station's grey picture, against the 40 ms it is on the air.
void Decode(benchmark::State& state, const char* graph) {
    machine::StationReader reader;
    std::string error;
    if (!reader.Open(machine::PictureSource::Lavfi, graph, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    machine::GreyPicture picture;
    for (auto _ : state) {
        if (!reader.Next(picture, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["real_time_ratio"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / reader.FrameRate(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(Generate, test_card, int64_t{kTestCardHz})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generate, moving_scene, int64_t{kMovingSceneHz})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generate, lavfi_testsrc2, int64_t{kPlayedHz})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generate, snow, std::optional<int64_t>{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, testsrc2_320x240, "testsrc2=size=320x240:rate=25")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, testsrc2_720x576, "testsrc2=size=720x576:rate=25")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
