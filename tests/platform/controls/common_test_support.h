// Shared by the common controls' tests: a headless screen, a host window that records
// what its controls tell it (WM_NOTIFY, WM_COMMAND, WM_HSCROLL, WM_VSCROLL) and can
// answer a notification, pumping, clicks and keys at a control's client points.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/commctrl.h"
#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace cctest {

struct Event {
    UINT msg;   // WM_NOTIFY, WM_COMMAND, WM_HSCROLL or WM_VSCROLL
    UINT code;  // notification code, or the scroll code
    int id;     // control id
    int a = 0;  // NMUPDOWN iPos / NMLISTVIEW iItem / scroll position
    int b = 0;  // NMUPDOWN iDelta / NMLISTVIEW iSubItem
    UINT newState = 0, oldState = 0, changed = 0;
    std::string text;  // NMLVDISPINFO text (or "<null>")
};

struct Host {
    std::vector<Event> events;
    // Answers WM_NOTIFY; returns the LRESULT (default 0).
    std::function<LRESULT(NMHDR*)> onNotify;
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> onMessage;
    std::vector<Event> Of(UINT msg, UINT code) const {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.msg == msg && e.code == code) out.push_back(e);
        return out;
    }
    std::vector<UINT> ScrollCodes() const {
        std::vector<UINT> out;
        for (const auto& e : events)
            if (e.msg == WM_HSCROLL || e.msg == WM_VSCROLL) out.push_back(e.code);
        return out;
    }
};

inline Host*& CurrentHost() {
    static thread_local Host* h = nullptr;
    return h;
}

inline LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Host* h = CurrentHost();
    if (h) {
        LRESULT r = 0;
        if (h->onMessage && h->onMessage(msg, wp, lp, &r)) return r;
        if (msg == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(lp);
            Event e{msg, hdr->code, static_cast<int>(hdr->idFrom), 0, 0, 0, 0, 0, {}};
            if (hdr->code == UDN_DELTAPOS) {
                auto* nm = reinterpret_cast<NMUPDOWN*>(lp);
                e.a = nm->iPos;
                e.b = nm->iDelta;
            } else if (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_ITEMCHANGING) {
                auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
                e.a = nm->iItem;
                e.b = nm->iSubItem;
                e.newState = nm->uNewState;
                e.oldState = nm->uOldState;
                e.changed = nm->uChanged;
            } else if (hdr->code == LVN_BEGINLABELEDIT || hdr->code == LVN_ENDLABELEDIT) {
                auto* nm = reinterpret_cast<NMLVDISPINFOA*>(lp);
                e.a = nm->item.iItem;
                e.text = nm->item.pszText ? nm->item.pszText : "<null>";
            }
            h->events.push_back(e);
            return h->onNotify ? h->onNotify(hdr) : 0;
        }
        if (msg == WM_COMMAND && lp) {
            h->events.push_back(Event{msg, HIWORD(wp), LOWORD(wp), 0, 0, 0, 0, 0, {}});
            return 0;
        }
        if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
            h->events.push_back(Event{msg,
                                      LOWORD(wp),
                                      GetDlgCtrlID(reinterpret_cast<HWND>(lp)),
                                      static_cast<short>(HIWORD(wp)),
                                      0,
                                      0,
                                      0,
                                      0,
                                      {}});
            return 0;
        }
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

inline int Pump(int limit = 10000) {
    MSG m;
    int n = 0;
    while (n < limit && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_TIMER) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
        ++n;
    }
    return n;
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterControlClasses());
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "CcHost";
        RegisterClassA(&wc);
        CurrentHost() = &host;
        parent = CreateWindowExA(0, "CcHost", "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20,
                                 20, 600, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
        Pump();
    }
    void TearDown() override {
        if (HasFailure()) {
            const char* dir = std::getenv("TMPDIR");
            std::string path = std::string(dir ? dir : "/tmp") + "/" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png";
            screen.desktop().Screenshot(path);
            ADD_FAILURE() << "screen: " << path;
        }
        DestroyWindow(parent);
        Pump();
        CurrentHost() = nullptr;
    }
    HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, int id,
              const char* text = "", DWORD ex = 0) {
        HWND c =
            CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        Pump();
        return c;
    }
    static POINT At(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    void Down(HWND hwnd, int x, int y) {
        pelmo::user::InjectMouse(WM_LBUTTONDOWN, At(hwnd, x, y));
        Pump();
    }
    void Move(HWND hwnd, int x, int y) {
        pelmo::user::InjectMouse(WM_MOUSEMOVE, At(hwnd, x, y));
        Pump();
    }
    void Up(HWND hwnd, int x, int y) {
        pelmo::user::InjectMouse(WM_LBUTTONUP, At(hwnd, x, y));
        Pump();
    }
    void Click(HWND hwnd, int x, int y) {
        Down(hwnd, x, y);
        Up(hwnd, x, y);
    }
    void Key(UINT vk) {
        pelmo::user::InjectKey(vk, true);
        Pump();
        pelmo::user::InjectKey(vk, false);
        Pump();
    }
    void Type(const char* s) {
        for (; *s; ++s) {
            char c = *s;
            UINT vk =
                (c >= 'a' && c <= 'z') ? static_cast<UINT>(c - 'a' + 'A') : static_cast<UINT>(c);
            Key(vk);
        }
    }
    uint32_t Pixel(HWND hwnd, int x, int y) {
        POINT p = At(hwnd, x, y);
        return screen.desktop().PixelAt(p.x, p.y);
    }
    void Shot(const std::string& name) {
        Pump();
        const char* dir = std::getenv("PELMO_SHOTS");
        if (dir) screen.desktop().Screenshot(std::string(dir) + "/" + name + ".png");
    }

    pelmo::display::ScopedHeadlessDisplay screen;
    Host host;
    HWND parent = nullptr;
};

}  // namespace cctest
