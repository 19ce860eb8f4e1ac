// pelmo-demo-display: the window system's smoke test. A caption-less pop-up with a
// modal frame shows text in the four faces, a shaded circle, and a 360 x 288 grey
// picture that a second thread draws 25 times a second; drag it by its surface.
//
//   pelmo-demo-display [--frames N] [--seconds S] [--at X Y] [--headless-screenshot FILE]
//                      [--dump-raw FILE]
//     --frames N      the picture thread stops after N frames (the picture stays still)
//     --seconds S     close by itself after S seconds
//     --at X Y        where the window opens (default 40 40)
//     --headless-screenshot FILE
//                     render on the headless desktop, wait for N frames (default 25),
//                     write the window's pixels as a PNG and exit
//     --dump-raw FILE the same for the pixels as they are: width and height as two
//                     32-bit words, then 0x00RRGGBB words row by row (for comparisons)
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/png_writer.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace {

constexpr int kClientW = 560;
constexpr int kClientH = 298;
constexpr RECT kPicture{5, 5, 365, 293};

std::atomic<int> g_framesDrawn{0};
std::atomic<bool> g_stop{false};
int g_frameLimit = -1;
HWND g_window = nullptr;

// One pixel of a circle outline in a shade between two colours, light from the top left.
COLORREF Shade(double phi, COLORREF tl, COLORREF br) {
    double t = -2.356 - phi;
    if (t < -3.1415)
        t += 6.293;
    else if (t > 3.1415)
        t = 6.293 - t;
    double f = (std::cos(t) + 1) * 0.5;
    auto mix = [&](int a, int b) { return static_cast<int>(a * f + b * (1 - f)); };
    return RGB(mix(GetRValue(tl), GetRValue(br)), mix(GetGValue(tl), GetGValue(br)),
               mix(GetBValue(tl), GetBValue(br)));
}

void ShadedCircle(HDC dc, int cx, int cy, int r, COLORREF tl, COLORREF br) {
    int x = r, y = 0, e = -r;
    while (y <= x) {
        double th = std::atan2(y, x);
        const struct {
            int dx, dy;
            double a;
        } pts[8] = {{x, y, th},
                    {y, x, 1.570796327 - th},
                    {-y, x, th + 1.570796327},
                    {-x, y, 3.141592654 - th},
                    {-x, -y, th - 3.141592654},
                    {-y, -x, -1.570796327 - th},
                    {y, -x, th - 1.570796327},
                    {x, -y, -th}};
        for (auto& p : pts) SetPixelV(dc, cx + p.dx, cy + p.dy, Shade(p.a, tl, br));
        e += 2 * y + 1;
        ++y;
        if (e >= 0) {
            --x;
            e -= 2 * x;
        }
    }
}

void TextIn(HDC dc, const char* face, int height, int weight, DWORD charset, int x, int y,
            const char* text, COLORREF colour) {
    HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, charset, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, colour);
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
    SelectObject(dc, old);
    DeleteObject(f);
}

void PaintPanel(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    SetBkMode(dc, TRANSPARENT);
    int x = 378;
    TextIn(dc, "Terminal", -12, 0, 0, x, 10, "Terminal 8x12", RGB(0, 0, 0));
    TextIn(dc, "Small Fonts", -9, 0, 0, x, 30, "Small Fonts, 7 points", RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, RGB(0, 0, 128));
    TextOutA(dc, x, 48, "Default GUI font", 16);
    SelectObject(dc, old);
    TextIn(dc, "WebDings", -16, 700, 2 /* SYMBOL_CHARSET */, x, 68, "=", RGB(255, 0, 0));
    TextIn(dc, "WebDings", -16, 700, 2, x + 24, 68, ";", RGB(100, 0, 0));
    TextIn(dc, "Terminal", -12, 0, 0, x + 48, 70, "rec/pause", RGB(0, 0, 0));
    // A raised knob: rings of shaded circles.
    int cx = 460, cy = 200, r = 60;
    ShadedCircle(dc, cx, cy, r + 2, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    ShadedCircle(dc, cx, cy, r + 1, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    // The disc itself: a ball lit from the top left.
    const double lx = -0.5, ly = -0.6, lz = 0.62;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            double d2 = static_cast<double>(dx * dx + dy * dy) / (r * r);
            if (d2 > 1.0) continue;
            double nx = dx / static_cast<double>(r), ny = dy / static_cast<double>(r),
                   nz = std::sqrt(1.0 - d2);
            double lit = std::max(0.0, nx * lx + ny * ly + nz * lz);
            int k = static_cast<int>(40 + 215 * lit);
            SetPixelV(dc, cx + dx, cy + dy, RGB(k * 3 / 4, k * 3 / 4, k));
        }
    ShadedCircle(dc, cx, cy, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCHITTEST: {
            // Dragged by its whole surface.
            LRESULT hit = DefWindowProcA(hwnd, msg, wp, lp);
            return hit == HTCLIENT ? HTCAPTION : hit;
        }
        case WM_ERASEBKGND: {
            // The picture area is the picture thread's: the erase leaves it out.
            RECT c;
            GetClientRect(hwnd, &c);
            HRGN all = CreateRectRgn(0, 0, c.right, c.bottom);
            HRGN pic = CreateRectRgnIndirect(&kPicture);
            CombineRgn(all, all, pic, RGN_XOR);
            SelectClipRgn(reinterpret_cast<HDC>(wp), all);
            LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
            DeleteObject(all);
            DeleteObject(pic);
            return r;
        }
        case WM_PAINT: PaintPanel(hwnd); return 0;
        case WM_KEYDOWN:
            if (wp == VK_ESCAPE) DestroyWindow(hwnd);
            return 0;
        case WM_TIMER:
            if (wp == 1) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

struct GreyInfo {
    BITMAPINFOHEADER h;
    RGBQUAD palette[256];
};

void PictureThread() {
    GreyInfo info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 360;
    info.h.biHeight = 288;  // bottom-up
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.h.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i)
        info.palette[i] =
            RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    std::vector<BYTE> bits(360 * 288);
    for (int frame = 0; !g_stop && (g_frameLimit < 0 || frame < g_frameLimit); ++frame) {
        // Diagonal grey bands drifting by, and a white bar at the top of the picture
        // (the last row of a bottom-up bitmap) to show the orientation.
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 360; ++x) {
                int v = ((x + (287 - y) + frame * 4) / 2) & 0xFF;
                if (287 - y < 8) v = 255;
                bits[static_cast<size_t>(y) * 360 + x] = static_cast<BYTE>(v);
            }
        HDC dc = GetDC(g_window);
        SetDIBitsToDevice(dc, kPicture.left, kPicture.top, 360, 288, 0, 0, 0, 288, bits.data(),
                          reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
        ReleaseDC(g_window, dc);
        ++g_framesDrawn;
        Sleep(40);
    }
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
    auto* display = pelmo::display::CurrentDisplay();
    if (!display) return false;
    auto screen = display->Capture();
    RECT r;
    GetWindowRect(hwnd, &r);
    auto pixels = screen->Copy(r);
    return pelmo::gdi::SavePng(pixels.data(), r.right - r.left, r.bottom - r.top, r.right - r.left,
                               path);
}

bool SaveWindowRaw(HWND hwnd, const std::string& path) {
    auto* display = pelmo::display::CurrentDisplay();
    if (!display) return false;
    auto screen = display->Capture();
    RECT r;
    GetWindowRect(hwnd, &r);
    auto pixels = screen->Copy(r);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint32_t size[2] = {static_cast<uint32_t>(r.right - r.left),
                        static_cast<uint32_t>(r.bottom - r.top)};
    bool ok = std::fwrite(size, sizeof size, 1, f) == 1 &&
              std::fwrite(pixels.data(), 4, pixels.size(), f) == pixels.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    PelmoSetCommandLine(argc, argv);
    std::string screenshot;
    std::string raw;
    int seconds = 0;
    int x = 40, y = 40;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless-screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (a == "--dump-raw" && i + 1 < argc) {
            raw = argv[++i];
        } else if (a == "--frames" && i + 1 < argc) {
            g_frameLimit = std::atoi(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (a == "--at" && i + 2 < argc) {
            x = std::atoi(argv[++i]);
            y = std::atoi(argv[++i]);
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--frames N] [--seconds S] [--at X Y] [--headless-screenshot FILE]\n",
                argv[0]);
            return 2;
        }
    }
    pelmo::display::DisplayOptions options;
    if (!screenshot.empty() || !raw.empty()) {
        options.kind = pelmo::display::DisplayKind::Headless;
        if (g_frameLimit < 0) g_frameLimit = 25;
    }
    if (!pelmo::display::StartDisplay(options)) {
        std::fprintf(stderr, "no display could be opened\n");
        return 1;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "PelmoDemoPanel";
    RegisterClassA(&wc);
    RECT wr{0, 0, kClientW, kClientH};
    AdjustWindowRectEx(&wr, WS_POPUP, FALSE, WS_EX_DLGMODALFRAME);
    g_window =
        CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW, "PelmoDemoPanel",
                        "PelmoCCD display demo", WS_POPUP | WS_CLIPCHILDREN, x, y,
                        wr.right - wr.left, wr.bottom - wr.top, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(g_window, SW_SHOW);
    UpdateWindow(g_window);
    if (seconds > 0) SetTimer(g_window, 1, static_cast<UINT>(seconds) * 1000, nullptr);
    std::thread picture(PictureThread);

    int rc = 0;
    MSG m;
    if (!screenshot.empty() || !raw.empty()) {
        // Run the window until the picture thread is done, then photograph it.
        while (g_framesDrawn < g_frameLimit) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        picture.join();
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        if (!screenshot.empty() && !SaveWindowPng(g_window, screenshot)) {
            std::fprintf(stderr, "could not write %s\n", screenshot.c_str());
            rc = 1;
        }
        if (!raw.empty() && !SaveWindowRaw(g_window, raw)) {
            std::fprintf(stderr, "could not write %s\n", raw.c_str());
            rc = 1;
        }
        DestroyWindow(g_window);
    } else {
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        g_stop = true;
        picture.join();
    }
    pelmo::display::StopDisplay();
    return rc;
}
