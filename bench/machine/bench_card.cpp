// The card's sample generation against real time: one pass of 690,176 samples is
// 19.5 ms of signal at the nominal clock; the ratio real time / generation time must
// be 10 or more, so that the card costs at most a tenth of a core.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/aerial.h"

namespace {

constexpr size_t kPass = 674 * 1024;
constexpr double kPeriodNs = 1e9 / machine::raw::kNominalHz;

void Generate(benchmark::State& state, std::optional<int64_t> tuned) {
    machine::Aerial aerial;
    aerial.Tune(tuned);
    std::vector<uint8_t> pass(kPass);
    double t = 1e10;
    for (auto _ : state) {
        // As the DMA program asks: 1,024 samples a write.
        for (size_t k = 0; k < kPass; k += 1024) {
            aerial.Fill(t, kPeriodNs, pass.data() + k, 1024);
            t += 1024 * kPeriodNs;
        }
        t += (1400000 - kPass) * kPeriodNs;  // on to the next frame's pass
        benchmark::DoNotOptimize(pass.data());
    }
    double seconds = static_cast<double>(kPass) * kPeriodNs * 1e-9;
    state.counters["real_time_ratio"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(Generate, test_card, int64_t{55191250})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generate, moving_scene, int64_t{210191250})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generate, snow, std::optional<int64_t>{})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
