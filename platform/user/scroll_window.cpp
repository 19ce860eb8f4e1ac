// ScrollWindow(Ex): the scrolled area is repainted, not moved.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/user/wm_internal.h"

using namespace pelmo::user;

int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                          HRGN update, LPRECT update_rect, UINT flags) {
    RECT area;
    {
        LockedWindow w(hwnd);
        if (!w) return ERROR;
        area = scroll ? *scroll : w->ClientBox();
        if (clip) area = pelmo::gdi::IntersectRects(area, *clip);
    }
    if (flags & SW_SCROLLCHILDREN) {
        std::vector<HWND> kids;
        {
            LockedWindow w(hwnd);
            if (w)
                for (Window* c : w->children) kids.push_back(c->hwnd);
        }
        for (HWND c : kids) {
            RECT r;
            GetWindowRect(c, &r);
            POINT p{r.left, r.top};
            ScreenToClient(hwnd, &p);
            SetWindowPos(c, nullptr, p.x + dx, p.y + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The contents are drawn again rather than moved: the whole area needs painting.
    if (update) {
        HRGN r = CreateRectRgnIndirect(&area);
        CombineRgn(update, r, nullptr, RGN_COPY);
        DeleteObject(r);
    }
    if (update_rect) *update_rect = area;
    if (flags & SW_INVALIDATE) InvalidateRect(hwnd, &area, (flags & SW_ERASE) ? TRUE : FALSE);
    return pelmo::gdi::IsEmptyRect(area) ? NULLREGION : SIMPLEREGION;
}

BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}
