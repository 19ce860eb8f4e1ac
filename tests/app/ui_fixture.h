// The app's control tests: a headless screen, a framework parent window (so owner-draw
// requests reach their controls) that gives its children a font, passes colour changes
// on to them and records the scroll notices they post, and input injected at the
// controls' own points.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/fw/cwnd.h"
#include "platform/user/input.h"
#include "platform/user/sys_params.h"
#include "platform/user/window_api.h"

namespace apptest {

struct Scroll {
    UINT code;
    int pos;
    HWND from;
};

class Parent : public CWnd {
public:
    HFONT font = nullptr;
    std::vector<Scroll> scrolls;

protected:
    LRESULT OnGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(font); }
    LRESULT OnHScrollRaw(WPARAM w, LPARAM l) {
        scrolls.push_back({LOWORD(w), static_cast<int>(static_cast<short>(HIWORD(w))),
                           reinterpret_cast<HWND>(l)});
        return 0;
    }
    // As the panel does: children hear of new system colours too.
    afx_msg void OnSysColorChange() { SendMessageToDescendants(WM_SYSCOLORCHANGE); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Parent, CWnd)
ON_MESSAGE(WM_GETFONT, OnGetFont)
ON_MESSAGE(WM_HSCROLL, OnHScrollRaw)
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterControlClasses());
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "AppUiTestParent";
        RegisterClassA(&wc);
        parent.font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                  "MS Sans Serif");
        ASSERT_TRUE(parent.CreateEx(0, "AppUiTestParent", "", WS_POPUP | WS_VISIBLE, 100, 100, 300,
                                    200, nullptr, nullptr));
        ::SetActiveWindow(parent);
        Pump();
    }
    void TearDown() override {
        parent.DestroyWindow();
        DeleteObject(parent.font);
        pelmo::user::ResetSysColors();
    }

    // A child control of the parent.
    HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
        HWND c =
            CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_TRUE(c);
        return c;
    }

    // Everything queued except timer ticks (those come only through WaitForTimer).
    static void Pump() {
        MSG m;
        for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (m.message == WM_TIMER) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // Dispatches messages until window's timer id has ticked once; FALSE if it does not
    // tick within a bound far beyond any period the tests use.
    static bool WaitForTimer(HWND window, UINT_PTR id) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        MSG m;
        while (std::chrono::steady_clock::now() < end) {
            if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (m.message == WM_TIMER && m.hwnd == window && m.wParam == id) {
                Pump();
                return true;
            }
        }
        return false;
    }

    static void Mouse(HWND c, UINT kind, int x, int y) {
        POINT p{x, y};
        ClientToScreen(c, &p);
        pelmo::user::InjectMouse(kind, p);
        Pump();
    }
    static void Key(UINT vk, bool down) {
        pelmo::user::InjectKey(vk, down);
        Pump();
    }

    // The screen's pixel at (x, y) of c's client area, as a COLORREF.
    COLORREF Pixel(HWND c, int x, int y) {
        POINT p{x, y};
        ClientToScreen(c, &p);
        return pelmo::gdi::FromPixel(screen.desktop().PixelAt(p.x, p.y));
    }
    // How many pixels of c's client rectangle r have colour.
    int CountColour(HWND c, const RECT& r, COLORREF colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += Pixel(c, x, y) == colour;
        return n;
    }

    // With PELMO_SHOTS set, the screen as a PNG in that folder, to look at.
    void Shot(const char* name) {
        Pump();
        if (const char* dir = std::getenv("PELMO_SHOTS"))
            screen.desktop().Screenshot(std::string(dir) + "/" + name + ".png");
    }

    pelmo::display::ScopedHeadlessDisplay screen;
    Parent parent;
};

}  // namespace apptest
