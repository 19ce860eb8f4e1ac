// Window geometry, z-order, showing, minimising, enabling, window regions and
// finding the window at a point.
#include <algorithm>

#include "platform/gdi/surface_dc.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"
#include "platform/user/wm_surface.h"

namespace pelmo::user {

POINT WindowOrigin(const Window* w) {
    if (!w->parent) return POINT{w->rect.left, w->rect.top};
    POINT p = ClientOrigin(w->parent);
    return POINT{p.x + w->rect.left, p.y + w->rect.top};
}

POINT ClientOrigin(const Window* w) {
    POINT p = WindowOrigin(w);
    return POINT{p.x + w->client.left, p.y + w->client.top};
}

POINT SurfaceOrigin(const Window* w) {
    const Window* root = w;
    while (root->parent) root = root->parent;
    POINT o = WindowOrigin(w);
    return POINT{o.x - root->rect.left, o.y - root->rect.top};
}

bool IsVisibleLocked(const Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

int CaptionHeight(DWORD style, DWORD ex_style) {
    if (!HasCaption(style)) return 0;
    return GetSystemMetrics((ex_style & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

static int FrameWidth(DWORD style, DWORD ex_style) {
    int b = 0;
    if (style & WS_THICKFRAME)
        b = GetSystemMetrics(SM_CXFRAME);
    else if ((ex_style & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME))
        b = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        b = GetSystemMetrics(SM_CXBORDER);
    if (ex_style & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
    if (ex_style & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
    return b;
}

RECT ClientRectFor(DWORD style, DWORD ex_style, int width, int height) {
    int b = FrameWidth(style, ex_style);
    int cap = CaptionHeight(style, ex_style);
    RECT r{b, b + cap, width - b, height - b};
    if (style & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

static bool LockedOut(const Window* w) {
    auto& d = TheDesktop();
    if (!d.locked) return false;
    for (; w; w = w->parent)
        if (w->hwnd == d.locked) return true;
    return false;
}

Area VisibleArea(const Window* w, bool client, bool clipChildren) {
    if (!IsVisibleLocked(w) || LockedOut(w)) return Area();
    const Window* root = w;
    while (root->parent) root = root->parent;
    if (root->minimized && w != root) return Area();
    POINT o = SurfaceOrigin(w);
    RECT whole{o.x, o.y, o.x + (w->rect.right - w->rect.left),
               o.y + (w->rect.bottom - w->rect.top)};
    Area a(client ? RectOffset(w->client, o.x, o.y) : whole);
    if (w->shape) {
        Area s = *w->shape;
        s.Offset(o.x, o.y);
        AreaAnd(a, s);
    }
    for (const Window* c = w; c->parent; c = c->parent) {
        const Window* p = c->parent;
        POINT po = SurfaceOrigin(p);
        a.IntersectWith(RectOffset(p->client, po.x, po.y));
        if (p->shape) {
            Area s = *p->shape;
            s.Offset(po.x, po.y);
            AreaAnd(a, s);
        }
        // Siblings in front cover it; transparent ones draw over it afterwards.
        for (const Window* sib : p->children) {
            if (sib == c) break;
            if (!(sib->style & WS_VISIBLE) || (sib->exStyle & WS_EX_TRANSPARENT)) continue;
            POINT so = SurfaceOrigin(sib);
            AreaSub(a, RECT{so.x, so.y, so.x + (sib->rect.right - sib->rect.left),
                            so.y + (sib->rect.bottom - sib->rect.top)});
        }
    }
    if (clipChildren)
        for (const Window* ch : w->children) {
            if (!(ch->style & WS_VISIBLE)) continue;
            POINT co = SurfaceOrigin(ch);
            AreaSub(a, RECT{co.x, co.y, co.x + (ch->rect.right - ch->rect.left),
                            co.y + (ch->rect.bottom - ch->rect.top)});
        }
    if (root->surface) a.IntersectWith(root->surface->bounds());
    return a;
}

void VisibleAreaKey(const Window* w, bool client, bool clipChildren, std::vector<LONG>& key) {
    // Mirrors VisibleArea: every value it reads, variable-length parts led by their
    // length so that different inputs never give the same list.
    key.clear();
    auto put = [&](LONG v) { key.push_back(v); };
    auto putRect = [&](const RECT& r) {
        put(r.left);
        put(r.top);
        put(r.right);
        put(r.bottom);
    };
    auto putShape = [&](const std::optional<Area>& shape) {
        if (!shape) {
            put(-1);
            return;
        }
        put(static_cast<LONG>(shape->Rects().size()));
        for (const RECT& r : shape->Rects()) putRect(r);
    };
    put(client);
    put(clipChildren);
    put(IsVisibleLocked(w));
    put(LockedOut(w));
    const Window* root = w;
    LONG depth = 0;
    for (; root->parent; root = root->parent) ++depth;
    put(depth);
    put(root->minimized);
    put(root->surface ? root->surface->width() : -1);
    put(root->surface ? root->surface->height() : -1);
    putRect(w->rect);
    putRect(w->client);
    putShape(w->shape);
    for (const Window* c = w; c->parent; c = c->parent) {
        const Window* p = c->parent;
        putRect(p->rect);
        putRect(p->client);
        putShape(p->shape);
        LONG n = 0;
        for (const Window* sib : p->children) {
            if (sib == c) break;
            ++n;
        }
        put(n);
        for (const Window* sib : p->children) {
            if (sib == c) break;
            put(static_cast<LONG>(sib->style & WS_VISIBLE));
            put(static_cast<LONG>(sib->exStyle & WS_EX_TRANSPARENT));
            putRect(sib->rect);
        }
    }
    if (clipChildren) {
        put(static_cast<LONG>(w->children.size()));
        for (const Window* ch : w->children) {
            put(static_cast<LONG>(ch->style & WS_VISIBLE));
            putRect(ch->rect);
        }
    }
}

}  // namespace pelmo::user

using namespace pelmo::user;

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT o = WindowOrigin(w);
    *rect =
        RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !point) return FALSE;
    POINT o = ClientOrigin(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !point) return FALSE;
    POINT o = ClientOrigin(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    POINT a{0, 0}, b{0, 0};
    if (from && from != GetDesktopWindow()) {
        Window* w = FindWindowLocked(from);
        if (!w) return 0;
        a = ClientOrigin(w);
    }
    if (to && to != GetDesktopWindow()) {
        Window* w = FindWindowLocked(to);
        if (!w) return 0;
        b = ClientOrigin(w);
    }
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD ex_style) {
    if (!rect) return FALSE;
    // The frame is the same on every side but the top, which also has the caption.
    RECT c = ClientRectFor(style & ~(WS_VSCROLL | WS_HSCROLL), ex_style, 10000, 10000);
    rect->left -= c.left;
    rect->top -= c.top;
    rect->right += 10000 - c.right;
    rect->bottom += 10000 - c.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace pelmo::user {

void ActivateWindow(HWND hwnd, bool byMouse);

// Places `w` in its sibling list according to SetWindowPos's insert-after handle.
static void Reorder(Window* w, HWND after) {
    auto& d = TheDesktop();
    auto& list = w->parent ? w->parent->children : d.topLevels;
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
    Window* a = FindWindowLocked(after);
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
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->rect.right - w->rect.left;
            wp.cy = w->rect.bottom - w->rect.top;
        }
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    flags = wp.flags;
    bool topLevel = false;
    bool activate = false;
    bool changed = false;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        if (wp.cx < 0) wp.cx = 0;
        if (wp.cy < 0) wp.cy = 0;
        RECT old = w->rect;
        bool wasVisible = IsVisibleLocked(w);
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
        bool nowVisible = IsVisibleLocked(w);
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
            Window* f = FindWindowLocked(d.focus);
            if (f && !IsVisibleLocked(f)) d.focus = nullptr;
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

namespace {

// Where a minimised window goes: out of sight, as on the platform.
constexpr int kIconicPosition = -32000;

BOOL Minimize(HWND hwnd, bool activate_other) {
    auto& d = TheDesktop();
    RECT r{};
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        if (w->minimized) return TRUE;
        if (!w->maximized) w->normalRect = w->rect;
        w->minimized = true;
        w->style |= WS_MINIMIZE;
        r = w->rect;
        if (d.active == hwnd && activate_other) d.active = nullptr;
        if (d.focus) {
            Window* f = FindWindowLocked(d.focus);
            if (f && RootOf(f) == w) d.focus = nullptr;
        }
    }
    SetWindowPos(hwnd, nullptr, kIconicPosition, kIconicPosition, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    NotifyDisplay(hwnd);
    return TRUE;
}

BOOL Restore(HWND hwnd, bool activate) {
    auto& d = TheDesktop();
    RECT r{};
    bool wasMin;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        wasMin = w->minimized;
        if (!w->minimized && !w->maximized) return TRUE;
    }
    if (wasMin && !SendMessageA(hwnd, WM_QUERYOPEN, 0, 0)) return FALSE;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        w->minimized = false;
        w->maximized = false;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        r = w->normalRect;
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
    {
        std::lock_guard lock(d.mu);
        if (Window* w = FindWindowLocked(hwnd)) InvalidateWholeTree(w);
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
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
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
    auto& d = TheDesktop();
    bool wasVisible, minimized, maximized, topLevel;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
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
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    return (w && IsVisibleLocked(w)) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    return (w && w->minimized) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    return (w && w->maximized) ? TRUE : FALSE;
}

BOOL WINAPI OpenIcon(HWND hwnd) {
    return IsWindow(hwnd) ? (ShowWindow(hwnd, SW_RESTORE), TRUE) : FALSE;
}
BOOL WINAPI CloseWindow(HWND hwnd) {
    return IsWindow(hwnd) ? (ShowWindow(hwnd, SW_MINIMIZE), TRUE) : FALSE;
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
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
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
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
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        if (!enable && d.focus) {
            for (Window* f = FindWindowLocked(d.focus); f; f = f->parent)
                if (f == w) loseFocus = true;
        }
        if (!enable && d.capture == hwnd) d.capture = nullptr;
    }
    if (loseFocus) SetFocus(nullptr);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

int WINAPI SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    pelmo::gdi::Region shape;
    if (region && !PelmoGetRegion(region, &shape)) return 0;
    auto& d = TheDesktop();
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        if (region)
            w->shape = shape;
        else
            w->shape.reset();
        if (redraw && IsVisibleLocked(w)) {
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
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !w->shape || !region) return ERROR;
    PelmoSetRegion(region, *w->shape);
    return w->shape->Kind();
}

namespace pelmo::user {

static bool InWindow(const Window* w, POINT screen) {
    POINT o = WindowOrigin(w);
    RECT r{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    if (!RectContains(r, screen.x, screen.y)) return false;
    if (w->shape && !w->shape->Contains(screen.x - o.x, screen.y - o.y)) return false;
    return true;
}

// The front-most visible top-level window under a screen point.
Window* TopLevelAt(POINT screen) {
    auto& d = TheDesktop();
    for (Window* t : d.topLevels)
        if ((t->style & WS_VISIBLE) && !t->minimized && InWindow(t, screen)) return t;
    return nullptr;
}

// The deepest visible, enabled child of `w` under the point (or `w` itself). Disabled
// children let clicks through to their parent, as on the platform.
Window* DeepestChildAt(Window* w, POINT screen) {
    for (;;) {
        POINT co = ClientOrigin(w);
        RECT cr = RectOffset(
            RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}, co.x,
            co.y);
        if (!RectContains(cr, screen.x, screen.y)) return w;
        Window* next = nullptr;
        for (Window* c : w->children) {
            if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
            if (InWindow(c, screen)) {
                next = c;
                break;
            }
        }
        if (!next) return w;
        w = next;
    }
}

}  // namespace pelmo::user

HWND WINAPI WindowFromPoint(POINT point) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* t = TopLevelAt(point);
    if (!t) return nullptr;
    return DeepestChildAt(t, point)->hwnd;
}

HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* p = FindWindowLocked(parent);
    if (!p) return nullptr;
    POINT co = ClientOrigin(p);
    POINT screen{point.x + co.x, point.y + co.y};
    RECT cr{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (!RectContains(cr, point.x, point.y)) return nullptr;
    for (Window* c : p->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
        if (InWindow(c, screen)) return c->hwnd;
    }
    return parent;
}

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}
