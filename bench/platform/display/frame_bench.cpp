// The capture thread's drawing of one frame (GetDC, the picture through
// SetDIBitsToDevice, the on-screen display's text and shapes, ReleaseDC) on a visible
// window of the headless desktop: heap allocations and time per frame, and the same
// for the DC round trip alone. The floor is a plain copy of the picture's pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/frame_sequence.h"

namespace {

double FloorSeconds() {
    std::vector<uint32_t> a(360 * 288, 0x808080), b(360 * 288);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        a[static_cast<size_t>(i)] ^= 1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 2000;
}

template <class Step>
void Measure(benchmark::State& state, Step step) {
    pelmo::display::ScopedHeadlessDisplay screen;
    frametest::Panel panel;
    for (int i = 0; i < 20; ++i) step(panel, i);  // warm-up: fonts, glyphs, caches
    long allocs = 0;
    int n = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        alloc_counter::Scope count;
        step(panel, n++);
        allocs += count.Count();
    }
    double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                  static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["us_per_frame"] = each * 1e6;
    state.counters["times_floor"] = each / FloorSeconds();
    state.counters["malloc_counted"] = alloc_counter::CountsMalloc() ? 1 : 0;
}

void BM_FrameDraw(benchmark::State& state) {
    Measure(state, [](frametest::Panel& p, int n) { p.Draw(n); });
}
BENCHMARK(BM_FrameDraw)->Unit(benchmark::kMicrosecond);

void BM_GetDCReleaseDC(benchmark::State& state) {
    Measure(state, [](frametest::Panel& p, int) {
        HDC dc = GetDC(p.window);
        benchmark::DoNotOptimize(dc);
        ReleaseDC(p.window, dc);
    });
}
BENCHMARK(BM_GetDCReleaseDC)->Unit(benchmark::kMicrosecond);

void BM_DrawTextShort(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    frametest::Panel panel;
    HDC dc = GetDC(panel.window);
    SelectObject(dc, panel.font);
    SetBkMode(dc, TRANSPARENT);
    RECT r{10, 10, 200, 30};
    DrawTextA(dc, "25 fps  591.25 MHz", -1, &r, DT_LEFT | DT_SINGLELINE);
    long allocs = 0;
    for (auto _ : state) {
        alloc_counter::Scope count;
        DrawTextA(dc, "25 fps  591.25 MHz", -1, &r, DT_LEFT | DT_SINGLELINE);
        allocs += count.Count();
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(allocs) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    ReleaseDC(panel.window, dc);
}
BENCHMARK(BM_DrawTextShort)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
