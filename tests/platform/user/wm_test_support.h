// Shared helpers of the window-system tests: a headless screen, a recording window
// class, and pumping the calling thread's queue until it is idle.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace wmtest {

// Handles every message of the current pump; unhandled ones go to DefWindowProc.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

struct Recorder {
    std::vector<std::pair<HWND, UINT>> log;
    Handler handler;
    bool Has(HWND h, UINT m) const {
        for (auto& e : log)
            if (e.first == h && e.second == m) return true;
        return false;
    }
    int Count(HWND h, UINT m) const {
        int n = 0;
        for (auto& e : log)
            if (e.first == h && e.second == m) ++n;
        return n;
    }
    // Index of the first (h, m) in the log, -1 when absent.
    int IndexOf(HWND h, UINT m) const {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].first == h && log[i].second == m) return static_cast<int>(i);
        return -1;
    }
};

inline Recorder*& CurrentRecorder() {
    static thread_local Recorder* r = nullptr;
    return r;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Recorder* r = CurrentRecorder();
    if (r) {
        r->log.emplace_back(hwnd, msg);
        LRESULT result = 0;
        if (r->handler && r->handler(hwnd, msg, wp, lp, &result)) return result;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

inline void RegisterTestClass(const char* name,
                              HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                              UINT style = 0) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// Runs what waits in the calling thread's queue (sent, posted, input, paint; timers
// only when `timers`), until nothing is left.
inline int PumpUntilIdle(bool timers = false, int limit = 10000) {
    MSG m;
    int n = 0;
    while (n < limit && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (!timers && m.message == WM_TIMER) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
        ++n;
    }
    return n;
}

inline std::string FailShot(pelmo::display::HeadlessDesktop& desktop, const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(::getpid()) + ".png";
    desktop.Screenshot(path);
    return path;
}

}  // namespace wmtest
