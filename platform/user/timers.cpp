// Timers: SetTimer and KillTimer, and the WM_TIMER the queues generate.
#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

using Clock = std::chrono::steady_clock;

bool NextTimer(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    if (!MessageMatches(MSG{nullptr, WM_TIMER, 0, 0, 0, {0, 0}}, nullptr, min, max)) return false;
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto now = Clock::now();
    Timer* best = nullptr;
    for (Timer& t : d.timers) {
        if (t.thread != tid || t.due > now) continue;
        MSG m{t.hwnd, WM_TIMER, 0, 0, 0, {0, 0}};
        if (!MessageMatches(m, filter, 0, 0)) continue;
        if (!best || t.due < best->due) best = &t;
    }
    if (!best) return false;
    *msg = MSG{best->hwnd,     WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc),
               GetTickCount(), d.cursor};
    // One tick per period at most: a late tick is not made up for.
    if (remove) best->due = now + std::chrono::milliseconds(best->period);
    return true;
}

std::optional<Clock::time_point> NextTimerDue(DWORD tid) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    std::optional<Clock::time_point> best;
    for (const Timer& t : d.timers)
        if (t.thread == tid && (!best || t.due < *best)) best = t.due;
    return best;
}

}  // namespace pelmo::user

using namespace pelmo::user;

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    EnsureHooks();
    auto& d = TheDesktop();
    DWORD tid;
    {
        std::lock_guard lock(d.mu);
        if (hwnd) {
            Window* w = d.Find(hwnd);
            if (!w) return InvalidWindow(0);
            tid = w->thread;
        } else {
            tid = GetCurrentThreadId();
        }
        if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
        if (elapse > 0x7FFFFFFF) elapse = 0x7FFFFFFF;
        auto due = Clock::now() + std::chrono::milliseconds(elapse);
        auto it = std::find_if(d.timers.begin(), d.timers.end(), [&](const Timer& t) {
            return t.hwnd == hwnd && t.id == id && (hwnd || t.thread == tid);
        });
        if (it != d.timers.end()) {
            it->period = elapse;
            it->proc = proc;
            it->due = due;
        } else {
            if (!hwnd) id = d.nextThreadTimer++;
            d.timers.push_back(Timer{hwnd, id, tid, elapse, proc, due});
        }
    }
    WakeThreadFor(tid, QS_TIMER);
    return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    DWORD tid = GetCurrentThreadId();
    auto n = std::erase_if(d.timers, [&](const Timer& t) {
        return t.hwnd == hwnd && t.id == id && (hwnd || t.thread == tid);
    });
    return n ? TRUE : FALSE;
}
