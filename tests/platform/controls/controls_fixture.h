// The controls' tests: a headless screen, a parent window that records what its
// controls tell it, and input injected at the controls' own points.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/user/control_messages.h"
#include "platform/user/input.h"
#include "platform/user/window_api.h"

namespace ctltest {

struct Notice {
    UINT code;
    int id;
};
struct Draw {
    UINT action;
    UINT state;
};

struct Log {
    std::vector<Notice> notices;  // WM_COMMAND from controls
    std::vector<Draw> draws;      // WM_DRAWITEM
    std::vector<UINT> order;      // WM_COMMAND and WM_DRAWITEM as they came
};

inline Log*& CurrentLog() {
    static Log* log = nullptr;
    return log;
}

inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Log* log = CurrentLog();
    if (log && msg == WM_COMMAND && lp) {
        log->notices.push_back({HIWORD(wp), LOWORD(wp)});
        log->order.push_back(WM_COMMAND);
    }
    if (log && msg == WM_DRAWITEM) {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        log->draws.push_back({d->itemAction, d->itemState});
        log->order.push_back(WM_DRAWITEM);
        FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterControlClasses());
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "CtlTestParent";
        RegisterClassA(&wc);
        CurrentLog() = &log;
        parent = CreateWindowExA(0, "CtlTestParent", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                 100, 100, 400, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
        SetActiveWindow(parent);
        font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           "MS Sans Serif");
    }
    void TearDown() override {
        DestroyWindow(parent);
        DeleteObject(font);
        CurrentLog() = nullptr;
    }

    HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
              int id = 100, DWORD ex = 0) {
        HWND c =
            CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_TRUE(c);
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        Pump();
        return c;
    }

    static void Pump() {
        MSG m;
        for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (m.message == WM_TIMER) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    // Mouse at (x, y) of the control's client area.
    static void Mouse(HWND c, UINT kind, int x, int y) {
        POINT p{x, y};
        ClientToScreen(c, &p);
        pelmo::user::InjectMouse(kind, p);
        Pump();
    }
    static void Click(HWND c, int x, int y) {
        Mouse(c, WM_LBUTTONDOWN, x, y);
        Mouse(c, WM_LBUTTONUP, x, y);
    }
    static void Key(UINT vk, bool down) {
        pelmo::user::InjectKey(vk, down);
        Pump();
    }
    static void Press(UINT vk) {
        Key(vk, true);
        Key(vk, false);
    }
    static void WithKey(UINT modifier, UINT vk) {
        Key(modifier, true);
        Press(vk);
        Key(modifier, false);
    }
    // Types letters, digits and spaces as the keyboard would.
    static void Type(const std::string& s) {
        for (char ch : s) {
            bool upper = ch >= 'A' && ch <= 'Z';
            UINT vk = static_cast<UINT>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            if (upper) Key(VK_SHIFT, true);
            Press(vk);
            if (upper) Key(VK_SHIFT, false);
        }
    }

    static std::string Text(HWND c) {
        char buf[512];
        GetWindowTextA(c, buf, sizeof buf);
        return buf;
    }

    int Count(UINT code) const {
        int n = 0;
        for (auto& e : log.notices) n += e.code == code;
        return n;
    }

    // The system colour `index` as the screen holds it (0x00RRGGBB).
    static uint32_t Sys(int index) {
        COLORREF c = GetSysColor(index);
        return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    }
    uint32_t Pixel(HWND c, int x, int y) {
        POINT p{x, y};
        ClientToScreen(c, &p);
        return screen.desktop().PixelAt(p.x, p.y);
    }

    pelmo::display::ScopedHeadlessDisplay screen;
    Log log;
    HWND parent = nullptr;
    HFONT font = nullptr;
};

}  // namespace ctltest
