// Input and time: mouse messages in client coordinates through hit testing, the move
// loop started by a posted WM_NCLBUTTONDOWN, minimising and restoring, keyboard
// messages with WM_CHAR, timers under idle, SendMessage across threads, the modal box.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/user/message_box_window.h"
#include "tests/platform/user/wm_test_support.h"

using namespace wmtest;
using pelmo::user::InjectKey;
using pelmo::user::InjectMouse;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentRecorder() = &rec;
        RegisterTestClass("Panel");
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "screen: " << FailShot(screen.desktop(), "input-test");
        PumpUntilIdle();
        CurrentRecorder() = nullptr;
    }
    HWND MakePanel(int x, int y) {
        return CreateWindowExA(WS_EX_DLGMODALFRAME, "Panel", "panel",
                               WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, x, y, 436, 319, nullptr,
                               nullptr, nullptr, nullptr);
    }
    POINT Screen(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    pelmo::display::ScopedHeadlessDisplay screen;
    Recorder rec;
};

TEST_F(InputTest, MouseGoesToTheChildUnderThePointInClientCoordinates) {
    HWND panel = MakePanel(100, 100);
    HWND child = CreateWindowExA(0, "Panel", "", WS_CHILD | WS_VISIBLE, 50, 60, 40, 20, panel,
                                 nullptr, nullptr, nullptr);
    PumpUntilIdle();
    LPARAM where = 0;
    HWND who = nullptr;
    rec.handler = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT*) {
        if (m == WM_LBUTTONDOWN) {
            who = h;
            where = lp;
        }
        return false;
    };
    InjectMouse(WM_LBUTTONDOWN, Screen(panel, 55, 70));
    InjectMouse(WM_LBUTTONUP, Screen(panel, 55, 70));
    PumpUntilIdle();
    EXPECT_EQ(who, child);
    EXPECT_EQ(GET_X_LPARAM(where), 5);
    EXPECT_EQ(GET_Y_LPARAM(where), 10);
    // A disabled child lets the click through to its parent.
    EnableWindow(child, FALSE);
    InjectMouse(WM_LBUTTONDOWN, Screen(panel, 55, 70));
    InjectMouse(WM_LBUTTONUP, Screen(panel, 55, 70));
    PumpUntilIdle();
    EXPECT_EQ(who, panel);
    EXPECT_EQ(GET_X_LPARAM(where), 55);
    // A child that answers HTTRANSPARENT (a label) passes the click to its parent too.
    EnableWindow(child, TRUE);
    rec.handler = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
        if (m == WM_NCHITTEST && h == child) {
            *r = HTTRANSPARENT;
            return true;
        }
        if (m == WM_LBUTTONDOWN) {
            who = h;
            where = lp;
        }
        return false;
    };
    who = nullptr;
    InjectMouse(WM_LBUTTONDOWN, Screen(panel, 56, 70));
    InjectMouse(WM_LBUTTONUP, Screen(panel, 56, 70));
    PumpUntilIdle();
    EXPECT_EQ(who, panel);
    EXPECT_EQ(GET_X_LPARAM(where), 56);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, Screen(panel, 56, 70).x);
    DestroyWindow(panel);
}

TEST_F(InputTest, DraggingTheSurfaceByHtCaptionMovesTheWindowByTheMouseMovement) {
    HWND panel = MakePanel(100, 100);
    PumpUntilIdle();
    // The panel's own trick: a press on its surface posts a caption press.
    rec.handler = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT*) {
        if (m == WM_LBUTTONDOWN) PostMessageA(h, WM_NCLBUTTONDOWN, HTCAPTION, lp);
        return false;
    };
    POINT start = Screen(panel, 200, 150);
    InjectMouse(WM_MOUSEMOVE, start);
    InjectMouse(WM_LBUTTONDOWN, start);
    InjectMouse(WM_MOUSEMOVE, POINT{start.x + 10, start.y + 5});
    InjectMouse(WM_MOUSEMOVE, POINT{start.x + 37, start.y - 21});
    InjectMouse(WM_LBUTTONUP, POINT{start.x + 37, start.y - 21});
    PumpUntilIdle();
    RECT r;
    GetWindowRect(panel, &r);
    EXPECT_EQ(r.left, 137);
    EXPECT_EQ(r.top, 79);
    EXPECT_EQ(r.right - r.left, 436);
    EXPECT_TRUE(rec.Has(panel, WM_ENTERSIZEMOVE));
    EXPECT_TRUE(rec.Has(panel, WM_EXITSIZEMOVE));
    // The screen shows it at the new place: its frame's corner is there.
    EXPECT_EQ(pelmo::gdi::FromPixel(screen.desktop().PixelAt(137, 79)), GetSysColor(COLOR_3DLIGHT));
    // Later clicks are ordinary clicks again.
    rec.handler = nullptr;
    rec.log.clear();
    InjectMouse(WM_LBUTTONDOWN, Screen(panel, 10, 10));
    InjectMouse(WM_LBUTTONUP, Screen(panel, 10, 10));
    PumpUntilIdle();
    EXPECT_TRUE(rec.Has(panel, WM_LBUTTONUP));
    GetWindowRect(panel, &r);
    EXPECT_EQ(r.left, 137);
    DestroyWindow(panel);
}

TEST_F(InputTest, ARealCaptionDragsToo) {
    HWND w = CreateWindowExA(0, "Panel", "Title", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                             300, 200, 200, 100, nullptr, nullptr, nullptr, nullptr);
    PumpUntilIdle();
    POINT p{340, 208};
    InjectMouse(WM_LBUTTONDOWN, p);
    InjectMouse(WM_MOUSEMOVE, POINT{p.x - 100, p.y + 50});
    InjectMouse(WM_LBUTTONUP, POINT{p.x - 100, p.y + 50});
    PumpUntilIdle();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 250);
    DestroyWindow(w);
}

TEST_F(InputTest, MinimiseAndRestore) {
    HWND panel = MakePanel(100, 100);
    PumpUntilIdle();
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(pelmo::gdi::FromPixel(screen.desktop().PixelAt(300, 200)), face);
    ShowWindow(panel, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(panel));
    EXPECT_TRUE(IsWindowVisible(panel));
    WINDOWPLACEMENT wp{};
    ASSERT_TRUE(GetWindowPlacement(panel, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.left, 100);
    EXPECT_EQ(pelmo::gdi::FromPixel(screen.desktop().PixelAt(300, 200)),
              GetSysColor(COLOR_BACKGROUND));
    // A click where it was goes nowhere.
    rec.log.clear();
    InjectMouse(WM_LBUTTONDOWN, POINT{300, 200});
    InjectMouse(WM_LBUTTONUP, POINT{300, 200});
    PumpUntilIdle();
    EXPECT_FALSE(rec.Has(panel, WM_LBUTTONDOWN));

    rec.log.clear();
    ShowWindow(panel, SW_RESTORE);
    EXPECT_FALSE(IsIconic(panel));
    EXPECT_TRUE(rec.Has(panel, WM_QUERYOPEN));
    RECT r;
    GetWindowRect(panel, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right - r.left, 436);
    PumpUntilIdle();
    EXPECT_TRUE(rec.Has(panel, WM_PAINT));
    EXPECT_EQ(pelmo::gdi::FromPixel(screen.desktop().PixelAt(300, 200)), face);
    // The system command does the same.
    SendMessageA(panel, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(panel));
    SendMessageA(panel, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(panel));
    DestroyWindow(panel);
}

TEST_F(InputTest, KeysReachTheFocusWithCharacters) {
    HWND panel = MakePanel(100, 100);
    SetFocus(panel);
    std::string typed;
    std::vector<WPARAM> downs;
    rec.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
        if (m == WM_CHAR) typed += static_cast<char>(wp);
        if (m == WM_KEYDOWN) downs.push_back(wp);
        return false;
    };
    InjectKey(VK_SHIFT, true);
    InjectKey('H', true);
    InjectKey('H', false);
    InjectKey(VK_SHIFT, false);
    InjectKey('I', true);
    InjectKey('I', false);
    InjectKey(VK_PRIOR, true);
    InjectKey(VK_PRIOR, false);
    PumpUntilIdle();
    EXPECT_EQ(typed, "Hi");
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[3], static_cast<WPARAM>(VK_PRIOR));
    DestroyWindow(panel);
}

TEST_F(InputTest, TimersTickAtTheirPeriodAndCoalesce) {
    HWND w = MakePanel(0, 0);
    int ticks1 = 0, ticks2 = 0;
    std::vector<std::chrono::steady_clock::time_point> at1;
    rec.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
        if (m == WM_TIMER) (wp == 1 ? ticks1 : ticks2)++;
        if (m == WM_TIMER && wp == 1) at1.push_back(std::chrono::steady_clock::now());
        return false;
    };
    EXPECT_EQ(SetTimer(w, 1, 20, nullptr), 1u);
    EXPECT_EQ(SetTimer(w, 2, 100, nullptr), 2u);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    MSG m;
    while (std::chrono::steady_clock::now() < end) {
        // GetMessage blocks until the next tick: the thread is otherwise idle.
        if (!GetMessageA(&m, nullptr, 0, 0)) break;
        DispatchMessageA(&m);
    }
    // Loose bounds: about 20 and 4 ticks in 400 ms.
    EXPECT_GE(ticks1, 8);
    EXPECT_LE(ticks1, 21);
    EXPECT_GE(ticks2, 2);
    EXPECT_LE(ticks2, 5);
    // The typical gap is the period: a late tick or two under load moves the count, not this.
    ASSERT_GE(at1.size(), 3u);
    std::vector<double> gaps;
    for (size_t i = 1; i < at1.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(at1[i] - at1[i - 1]).count());
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_GE(gaps[gaps.size() / 2], 15.0);
    EXPECT_LE(gaps[gaps.size() / 2], 35.0);
    // Ticks missed while the thread was busy come as one.
    KillTimer(w, 2);
    Sleep(100);
    int before = ticks1;
    int n = 0;
    while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        DispatchMessageA(&m);
        ++n;
    }
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ticks1, before + 1);
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    Sleep(30);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // A thread timer with a callback.
    static int calls;
    calls = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    EXPECT_NE(id, 0u);
    Sleep(20);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(calls, 1);
    KillTimer(nullptr, id);
    DestroyWindow(w);
}

// Runs a window on a thread of its own until told to stop.
struct WindowThread {
    std::thread thread;
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<DWORD> tid{0};
    std::atomic<bool> stop{false};
    WNDPROC proc;
    explicit WindowThread(WNDPROC p) : proc(p) {
        thread = std::thread([this] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = "ThreadWnd";
            RegisterClassA(&wc);
            tid = GetCurrentThreadId();
            hwnd = CreateWindowExA(0, "ThreadWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
            MSG m;
            while (!stop) {
                if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&m);
                else
                    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
            DestroyWindow(hwnd);
        });
        while (!hwnd) std::this_thread::yield();
    }
    ~WindowThread() {
        stop = true;
        thread.join();
    }
};

std::atomic<DWORD> g_handledOn{0};
std::atomic<HWND> g_callBack{nullptr};
LRESULT CALLBACK OtherThreadProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) {
        g_handledOn = GetCurrentThreadId();
        // Sends back to the waiting thread while it waits for this reply.
        LRESULT nested = g_callBack ? SendMessageA(g_callBack, WM_USER + 1, wp, 0) : 0;
        return static_cast<LRESULT>(wp * 2) + nested;
    }
    return DefWindowProcA(h, m, wp, lp);
}

TEST_F(InputTest, SendMessageAcrossThreadsRunsOnTheTargetThreadWithoutDeadlock) {
    HWND mine = MakePanel(0, 0);
    rec.handler = [](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
        if (m != WM_USER + 1) return false;
        *r = static_cast<LRESULT>(wp + 1000);
        return true;
    };
    WindowThread other(OtherThreadProc);
    g_callBack = nullptr;
    EXPECT_EQ(SendMessageA(other.hwnd, WM_USER, 21, 0), 42);
    EXPECT_EQ(g_handledOn.load(), other.tid.load());
    EXPECT_NE(g_handledOn.load(), GetCurrentThreadId());
    g_callBack = mine;
    EXPECT_EQ(SendMessageA(other.hwnd, WM_USER, 5, 0), 10 + 1005);
    EXPECT_TRUE(rec.Has(mine, WM_USER + 1));
    g_callBack = nullptr;
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(other.hwnd, WM_USER, 4, 0, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(result, 8u);
    DestroyWindow(mine);
}

TEST_F(InputTest, StandardScrollBarSendsScrollMessages) {
    HWND w = CreateWindowExA(0, "Panel", "", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_VISIBLE, 100,
                             100, 200, 200, nullptr, nullptr, nullptr, nullptr);
    PumpUntilIdle();
    RECT c;
    GetClientRect(w, &c);
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(c.right, 200 - 2 - sb);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 200, 0};
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 90);  // clamped to max - page + 1
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 0, TRUE), 90);
    std::vector<std::pair<int, int>> got;
    rec.handler = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
        if (m == WM_VSCROLL) got.emplace_back(LOWORD(wp), HIWORD(wp));
        return false;
    };
    RECT wr;
    GetWindowRect(w, &wr);
    int x = wr.right - 1 - sb / 2;
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(x, wr.top + 100)), HTVSCROLL);
    auto click = [&](int y) {
        InjectMouse(WM_LBUTTONDOWN, POINT{x, y});
        InjectMouse(WM_LBUTTONUP, POINT{x, y});
        PumpUntilIdle();
    };
    click(wr.bottom - 1 - sb / 2);  // the down arrow
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, SB_LINEDOWN);
    EXPECT_EQ(got[1].first, SB_ENDSCROLL);
    got.clear();
    click(wr.bottom - 1 - sb - 10);  // the track below the thumb
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].first, SB_PAGEDOWN);
    got.clear();
    // Dragging the thumb (at the top: position 0) half-way down.
    int thumb = wr.top + 1 + sb + 5;
    InjectMouse(WM_LBUTTONDOWN, POINT{x, thumb});
    InjectMouse(WM_MOUSEMOVE, POINT{x, thumb + 70});
    InjectMouse(WM_LBUTTONUP, POINT{x, thumb + 70});
    PumpUntilIdle();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].first, SB_THUMBTRACK);
    EXPECT_GT(got[0].second, 30);
    EXPECT_LT(got[0].second, 60);
    EXPECT_EQ(got[got.size() - 2].first, SB_THUMBPOSITION);
    EXPECT_EQ(got[got.size() - 2].second, got[0].second);
    EXPECT_EQ(got.back().first, SB_ENDSCROLL);
    SCROLLINFO track{sizeof track, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(w, SB_VERT, &track);
    EXPECT_EQ(track.nTrackPos, got[0].second);
    // The arrows are drawn as raised buttons in the face colour.
    EXPECT_EQ(pelmo::gdi::FromPixel(screen.desktop().PixelAt(x - 4, wr.top + 4)),
              GetSysColor(COLOR_BTNFACE));
    ShowScrollBar(w, SB_VERT, FALSE);
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 198);
    DestroyWindow(w);
}

TEST_F(InputTest, SendingToAThreadThatEndsReturnsInsteadOfHanging) {
    std::atomic<HWND> target{nullptr};
    std::atomic<bool> go{false};
    // The thread owns a window but never looks at its queue again, then ends.
    std::thread t([&] {
        target = CreateWindowExA(0, "Panel", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
        while (!go) std::this_thread::yield();
        Sleep(50);
    });
    while (!target) std::this_thread::yield();
    go = true;
    EXPECT_EQ(SendMessageA(target, WM_USER, 1, 0), 0);
    t.join();
    EXPECT_FALSE(IsWindow(target));
    EXPECT_EQ(SendMessageA(target, WM_USER, 1, 0), 0);  // and afterwards, at once
}

TEST_F(InputTest, WarningBoxIsModalToItsOwner) {
    pelmo::user::InstallWindowMessageBox();
    HWND panel = MakePanel(100, 100);
    PumpUntilIdle();
    bool ownerDisabledDuringBox = false;
    bool sawBox = false;
    // Once the box shows, check the owner and press Enter.
    SetTimer(panel, 9, 10, [](HWND, UINT, UINT_PTR, DWORD) {});
    rec.handler = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
        (void)wp;
        if (m == WM_TIMER && h == panel) {
            HWND box = pelmo::user::CurrentMessageBox();
            if (!box || sawBox) return true;
            sawBox = true;
            ownerDisabledDuringBox = !IsWindowEnabled(panel);
            // A click on the disabled owner goes nowhere.
            InjectMouse(WM_LBUTTONDOWN, POINT{110, 110});
            InjectMouse(WM_LBUTTONUP, POINT{110, 110});
            RECT ok;
            EXPECT_TRUE(pelmo::user::MessageBoxButtonRect(box, 0, &ok));
            InjectMouse(WM_LBUTTONDOWN, POINT{ok.left + 5, ok.top + 5});
            InjectMouse(WM_LBUTTONUP, POINT{ok.left + 5, ok.top + 5});
            return true;
        }
        return false;
    };
    // The panel's timer has a callback; route it through the procedure instead.
    SetTimer(panel, 9, 10, nullptr);
    int r = MessageBoxA(panel, "Couldn't initialize Tv hardware", "", MB_OK | MB_ICONWARNING);
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(ownerDisabledDuringBox);
    EXPECT_FALSE(rec.Has(panel, WM_LBUTTONDOWN));
    EXPECT_TRUE(IsWindowEnabled(panel));
    EXPECT_EQ(pelmo::user::CurrentMessageBox(), nullptr);
    KillTimer(panel, 9);
    // Without an owner it works the same; Escape answers an OK box with OK.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        if (pelmo::user::CurrentMessageBox()) {
            InjectKey(VK_ESCAPE, true);
            InjectKey(VK_ESCAPE, false);
        }
    });
    EXPECT_EQ(MessageBoxA(nullptr, "NO TV HARDWARE FOUND !", "", MB_OK | MB_ICONWARNING), IDOK);
    PelmoSetMessageBoxHandler({});
    DestroyWindow(panel);
}

}  // namespace
