// The active window and the keyboard focus.
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

void ActivateWindow(HWND hwnd, bool byMouse) {
    auto& d = TheDesktop();
    HWND old;
    HWND root;
    {
        LockedWindow w(hwnd);
        if (!w) return;
        Window* r = w->Root();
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
            Window* w = d.Find(hwnd);
            if (!w) return InvalidWindow(nullptr);
            Window* r = w->Root();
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
