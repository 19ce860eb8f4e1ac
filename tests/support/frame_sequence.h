// The drawing the capture thread does for every frame: the picture through
// SetDIBitsToDevice into the panel's window, then the on-screen display over it (text
// in a selected font, a filled box, a round marker), all through one GetDC/ReleaseDC.
// Shared by the allocation test and the benchmark so both look at the same path.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/window_api.h"
#include "tests/support/grey_bitmap_info.h"

namespace frametest {

using ::GreyInfo;
using ::MakeGreyInfo;

inline LRESULT CALLBACK PanelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// The control panel's stand-in: a visible top-level window with a child control
// beside the picture, so the visible area has something to leave out.
struct Panel {
    HWND window = nullptr;
    HWND button = nullptr;
    HFONT font = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    GreyInfo info = MakeGreyInfo();
    std::vector<BYTE> pixels = std::vector<BYTE>(360 * 288, 128);

    Panel() {
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = PanelProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = "FramePanel";
            return RegisterClassA(&wc) != 0;
        }();
        (void)registered;
        window = CreateWindowExA(WS_EX_DLGMODALFRAME, "FramePanel", "",
                                 WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 436, 319, nullptr,
                                 nullptr, nullptr, nullptr);
        button = CreateWindowExA(0, "FramePanel", "", WS_CHILD | WS_VISIBLE, 372, 10, 50, 20,
                                 window, nullptr, nullptr, nullptr);
        font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH,
                           "Terminal");
        pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        brush = CreateSolidBrush(RGB(0, 0, 160));
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    ~Panel() {
        DestroyWindow(window);
        DeleteObject(font);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // One frame; `n` changes the picture a little so every frame differs.
    void Draw(int n) {
        pixels[static_cast<size_t>(n) % pixels.size()] ^= 1;
        HDC dc = GetDC(window);
        SetDIBitsToDevice(dc, 5, 5, 360, 288, 0, 0, 0, 288, pixels.data(),
                          reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 0));
        RECT text{10, 10, 200, 30};
        DrawTextA(dc, "25 fps  591.25 MHz", -1, &text, DT_LEFT | DT_SINGLELINE);
        TextOutA(dc, 10, 270, "E21 ZDF", 7);
        RECT box{300, 260, 350, 280};
        FillRect(dc, &box, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, 330, 10, 350, 30);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldFont);
        ReleaseDC(window, dc);
    }
};

}  // namespace frametest
