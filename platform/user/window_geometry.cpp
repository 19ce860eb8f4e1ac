// Where a window lies: origins, the frame's sizes, the visible area a DC may draw, and
// mapping between coordinate systems.
#include "platform/kernel/kernel.h"
#include "platform/gdi/surface.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

POINT Window::Origin() const {
    if (!parent) return POINT{rect.left, rect.top};
    POINT p = parent->ClientOrigin();
    return POINT{p.x + rect.left, p.y + rect.top};
}

POINT Window::ClientOrigin() const {
    POINT p = Origin();
    return POINT{p.x + client.left, p.y + client.top};
}

POINT Window::SurfaceOrigin() const {
    const Window* root = Root();
    POINT o = Origin();
    return POINT{o.x - root->rect.left, o.y - root->rect.top};
}

RECT Window::ScreenRect() const {
    POINT o = Origin();
    return RECT{o.x, o.y, o.x + Width(), o.y + Height()};
}

Window* Window::Root() {
    Window* w = this;
    while (w->parent) w = w->parent;
    return w;
}

const Window* Window::Root() const { return const_cast<Window*>(this)->Root(); }

bool Window::IsVisible() const {
    for (const Window* w = this; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

bool Window::IsWithin(const Window* ancestor) const {
    for (const Window* w = this; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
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
    if (!w->IsVisible() || LockedOut(w)) return Area();
    const Window* root = w;
    while (root->parent) root = root->parent;
    if (root->minimized && w != root) return Area();
    POINT o = w->SurfaceOrigin();
    RECT whole{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
    Area a(client ? RectOffset(w->client, o.x, o.y) : whole);
    if (w->shape) {
        Area s = *w->shape;
        s.Offset(o.x, o.y);
        AreaAnd(a, s);
    }
    for (const Window* c = w; c->parent; c = c->parent) {
        const Window* p = c->parent;
        POINT po = p->SurfaceOrigin();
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
            POINT so = sib->SurfaceOrigin();
            AreaSub(a, RECT{so.x, so.y, so.x + sib->Width(), so.y + sib->Height()});
        }
    }
    if (clipChildren)
        for (const Window* ch : w->children) {
            if (!(ch->style & WS_VISIBLE)) continue;
            POINT co = ch->SurfaceOrigin();
            AreaSub(a, RECT{co.x, co.y, co.x + ch->Width(), co.y + ch->Height()});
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
    put(w->IsVisible());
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
    LockedWindow w(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w->ScreenRect();
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    LockedWindow w(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w->ClientBox();
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
    LockedWindow w(hwnd);
    if (!w || !point) return FALSE;
    POINT o = w->ClientOrigin();
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
    LockedWindow w(hwnd);
    if (!w || !point) return FALSE;
    POINT o = w->ClientOrigin();
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    POINT a{0, 0}, b{0, 0};
    if (from && from != GetDesktopWindow()) {
        Window* w = d.Find(from);
        if (!w) return 0;
        a = w->ClientOrigin();
    }
    if (to && to != GetDesktopWindow()) {
        Window* w = d.Find(to);
        if (!w) return 0;
        b = w->ClientOrigin();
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
