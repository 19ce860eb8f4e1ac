// The per-frame drawing path: one 360 x 288 8-bit palettised frame copied into the
// control panel's window surface with SetDIBitsToDevice through a window DC, alone and
// with the on-screen display's status text over it. The floor is a plain memcpy of the same number of
// 32-bit pixels, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"

namespace {

using pelmo::gdi::Region;
using pelmo::gdi::Surface;

constexpr int kW = 360, kH = 288;

struct Frame {
    Frame() : bytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + kW * kH) {
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = kW;
        h->biHeight = kH;  // bottom-up, as the frame buffer is
        h->biPlanes = 1;
        h->biBitCount = 8;
        auto* pal = reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        for (int i = 0; i < kW * kH; ++i) pixels()[i] = static_cast<BYTE>(i * 7);
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    BYTE* pixels() { return bytes.data() + sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD); }
    std::vector<BYTE> bytes;
};

// The control panel's client area (430 x 313) inside a framed window surface.
struct Window {
    Window() : surface(std::make_shared<Surface>(436, 319)) {
        dc = PelmoCreateSurfaceDC(surface, POINT{3, 3}, Region(RECT{0, 0, 430, 313}));
    }
    ~Window() { DeleteDC(dc); }
    std::shared_ptr<Surface> surface;
    HDC dc;
};

void BM_SetDIBitsToDevice360x288(benchmark::State& state) {
    Frame frame;
    Window w;
    for (auto _ : state) {
        int n = SetDIBitsToDevice(w.dc, 5, 5, kW, kH, 0, 0, 0, kH, frame.pixels(), frame.info(),
                                  DIB_RGB_COLORS);
        benchmark::DoNotOptimize(n);
        RECT dirty;
        w.surface->TakeDirty(&dirty);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDIBitsToDevice360x288)->Unit(benchmark::kMicrosecond);

void BM_SetDIBitsToDeviceThroughWindowDC(benchmark::State& state) {
    // As the capture thread does it each frame: fetch a DC, copy the frame, release it.
    Frame frame;
    Window w;
    Region visible(RECT{0, 0, 430, 313});
    for (auto _ : state) {
        HDC dc = PelmoCreateSurfaceDC(w.surface, POINT{3, 3}, visible);
        benchmark::DoNotOptimize(SetDIBitsToDevice(dc, 5, 5, kW, kH, 0, 0, 0, kH, frame.pixels(),
                                                   frame.info(), DIB_RGB_COLORS));
        DeleteDC(dc);
    }
}
BENCHMARK(BM_SetDIBitsToDeviceThroughWindowDC)->Unit(benchmark::kMicrosecond);

void BM_FrameWithStatusText(benchmark::State& state) {
    // The frame plus the on-screen display's three lines of status text.
    Frame frame;
    Window w;
    HFONT font = CreateFont(-11, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Terminal");
    for (auto _ : state) {
        SetDIBitsToDevice(w.dc, 5, 5, kW, kH, 0, 0, 0, kH, frame.pixels(), frame.info(),
                          DIB_RGB_COLORS);
        HGDIOBJ old = SelectObject(w.dc, font);
        SetBkColor(w.dc, RGB(0, 0, 0));
        SetTextColor(w.dc, RGB(0, 255, 0));
        RECT r{10, 10, 360, 288};
        DrawText(w.dc,
                 "PelmoTV CCD+VCR (Build 1762, Oct 24 1999)\n25 Fps / 175 Mhz (ARD)\nrec.avi / DF: "
                 "1,234,567,890",
                 -1, &r, 0);
        SelectObject(w.dc, old);
    }
    DeleteObject(font);
}
BENCHMARK(BM_FrameWithStatusText)->Unit(benchmark::kMicrosecond);

void BM_FloorMemcpy360x288x4(benchmark::State& state) {
    std::vector<uint32_t> src(kW * kH, 0x123456), dst(kW * kH);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorMemcpy360x288x4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
