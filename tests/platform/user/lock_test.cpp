// No window procedure or hook runs while the window manager holds a lock: on every
// message a second thread must get through GetWindowRect and a window DC (the desktop
// lock and the window's surface lock) while the procedure waits for it.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/user/wm_test_support.h"

using namespace wmtest;

namespace {

struct Probe {
    std::mutex mu;
    std::vector<std::thread> threads;
    std::vector<std::string> blocked;  // messages during which the second thread was stuck
    HWND panel = nullptr;
    int checks = 0;

    void Check(const std::string& what, HWND hwnd) {
        if (!blocked.empty()) return;  // one is enough; don't wait at every message
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> f = done->get_future();
        HWND target = panel ? panel : hwnd;
        std::lock_guard lock(mu);
        ++checks;
        threads.emplace_back([target, done] {
            RECT r;
            GetWindowRect(target, &r);
            if (HDC dc = GetDC(target)) {
                SetPixelV(dc, 0, 0, RGB(1, 2, 3));
                ReleaseDC(target, dc);
            }
            done->set_value();
        });
        if (f.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
            blocked.push_back(what);
    }
    void JoinAll() {
        for (auto& t : threads) t.join();
        threads.clear();
    }
};

Probe* g_probe = nullptr;

LRESULT CALLBACK ProbingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_probe) {
        char what[32];
        std::snprintf(what, sizeof what, "message 0x%04X", msg);
        g_probe->Check(what, hwnd);
    }
    if (msg == WM_LBUTTONDOWN)
        PostMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, lp);  // the panel's drag
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ProbingHook(int code, WPARAM wp, LPARAM lp) {
    if (g_probe) g_probe->Check("CBT hook " + std::to_string(code), nullptr);
    return CallNextHookEx(nullptr, code, wp, lp);
}

TEST(LockTest, NoWindowProcedureRunsUnderAPlatformLock) {
    pelmo::display::ScopedHeadlessDisplay screen;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProbingProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "Probing";
    ASSERT_TRUE(RegisterClassA(&wc));
    Probe probe;
    g_probe = &probe;
    HHOOK hook = SetWindowsHookExA(WH_CBT, ProbingHook, nullptr, GetCurrentThreadId());

    HWND panel = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW, "Probing", "panel",
                                 WS_POPUP | WS_CLIPCHILDREN, 100, 100, 436, 319, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(panel);
    probe.panel = panel;
    HWND child = CreateWindowExA(0, "Probing", "", WS_CHILD | WS_VISIBLE, 370, 5, 50, 20, panel,
                                 nullptr, nullptr, nullptr);
    ShowWindow(panel, SW_SHOW);
    UpdateWindow(panel);
    PumpUntilIdle();
    SetFocus(child);
    SetWindowPos(panel, HWND_TOP, 120, 110, 440, 320, 0);
    MoveWindow(panel, 100, 100, 436, 319, TRUE);
    RedrawWindow(panel, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME | RDW_ALLCHILDREN);
    SetWindowTextA(panel, "PelmoTV");
    EnableWindow(child, FALSE);
    EnableWindow(child, TRUE);
    SetTimer(panel, 1, 10, nullptr);
    Sleep(20);
    PumpUntilIdle(true);
    KillTimer(panel, 1);
    // A click on the surface drags the panel by HTCAPTION.
    POINT p{300, 200};
    pelmo::user::InjectMouse(WM_MOUSEMOVE, p);
    pelmo::user::InjectMouse(WM_LBUTTONDOWN, p);
    pelmo::user::InjectMouse(WM_MOUSEMOVE, POINT{p.x + 10, p.y + 10});
    pelmo::user::InjectMouse(WM_LBUTTONUP, POINT{p.x + 10, p.y + 10});
    PumpUntilIdle();
    ShowWindow(panel, SW_MINIMIZE);
    ShowWindow(panel, SW_RESTORE);
    PumpUntilIdle();
    DestroyWindow(panel);
    PumpUntilIdle();

    UnhookWindowsHookEx(hook);
    g_probe = nullptr;
    probe.JoinAll();
    EXPECT_GT(probe.checks, 40);
    EXPECT_TRUE(probe.blocked.empty()) << "first: " << probe.blocked.front();
}

}  // namespace
