// Showing and hiding, minimising, maximising and restoring, placement, and enabling.
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

using namespace pelmo::user;

namespace {

// Where a minimised window goes: out of sight, as on the classic platform.
constexpr int kIconicPosition = -32000;

BOOL Minimize(HWND hwnd, bool activate_other) {
    auto& d = TheDesktop();
    RECT r{};
    {
        LockedWindow w(hwnd);
        if (!w) return FALSE;
        if (w->minimized) return TRUE;
        if (!w->maximized) w->normalRect = w->rect;
        w->minimized = true;
        w->style |= WS_MINIMIZE;
        r = w->rect;
        if (d.active == hwnd && activate_other) d.active = nullptr;
        if (d.focus) {
            Window* f = d.Find(d.focus);
            if (f && f->Root() == w) d.focus = nullptr;
        }
    }
    SetWindowPos(hwnd, nullptr, kIconicPosition, kIconicPosition, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    NotifyDisplay(hwnd);
    return TRUE;
}

BOOL Restore(HWND hwnd, bool activate) {
    RECT r{};
    bool wasMin;
    {
        LockedWindow w(hwnd);
        if (!w) return FALSE;
        wasMin = w->minimized;
        if (!w->minimized && !w->maximized) return TRUE;
    }
    if (wasMin && !SendMessageA(hwnd, WM_QUERYOPEN, 0, 0)) return FALSE;
    {
        LockedWindow w(hwnd);
        if (!w) return FALSE;
        w->minimized = false;
        w->maximized = false;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        r = w->normalRect;
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
    {
        LockedWindow w(hwnd);
        if (w) InvalidateWholeTree(w);
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    NotifyDisplay(hwnd);
    if (activate) ActivateWindow(hwnd, false);
    return TRUE;
}

BOOL Maximize(HWND hwnd) {
    auto& d = TheDesktop();
    RECT target{};
    {
        LockedWindow w(hwnd);
        if (!w) return FALSE;
        if (!w->minimized && !w->maximized) w->normalRect = w->rect;
        w->minimized = false;
        w->maximized = true;
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        // The frame lies just outside the work area.
        RECT c = ClientRectFor(w->style, w->exStyle, 1000, 1000);
        int b = c.left;
        target = RECT{d.workArea.left - b, d.workArea.top - b, d.workArea.right + b,
                      d.workArea.bottom + b};
    }
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    RECT c{};
    GetClientRect(hwnd, &c);
    SendMessageA(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(c.right, c.bottom));
    return TRUE;
}

}  // namespace

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    bool wasVisible, minimized, maximized, topLevel;
    {
        LockedWindow w(hwnd);
        if (!w) return InvalidWindow(FALSE);
        wasVisible = (w->style & WS_VISIBLE) != 0;
        minimized = w->minimized;
        maximized = w->maximized;
        topLevel = !w->parent;
    }
    switch (cmd) {
        case SW_HIDE:
            if (wasVisible) {
                SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
                SetWindowPos(
                    hwnd, nullptr, 0, 0, 0, 0,
                    SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
            Minimize(hwnd, true);
            break;
        case SW_SHOWMAXIMIZED:
            if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
            Maximize(hwnd);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (minimized || maximized)
                Restore(hwnd, topLevel);
            else if (!wasVisible)
                SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
            break;
        case SW_SHOW:
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
        default:
            if (!wasVisible) {
                SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
                SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                                 (cmd == SW_SHOW ? 0 : SWP_NOACTIVATE));
            }
            break;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    LockedWindow w(hwnd);
    return (w && w->IsVisible()) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
    LockedWindow w(hwnd);
    return (w && w->minimized) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
    LockedWindow w(hwnd);
    return (w && w->maximized) ? TRUE : FALSE;
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    LockedWindow w(hwnd);
    if (!w || !placement) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    if (w->minimized)
        placement->showCmd = SW_SHOWMINIMIZED;
    else if (w->maximized)
        placement->showCmd = SW_SHOWMAXIMIZED;
    else if (w->style & WS_VISIBLE)
        placement->showCmd = SW_SHOWNORMAL;
    else
        placement->showCmd = SW_HIDE;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = (w->minimized || w->maximized) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL WINAPI SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!placement || !IsWindow(hwnd)) return FALSE;
    const RECT& r = placement->rcNormalPosition;
    {
        LockedWindow w(hwnd);
        if (w && (w->minimized || w->maximized)) {
            w->normalRect = r;
        }
    }
    if (!IsIconic(hwnd) && !IsZoomed(hwnd))
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    auto& d = TheDesktop();
    bool wasDisabled;
    bool loseFocus = false;
    {
        LockedWindow w(hwnd);
        if (!w) return InvalidWindow(FALSE);
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        if (!enable && d.focus) {
            for (Window* f = d.Find(d.focus); f; f = f->parent)
                if (f == w) loseFocus = true;
        }
        if (!enable && d.capture == hwnd) d.capture = nullptr;
    }
    if (loseFocus) SetFocus(nullptr);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    LockedWindow w(hwnd);
    return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}
