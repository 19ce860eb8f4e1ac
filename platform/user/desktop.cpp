// The desktop: its one instance and lookup, the messages the window manager sends,
// and how it plugs into the message queues (input, then WM_PAINT, then WM_TIMER).
#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"
#include "platform/user/display_sink.h"
#include "platform/user/user.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

Desktop& TheDesktop() {
    static Desktop* desktop = new Desktop;  // lives until exit: threads may still ask
    return *desktop;
}

Window* Desktop::Find(HWND hwnd) const {
    if (!hwnd) return nullptr;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

std::vector<Window*>& Desktop::SiblingsOf(const Window* w) {
    return w->parent ? w->parent->children : topLevels;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return SendMessageA(hwnd, msg, wparam, lparam);
}

void NotifyDisplay(HWND hwnd) {
    auto& d = TheDesktop();
    DisplaySink* sink;
    {
        std::lock_guard lock(d.mu);
        sink = d.sink;
    }
    if (sink) sink->TopLevelChanged(hwnd);
}

bool NextGeneratedMessage(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    if (!ThisThreadInput().inMoveLoop && NextInput(tid, msg, filter, min, max, remove)) return true;
    {
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        HWND target = PaintTargetLocked(
            tid, filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) ? nullptr : filter);
        if (target && filter != reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
            MSG m{target, WM_PAINT, 0, 0, GetTickCount(), d.cursor};
            if (MessageMatches(m, nullptr, min, max)) {
                *msg = m;
                return true;
            }
        }
    }
    return NextTimer(tid, msg, filter, min, max, remove);
}

void EnsureHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        WindowSystemHooks hooks;
        hooks.process_sent = [] { return ProcessSentMessages(); };
        hooks.next_generated = [](DWORD tid, MSG* msg, HWND filter, UINT min, UINT max,
                                  bool remove) {
            return NextGeneratedMessage(tid, msg, filter, min, max, remove);
        };
        hooks.next_due = [](DWORD tid) { return NextTimerDue(tid); };
        hooks.cursor_pos = [] {
            POINT p;
            GetCursorPos(&p);
            return p;
        };
        SetWindowSystemHooks(std::move(hooks));
        // A thread's windows, timers and input go with it. No window procedure runs
        // then: the thread is already ending.
        kernel::AddThreadExitHook([](DWORD tid) {
            std::vector<HWND> gone;
            {
                auto& d = TheDesktop();
                std::lock_guard lock(d.mu);
                d.input.erase(tid);
                std::erase_if(d.timers, [&](const Timer& t) { return t.thread == tid; });
                if (d.grabThread == tid) d.grabThread = 0;
                for (Window* t : std::vector<Window*>(d.topLevels))
                    if (t->thread == tid) {
                        gone.push_back(t->hwnd);
                        ForgetWindowTree(t);
                    }
            }
            for (HWND h : gone) NotifyDisplay(h);
        });
    });
}

}  // namespace pelmo::user
