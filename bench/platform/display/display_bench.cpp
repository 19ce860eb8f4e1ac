// One 360 x 288 picture drawn with SetDIBitsToDevice into a window and presented:
// on the headless desktop (composited into the screen) and, when a display exists, on
// SDL (copied to the SDL window), with the CPU share at 60 presentations a second.
// The floor is a plain copy of the same 32-bit pixels in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/window_api.h"
#include "tests/support/frame_sequence.h"

namespace {

using frametest::GreyInfo;
GreyInfo MakeInfo() { return frametest::MakeGreyInfo(); }

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

HWND MakePanel() {
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "BenchPanel";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    HWND w = CreateWindowExA(WS_EX_DLGMODALFRAME, "BenchPanel", "", WS_POPUP | WS_VISIBLE, 40, 40,
                             436, 319, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    return w;
}

void DrawFrame(HWND w, const GreyInfo& info, std::vector<BYTE>& bits, int n) {
    bits[static_cast<size_t>(n % bits.size())] ^= 1;  // a changing picture
    HDC dc = GetDC(w);
    SetDIBitsToDevice(dc, 5, 5, 360, 288, 0, 0, 0, 288, bits.data(),
                      reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ReleaseDC(w, dc);
}

void BM_Floor_CopyPicturePixels(benchmark::State& state) {
    std::vector<uint32_t> a(360 * 288, 0x808080), b(360 * 288);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        a[0] ^= 1;
    }
}
BENCHMARK(BM_Floor_CopyPicturePixels)->Unit(benchmark::kMicrosecond);

void BM_SetDIBitsToDevicePresentedHeadless(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    HWND w = MakePanel();
    GreyInfo info = MakeInfo();
    std::vector<BYTE> bits(360 * 288, 128);
    screen.desktop().Present();
    int n = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        DrawFrame(w, info, bits, n++);
        screen.desktop().Present();
    }
    double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                  std::max<int64_t>(1, state.iterations());
    // The floor of the same run: copying the picture's 32-bit pixels once.
    std::vector<uint32_t> a(360 * 288, 0x808080), b(360 * 288);
    auto f0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        a[static_cast<size_t>(i)] ^= 1;
    }
    double floor =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count() / 2000;
    state.counters["times_floor"] = each / floor;
    DestroyWindow(w);
}
BENCHMARK(BM_SetDIBitsToDevicePresentedHeadless)->Unit(benchmark::kMicrosecond);

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Presentations through SDL, timed one by one; and the CPU share of 60 a second.
void BM_SetDIBitsToDevicePresentedSdl(benchmark::State& state) {
    if (pelmo::display::ChooseDisplayKind() != pelmo::display::DisplayKind::Sdl) {
        state.SkipWithError("no display (set DISPLAY, e.g. under Xvfb)");
        return;
    }
    auto* display = pelmo::display::StartDisplay({pelmo::display::DisplayKind::Sdl, 1});
    if (!display) {
        state.SkipWithError("SDL could not open the display");
        return;
    }
    HWND w = MakePanel();
    GreyInfo info = MakeInfo();
    std::vector<BYTE> bits(360 * 288, 128);
    display->Present();
    int n = 0;
    for (auto _ : state) {
        DrawFrame(w, info, bits, n++);
        display->Present();
    }
    // 60 presentations a second for two seconds, paced by the clock.
    double cpu0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 120; ++i) {
        DrawFrame(w, info, bits, n++);
        display->Present();
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667 * (i + 1)));
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["cpu_percent_at_60fps"] = 100.0 * (CpuSeconds() - cpu0) / wall;
    DestroyWindow(w);
    pelmo::display::StopDisplay();
}
BENCHMARK(BM_SetDIBitsToDevicePresentedSdl)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
