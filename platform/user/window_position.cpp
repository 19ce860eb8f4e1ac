// Moving, sizing and reordering windows (SetWindowPos), and window regions.
#include <algorithm>

#include "platform/gdi/surface_dc.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"
#include "platform/user/wm_surface.h"

using namespace pelmo::user;

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace pelmo::user {

// Places `w` in its sibling list according to SetWindowPos's insert-after handle.
static void Reorder(Window* w, HWND after) {
    auto& d = TheDesktop();
    auto& list = d.SiblingsOf(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    if (after == HWND_BOTTOM) {
        list.push_back(w);
        return;
    }
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        auto it = list.begin();
        // Ordinary windows stay below topmost ones.
        if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))
            while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
        list.insert(it, w);
        return;
    }
    Window* a = d.Find(after);
    auto it = std::find(list.begin(), list.end(), a);
    if (it == list.end())
        list.insert(list.begin(), w);
    else
        list.insert(it + 1, w);
}

// Everything the window uncovers in its parent gets repainted, children included.
void InvalidateParentArea(Window* w, const RECT& rect_in_parent) {
    if (!w->parent) return;
    Window* p = w->parent;
    InvalidateLocked(p, Area(rect_in_parent), true, true);
}

}  // namespace pelmo::user

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    auto& d = TheDesktop();
    WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
    {
        LockedWindow w(hwnd);
        if (!w) return InvalidWindow(FALSE);
        if (flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->Width();
            wp.cy = w->Height();
        }
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    flags = wp.flags;
    bool topLevel = false;
    bool activate = false;
    bool changed = false;
    {
        LockedWindow w(hwnd);
        if (!w) return FALSE;
        if (wp.cx < 0) wp.cx = 0;
        if (wp.cy < 0) wp.cy = 0;
        RECT old = w->rect;
        bool wasVisible = w->IsVisible();
        RECT now{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        bool moved = now.left != old.left || now.top != old.top;
        bool resized = (now.right - now.left) != (old.right - old.left) ||
                       (now.bottom - now.top) != (old.bottom - old.top);
        if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        bool reordered = false;
        if (!(flags & SWP_NOZORDER) && wp.hwndInsertAfter != hwnd) {
            Reorder(w, wp.hwndInsertAfter);
            reordered = true;
        }
        w->rect = now;
        if (!w->minimized && !w->maximized) w->normalRect = now;
        w->client = ClientRectFor(w->style, w->exStyle, wp.cx, wp.cy);
        topLevel = !w->parent;
        if (topLevel && resized) w->surface = ResizedSurface(w->surface, wp.cx, wp.cy);
        bool nowVisible = w->IsVisible();
        changed =
            moved || resized || reordered || wasVisible != nowVisible || (flags & SWP_FRAMECHANGED);
        if (!(flags & SWP_NOREDRAW)) {
            if (w->parent) {
                if (wasVisible && (moved || resized || !nowVisible || reordered))
                    InvalidateParentArea(w, old);
                if (nowVisible &&
                    (moved || resized || !wasVisible || reordered || (flags & SWP_FRAMECHANGED)))
                    InvalidateWholeTree(w);
            } else if (nowVisible && (resized || !wasVisible || (flags & SWP_FRAMECHANGED))) {
                InvalidateWholeTree(w);
            }
        } else if (topLevel && resized) {
            // The new pixels must still be drawn before they show.
            InvalidateWholeTree(w);
        }
        if ((flags & SWP_FRAMECHANGED) && nowVisible) w->ncPaintPending = true;
        activate = topLevel && (flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE) && !wasVisible;
        if (topLevel && !nowVisible && d.active == hwnd) d.active = nullptr;
        if (d.focus) {
            // A hidden window cannot keep the focus.
            Window* f = d.Find(d.focus);
            if (f && !f->IsVisible()) d.focus = nullptr;
        }
    }
    if (changed) SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (topLevel && changed) NotifyDisplay(hwnd);
    if (activate) ActivateWindow(hwnd, false);
    return TRUE;
}

BOOL WINAPI BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int WINAPI SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    pelmo::gdi::Region shape;
    if (region && !PelmoGetRegion(region, &shape)) return 0;
    {
        LockedWindow w(hwnd);
        if (!w) return 0;
        if (region)
            w->shape = shape;
        else
            w->shape.reset();
        if (redraw && w->IsVisible()) {
            if (w->parent) InvalidateParentArea(w, w->rect);
            InvalidateWholeTree(w);
        }
    }
    // The system owns the region from now on.
    if (region) DeleteObject(region);
    NotifyDisplay(hwnd);
    return 1;
}

int WINAPI GetWindowRgn(HWND hwnd, HRGN region) {
    LockedWindow w(hwnd);
    if (!w || !w->shape || !region) return ERROR;
    PelmoSetRegion(region, *w->shape);
    return w->shape->Kind();
}
