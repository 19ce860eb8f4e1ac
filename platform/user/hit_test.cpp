// Finding the window at a point.
#include "platform/user/wm_internal.h"

namespace pelmo::user {

static bool InWindow(const Window* w, POINT screen) {
    POINT o = w->Origin();
    RECT r{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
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
// children let clicks through to their parent, as on the classic platform.
Window* DeepestChildAt(Window* w, POINT screen) {
    for (;;) {
        POINT co = w->ClientOrigin();
        RECT cr = RectOffset(w->ClientBox(), co.x, co.y);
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

using namespace pelmo::user;

HWND WINAPI WindowFromPoint(POINT point) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* t = TopLevelAt(point);
    if (!t) return nullptr;
    return DeepestChildAt(t, point)->hwnd;
}

HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    LockedWindow p(parent);
    if (!p) return nullptr;
    POINT co = p->ClientOrigin();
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
