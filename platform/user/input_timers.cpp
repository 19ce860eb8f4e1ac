// Input, timers and the hooks into the message queues; focus, activation and capture;
// the move loop.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

Window* TopLevelAt(POINT screen);
Window* DeepestChildAt(Window* w, POINT screen);
HWND PaintTargetLocked(DWORD tid, HWND filter);

using Clock = std::chrono::steady_clock;

namespace {

// Input state of the thread that retrieves it: the buttons as of the last event it
// took, the last press (for the move loop and double clicks).
struct ThreadInput {
    bool buttons[3]{};
    POINT lastDown{0, 0};
    UINT lastDownKind = 0;
    DWORD lastDownTime = 0;
    HWND lastDownWindow = nullptr;
    int inMoveLoop = 0;
};
thread_local ThreadInput t_input;

bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd != nullptr) return false;
    } else if (filter != nullptr && m.hwnd != filter) {
        return false;
    }
    if (min == 0 && max == 0) return true;
    if (min <= max) return m.message >= min && m.message <= max;
    return m.message >= min || m.message <= max;
}

bool IsMouse(UINT kind) { return kind >= WM_MOUSEMOVE && kind <= WM_MBUTTONUP; }

int ButtonIndex(UINT kind) {
    switch (kind) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: return 1;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: return 2;
    }
    return -1;
}

bool IsDown(UINT kind) {
    return kind == WM_LBUTTONDOWN || kind == WM_RBUTTONDOWN || kind == WM_MBUTTONDOWN;
}

// The thread whose queue gets input at a screen point, 0 for none.
DWORD MouseThreadLocked(POINT screen) {
    auto& d = TheDesktop();
    if (Window* c = FindWindowLocked(d.capture)) return c->thread;
    Window* t = TopLevelAt(screen);
    if (!t) return 0;
    return DeepestChildAt(t, screen)->thread;
}

DWORD KeyThreadLocked() {
    auto& d = TheDesktop();
    if (Window* f = FindWindowLocked(d.focus)) return f->thread;
    if (Window* a = FindWindowLocked(d.active)) return a->thread;
    return 0;
}

void Enqueue(DWORD tid, const RawInput& in) {
    auto& d = TheDesktop();
    auto& q = d.input[tid];
    // Moves coalesce: only the latest position of a run of moves matters.
    if (in.kind == WM_MOUSEMOVE && !q.empty() && q.back().kind == WM_MOUSEMOVE)
        q.back() = in;
    else
        q.push_back(in);
    WakeThreadFor(
        tid, IsMouse(in.kind) ? (in.kind == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON) : QS_KEY);
}

WPARAM MouseKeys(const bool buttons[3]) {
    WPARAM k = 0;
    if (buttons[0]) k |= MK_LBUTTON;
    if (buttons[1]) k |= MK_RBUTTON;
    if (buttons[2]) k |= MK_MBUTTON;
    return k | KeyModifiers();
}

// Turns one raw input event into the message the thread retrieves. False: it goes
// nowhere (nothing under the point, or a disabled window); `target_thread` is set when
// it belongs to another thread's queue instead.
bool Convert(const RawInput& in, MSG* out, DWORD* other_thread, bool commit) {
    auto& d = TheDesktop();
    *other_thread = 0;
    out->time = in.time;
    out->pt = in.pt;
    if (!IsMouse(in.kind)) {
        std::lock_guard lock(d.mu);
        Window* target = FindWindowLocked(d.focus);
        if (!target) target = FindWindowLocked(d.active);
        if (!target) return false;
        if (target->thread != GetCurrentThreadId()) {
            *other_thread = target->thread;
            return false;
        }
        bool alt = (d.keys[VK_MENU] & 0x80) != 0;
        bool down = in.kind == WM_KEYDOWN;
        out->hwnd = target->hwnd;
        out->message = (alt || in.key == VK_F10 || in.key == VK_MENU)
                           ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP)
                           : (down ? WM_KEYDOWN : WM_KEYUP);
        out->wParam = in.key;
        out->lParam = in.keyData;
        return true;
    }
    HWND target = nullptr;
    bool captured = false;
    {
        std::lock_guard lock(d.mu);
        if (Window* c = FindWindowLocked(d.capture)) {
            target = c->hwnd;
            captured = true;
        } else {
            Window* t = TopLevelAt(in.pt);
            if (!t) return false;
            target = DeepestChildAt(t, in.pt)->hwnd;
        }
    }
    LRESULT hit = HTCLIENT;
    if (!captured) {
        for (;;) {
            if (target->thread_id != GetCurrentThreadId()) {
                *other_thread = target->thread_id;
                return false;
            }
            hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(in.pt.x, in.pt.y));
            if (hit != HTTRANSPARENT) break;
            std::lock_guard lock(d.mu);
            Window* w = FindWindowLocked(target);
            if (!w || !w->parent) return false;
            target = w->parent->hwnd;
        }
    }
    // A disabled top-level window (a modal box is up) takes no mouse input; a press
    // brings the enabled window it owns forward instead.
    HWND popup = nullptr;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(target);
        if (!w) return false;
        Window* root = RootOf(w);
        if (root->style & WS_DISABLED) {
            if (IsDown(in.kind))
                for (Window* t : d.topLevels)
                    if (t->owner == root && !(t->style & WS_DISABLED) && (t->style & WS_VISIBLE))
                        popup = t->hwnd;
            if (!popup) return false;
        }
    }
    if (popup) {
        if (commit) SetActiveWindow(popup);
        return false;
    }
    if (hit == HTERROR || hit == HTNOWHERE) return false;

    bool buttons[3] = {t_input.buttons[0], t_input.buttons[1], t_input.buttons[2]};
    int b = ButtonIndex(in.kind);
    if (b >= 0) buttons[b] = IsDown(in.kind);
    UINT kind = in.kind;
    if (IsDown(kind)) {
        // A second press soon after the first, close by, of a class that asks for it.
        bool dbl = false;
        {
            std::lock_guard lock(d.mu);
            Window* w = FindWindowLocked(target);
            dbl = w && (w->cls->style & CS_DBLCLKS) && t_input.lastDownKind == kind &&
                  t_input.lastDownWindow == target &&
                  in.time - t_input.lastDownTime <= GetDoubleClickTime() &&
                  std::abs(in.pt.x - t_input.lastDown.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                  std::abs(in.pt.y - t_input.lastDown.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        }
        if (commit) {
            t_input.lastDown = in.pt;
            t_input.lastDownKind = dbl ? 0 : kind;
            t_input.lastDownTime = in.time;
            t_input.lastDownWindow = target;
        }
        if (dbl) kind += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
        if (commit) {
            // A press activates the window's top-level window.
            HWND root = GetAncestor(target, GA_ROOT);
            if (root && GetActiveWindow() != root) SetActiveWindow(root);
        }
    }
    if (commit)
        for (int i = 0; i < 3; ++i) t_input.buttons[i] = buttons[i];
    out->hwnd = target;
    if (hit == HTCLIENT) {
        POINT c = in.pt;
        ScreenToClient(target, &c);
        out->message = kind;
        out->wParam = MouseKeys(buttons);
        out->lParam = MAKELPARAM(c.x, c.y);
    } else {
        out->message = kind - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        out->wParam = static_cast<WPARAM>(hit);
        out->lParam = MAKELPARAM(in.pt.x, in.pt.y);
    }
    return true;
}

bool NextInput(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    auto& d = TheDesktop();
    for (;;) {
        RawInput in;
        {
            std::lock_guard lock(d.mu);
            auto it = d.input.find(tid);
            if (it == d.input.end() || it->second.empty()) return false;
            in = it->second.front();
        }
        DWORD other = 0;
        MSG m{};
        // Hit testing may send messages; only the final retrieval commits its effects.
        bool ok = Convert(in, &m, &other, false);
        bool fits = ok && Matches(m, filter, min, max);
        if (ok && !fits) return false;
        if (ok && !remove) {
            *msg = m;
            return true;
        }
        if (ok) ok = Convert(in, &m, &other, true);
        {
            std::lock_guard lock(d.mu);
            auto& q = d.input[tid];
            if (!q.empty()) q.erase(q.begin());
            if (other) {
                // It belongs to another thread's window now: hand it over.
                d.input[other].push_back(in);
                WakeThreadFor(other, QS_INPUT);
            }
        }
        if (ok) {
            *msg = m;
            return true;
        }
    }
}

bool NextTimer(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    if (!Matches(MSG{nullptr, WM_TIMER, 0, 0, 0, {0, 0}}, nullptr, min, max)) return false;
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto now = Clock::now();
    Timer* best = nullptr;
    for (Timer& t : d.timers) {
        if (t.thread != tid || t.due > now) continue;
        MSG m{t.hwnd, WM_TIMER, 0, 0, 0, {0, 0}};
        if (!Matches(m, filter, 0, 0)) continue;
        if (!best || t.due < best->due) best = &t;
    }
    if (!best) return false;
    *msg = MSG{best->hwnd,     WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc),
               GetTickCount(), d.cursor};
    // One tick per period at most: a late tick is not made up for.
    if (remove) best->due = now + std::chrono::milliseconds(best->period);
    return true;
}

}  // namespace

WPARAM KeyModifiers() {
    WPARAM k = 0;
    if (QueueKeyState(VK_SHIFT) & 0x8000) k |= MK_SHIFT;
    if (QueueKeyState(VK_CONTROL) & 0x8000) k |= MK_CONTROL;
    return k;
}

bool NextGeneratedMessage(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    if (!t_input.inMoveLoop && NextInput(tid, msg, filter, min, max, remove)) return true;
    {
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        HWND target = PaintTargetLocked(
            tid, filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) ? nullptr : filter);
        if (target && filter != reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
            MSG m{target, WM_PAINT, 0, 0, GetTickCount(), d.cursor};
            if (Matches(m, nullptr, min, max)) {
                *msg = m;
                return true;
            }
        }
    }
    return NextTimer(tid, msg, filter, min, max, remove);
}

std::optional<Clock::time_point> NextTimerDue(DWORD tid) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    std::optional<Clock::time_point> best;
    for (const Timer& t : d.timers)
        if (t.thread == tid && (!best || t.due < *best)) best = t.due;
    return best;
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

bool PopInput(DWORD tid, RawInput* out) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto it = d.input.find(tid);
    if (it == d.input.end() || it->second.empty()) return false;
    *out = it->second.front();
    it->second.erase(it->second.begin());
    return true;
}

void NoteRetrievedMouse(const RawInput& in) {
    int b = ButtonIndex(in.kind);
    if (b >= 0) t_input.buttons[b] = IsDown(in.kind);
}

void InjectMouse(UINT kind, POINT screen) {
    EnsureHooks();
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    d.cursor = screen;
    int b = ButtonIndex(kind);
    if (b >= 0) {
        static constexpr int kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        if (IsDown(kind))
            d.keys[kVk[b]] |= 0x80;
        else
            d.keys[kVk[b]] &= 0x7F;
    }
    // Input that follows a press goes where the press went, even outside the window,
    // so that a drag the thread has not started yet still gets its moves.
    DWORD tid = d.grabThread ? d.grabThread : MouseThreadLocked(screen);
    bool held = (d.keys[VK_LBUTTON] | d.keys[VK_RBUTTON] | d.keys[VK_MBUTTON]) & 0x80;
    d.grabThread = held ? tid : 0;
    if (!tid) return;
    Enqueue(tid, RawInput{kind, screen, 0, 0, GetTickCount()});
}

void InjectKey(UINT vk, bool down) {
    EnsureHooks();
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    BYTE& k = d.keys[vk & 0xFF];
    bool wasDown = (k & 0x80) != 0;
    if (down) {
        if (!wasDown) k ^= 0x01;
        k |= 0x80;
    } else {
        k &= 0x7F;
    }
    DWORD tid = KeyThreadLocked();
    if (!tid) return;
    LPARAM data = 1 | (static_cast<LPARAM>(vk & 0xFF) << 16);
    if (down && wasDown) data |= 0x40000000;
    if (!down) data |= static_cast<LPARAM>(0xC0000000u);
    Enqueue(tid, RawInput{down ? static_cast<UINT>(WM_KEYDOWN) : static_cast<UINT>(WM_KEYUP),
                          d.cursor, vk, data, GetTickCount()});
}

void InjectClick(POINT screen) {
    InjectMouse(WM_MOUSEMOVE, screen);
    InjectMouse(WM_LBUTTONDOWN, screen);
    InjectMouse(WM_LBUTTONUP, screen);
}

bool InputPending() {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    for (auto& [tid, q] : d.input)
        if (!q.empty()) return true;
    return false;
}

// ---- activation and focus -----------------------------------------------------------

void ActivateWindow(HWND hwnd, bool byMouse) {
    auto& d = TheDesktop();
    HWND old;
    HWND root;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        Window* r = RootOf(w);
        if (r->style & WS_DISABLED) return;
        root = r->hwnd;
        old = d.active;
        d.active = root;
    }
    SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (old == root) return;
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(root));
    }
    SendMessageA(root, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(root, WM_ACTIVATE, byMouse ? WA_CLICKACTIVE : WA_ACTIVE,
                 reinterpret_cast<LPARAM>(old));
    NotifyDisplay(root);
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
            Window* w = FindWindowLocked(hwnd);
            if (!w) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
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

HWND WINAPI SetActiveWindow(HWND hwnd) {
    HWND old = GetActiveWindow();
    if (!IsWindow(hwnd)) return nullptr;
    ActivateWindow(hwnd, false);
    return old;
}

HWND WINAPI GetActiveWindow() {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    return d.active;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    ActivateWindow(hwnd, false);
    return TRUE;
}

HWND WINAPI GetForegroundWindow() { return GetActiveWindow(); }

HWND WINAPI SetFocus(HWND hwnd) {
    auto& d = TheDesktop();
    HWND old;
    HWND root = nullptr;
    {
        std::lock_guard lock(d.mu);
        old = d.focus;
        if (hwnd) {
            Window* w = FindWindowLocked(hwnd);
            if (!w) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            Window* r = RootOf(w);
            if (r->minimized || (r->style & WS_DISABLED)) return old;
            root = r->hwnd;
        }
        if (old == hwnd) return old;
        d.focus = hwnd;
    }
    if (root && GetActiveWindow() != root) ActivateWindow(root, false);
    if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetFocus() {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    return d.focus;
}

HWND WINAPI SetCapture(HWND hwnd) {
    auto& d = TheDesktop();
    HWND old;
    {
        std::lock_guard lock(d.mu);
        old = d.capture;
        if (!FindWindowLocked(hwnd)) return old;
        d.capture = hwnd;
    }
    if (old && old != hwnd && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

HWND WINAPI GetCapture() {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    return d.capture;
}

BOOL WINAPI ReleaseCapture() {
    auto& d = TheDesktop();
    HWND old;
    {
        std::lock_guard lock(d.mu);
        old = d.capture;
        d.capture = nullptr;
    }
    if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    *point = d.cursor;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
    InjectMouse(WM_MOUSEMOVE, POINT{x, y});
    return TRUE;
}

SHORT WINAPI GetKeyState(int vk) { return QueueKeyState(vk); }

SHORT WINAPI GetAsyncKeyState(int vk) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    return (d.keys[vk & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    // The pointer's shape is the host's; only the handle is remembered.
    static std::atomic<HCURSOR> current{nullptr};
    return current.exchange(cursor);
}

DWORD WINAPI GetMessagePos() {
    MSG m = LastMessage();
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y)));
}

UINT WINAPI GetDoubleClickTime() { return 500; }

BOOL WINAPI MessageBeep(UINT) { return TRUE; }

// ---- the move loop --------------------------------------------------------------------

namespace pelmo::user {

void RunMoveLoop(HWND hwnd, POINT) {
    // The drag starts where the button went down (the press this thread retrieved last),
    // not where the cursor is now: input may already be waiting behind it.
    if (!t_input.buttons[0]) return;
    POINT start = t_input.lastDown;
    RECT r{};
    if (!GetWindowRect(hwnd, &r)) return;
    POINT origin{r.left, r.top};
    {
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (w && w->parent) {
            POINT p = ClientOrigin(w->parent);
            origin.x -= p.x;
            origin.y -= p.y;
        }
    }
    ++t_input.inMoveLoop;
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    DWORD tid = GetCurrentThreadId();
    for (;;) {
        if (!IsWindow(hwnd)) break;
        RawInput in;
        if (!PopInput(tid, &in)) {
            // Keep the thread's other work going (sent messages, paint, timers).
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(m.wParam));
                    break;
                }
                TranslateMessage(&m);
                DispatchMessageA(&m);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            }
            continue;
        }
        NoteRetrievedMouse(in);
        if (in.kind == WM_MOUSEMOVE || in.kind == WM_LBUTTONUP) {
            int x = origin.x + (in.pt.x - start.x);
            int y = origin.y + (in.pt.y - start.y);
            SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (in.kind == WM_LBUTTONUP) break;
        } else if (in.kind == WM_KEYDOWN && in.key == VK_ESCAPE) {
            SetWindowPos(hwnd, nullptr, origin.x, origin.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
    }
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    --t_input.inMoveLoop;
}

}  // namespace pelmo::user
