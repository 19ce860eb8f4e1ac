// Input translation: raw mouse and key events into the messages a thread retrieves, and
// the key and button state.
#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

ThreadInput& ThisThreadInput() {
    thread_local ThreadInput input;
    return input;
}

namespace {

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
    if (Window* c = d.Find(d.capture)) return c->thread;
    Window* t = TopLevelAt(screen);
    if (!t) return 0;
    return DeepestChildAt(t, screen)->thread;
}

DWORD KeyThreadLocked() {
    auto& d = TheDesktop();
    if (Window* f = d.Find(d.focus)) return f->thread;
    if (Window* a = d.Find(d.active)) return a->thread;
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
        Window* target = d.Find(d.focus);
        if (!target) target = d.Find(d.active);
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
        if (Window* c = d.Find(d.capture)) {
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
            LockedWindow w(target);
            if (!w || !w->parent) return false;
            target = w->parent->hwnd;
        }
    }
    // A disabled top-level window (a modal box is up) takes no mouse input; a press
    // brings the enabled window it owns forward instead.
    HWND popup = nullptr;
    {
        LockedWindow w(target);
        if (!w) return false;
        Window* root = w->Root();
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

    bool buttons[3] = {ThisThreadInput().buttons[0], ThisThreadInput().buttons[1],
                       ThisThreadInput().buttons[2]};
    int b = ButtonIndex(in.kind);
    if (b >= 0) buttons[b] = IsDown(in.kind);
    UINT kind = in.kind;
    if (IsDown(kind)) {
        // A second press soon after the first, close by, of a class that asks for it.
        bool dbl = false;
        {
            LockedWindow w(target);
            dbl = w && (w->cls->style & CS_DBLCLKS) && ThisThreadInput().lastDownKind == kind &&
                  ThisThreadInput().lastDownWindow == target &&
                  in.time - ThisThreadInput().lastDownTime <= GetDoubleClickTime() &&
                  std::abs(in.pt.x - ThisThreadInput().lastDown.x) <=
                      GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                  std::abs(in.pt.y - ThisThreadInput().lastDown.y) <=
                      GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        }
        if (commit) {
            ThisThreadInput().lastDown = in.pt;
            ThisThreadInput().lastDownKind = dbl ? 0 : kind;
            ThisThreadInput().lastDownTime = in.time;
            ThisThreadInput().lastDownWindow = target;
        }
        if (dbl) kind += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
        if (commit) {
            // A press activates the window's top-level window.
            HWND root = GetAncestor(target, GA_ROOT);
            if (root && GetActiveWindow() != root) SetActiveWindow(root);
        }
    }
    if (commit)
        for (int i = 0; i < 3; ++i) ThisThreadInput().buttons[i] = buttons[i];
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


}  // namespace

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
        bool fits = ok && MessageMatches(m, filter, min, max);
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

WPARAM KeyModifiers() {
    WPARAM k = 0;
    if (QueueKeyState(VK_SHIFT) & 0x8000) k |= MK_SHIFT;
    if (QueueKeyState(VK_CONTROL) & 0x8000) k |= MK_CONTROL;
    return k;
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
    if (b >= 0) ThisThreadInput().buttons[b] = IsDown(in.kind);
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

}  // namespace pelmo::user

using namespace pelmo::user;

SHORT WINAPI GetKeyState(int vk) { return QueueKeyState(vk); }

SHORT WINAPI GetAsyncKeyState(int vk) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    return (d.keys[vk & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

DWORD WINAPI GetMessagePos() {
    MSG m = LastMessage();
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y)));
}

UINT WINAPI GetDoubleClickTime() { return 500; }

BOOL WINAPI MessageBeep(UINT) { return TRUE; }
