// Painting: update regions, WM_PAINT and WM_ERASEBKGND, paint and window device
// contexts (usable from any thread), RedrawWindow, LockWindowUpdate.
#include <algorithm>
#include <unordered_map>

#include "platform/gdi/surface_dc.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"
#include "platform/user/wm_surface.h"

namespace pelmo::user {

static RECT ClientBounds(const Window* w) { return w->ClientBox(); }

void InvalidateLocked(Window* w, const Area& client_area, bool erase, bool children) {
    if (!w->IsVisible()) return;
    Area a = client_area.Intersected(ClientBounds(w));
    if (!a.IsEmpty()) {
        AreaAdd(w->update, a);
        if (erase) w->erasePending = true;
        WakeThread(w->thread);
    }
    if (!children && (w->style & WS_CLIPCHILDREN)) return;
    for (Window* c : w->children) {
        if (!(c->style & WS_VISIBLE)) continue;
        // The area in the child's window coordinates, then in its client coordinates.
        Area sub = client_area.Intersected(c->rect);
        if (sub.IsEmpty()) continue;
        sub.Offset(-c->rect.left, -c->rect.top);
        if (sub.Bounds().left < c->client.left || sub.Bounds().top < c->client.top ||
            sub.Bounds().right > c->client.right || sub.Bounds().bottom > c->client.bottom) {
            c->ncPaintPending = true;
            WakeThread(c->thread);
        }
        sub.Offset(-c->client.left, -c->client.top);
        InvalidateLocked(c, sub, erase, children);
    }
}

void InvalidateWholeTree(Window* w) {
    if (!w->IsVisible()) return;
    w->ncPaintPending = true;
    WakeThread(w->thread);
    InvalidateLocked(w, Area(ClientBounds(w)), true, false);
    for (Window* c : w->children) InvalidateWholeTree(c);
}

namespace {

// DCs handed out by GetDC/BeginPaint, so that ReleaseDC and WindowFromDC know them.
// The map's nodes are reused: a GetDC/ReleaseDC round trip for every frame allocates
// nothing.
using DcOwnerMap = std::unordered_map<HDC, HWND>;
constexpr size_t kSpareOwnerNodes = 16;
std::mutex g_dcMutex;
DcOwnerMap& DcOwners() {
    static auto* m = new DcOwnerMap;
    return *m;
}
std::vector<DcOwnerMap::node_type>& SpareOwnerNodes() {  // guarded by g_dcMutex
    static auto* v = [] {
        auto* s = new std::vector<DcOwnerMap::node_type>;
        s->reserve(kSpareOwnerNodes);
        return s;
    }();
    return *v;
}

void RememberDC(HDC hdc, HWND hwnd) {
    std::lock_guard lock(g_dcMutex);
    auto& spare = SpareOwnerNodes();
    if (spare.empty()) {
        DcOwners()[hdc] = hwnd;
        return;
    }
    DcOwnerMap::node_type node = std::move(spare.back());
    spare.pop_back();
    node.key() = hdc;
    node.mapped() = hwnd;
    auto result = DcOwners().insert(std::move(node));
    if (!result.inserted) result.position->second = hwnd;
}

bool ForgetDC(HDC hdc) {
    std::lock_guard lock(g_dcMutex);
    DcOwnerMap::node_type node = DcOwners().extract(hdc);
    if (node.empty()) return false;
    if (SpareOwnerNodes().size() < kSpareOwnerNodes) SpareOwnerNodes().push_back(std::move(node));
    return true;
}

// Where a window DC's (0, 0) lies in the root's surface.
POINT DcOrigin(const Window* w, bool whole) {
    POINT o = w->SurfaceOrigin();
    if (!whole) {
        o.x += w->client.left;
        o.y += w->client.top;
    }
    return o;
}

// A DC over the window's root surface; `device` is its visible area in its own
// coordinates.
HDC MakeDC(Window* w, bool whole, const Area& device) {
    Window* root = w->Root();
    HDC hdc = PelmoCreateSurfaceDC(root->surface, DcOrigin(w, whole), device);
    if (hdc) RememberDC(hdc, w->hwnd);
    return hdc;
}

// GetDC's visible area in device coordinates, recomputed only when the windows moved,
// changed order, showed, hid or were locked.
const Area& DcVisibleArea(Window* w, bool whole, bool clipChildren) {
    VisibleCache& c = w->dcVisible;
    VisibleAreaKey(w, !whole, clipChildren, c.scratch);
    if (!c.valid || c.scratch != c.key) {
        c.area = VisibleArea(w, !whole, clipChildren);
        POINT o = DcOrigin(w, whole);
        c.area.Offset(-o.x, -o.y);
        c.key.swap(c.scratch);
        c.valid = true;
    }
    return c.area;
}

std::shared_ptr<gdi::Surface> ScratchSurface() {
    static auto s = std::make_shared<gdi::Surface>(1, 1);
    return s;
}

}  // namespace

// A window that needs WM_PAINT among `w` and its children: the window before its
// children, transparent children after the others.
static Window* FindPaintTarget(Window* w, DWORD tid) {
    if (!(w->style & WS_VISIBLE)) return nullptr;
    if (w->thread == tid && !w->redrawOff &&
        (!w->update.IsEmpty() || w->ncPaintPending || w->internalPaint))
        return w;
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            Window* c = *it;
            if (((c->exStyle & WS_EX_TRANSPARENT) != 0) != (pass == 1)) continue;
            if (Window* t = FindPaintTarget(c, tid)) return t;
        }
    return nullptr;
}

HWND PaintTargetLocked(DWORD tid, HWND filter) {
    auto& d = TheDesktop();
    if (filter) {
        Window* w = d.Find(filter);
        return w ? (FindPaintTarget(w, tid) ? FindPaintTarget(w, tid)->hwnd : nullptr) : nullptr;
    }
    for (Window* t : d.topLevels)
        if (Window* w = FindPaintTarget(t, tid)) return w->hwnd;
    return nullptr;
}

}  // namespace pelmo::user

using namespace pelmo::user;

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    HideCaretForPaint(hwnd);
    *ps = PAINTSTRUCT{};
    bool nc = false;
    {
        LockedWindow w(hwnd);
        if (!w) return InvalidWindow(nullptr);
        nc = w->ncPaintPending;
        w->ncPaintPending = false;
    }
    if (nc) SendMessageA(hwnd, WM_NCPAINT, 1, 0);
    HDC hdc;
    bool erase;
    {
        LockedWindow w(hwnd);
        if (!w) return nullptr;
        Area update = w->update;
        erase = w->erasePending;
        w->update = Area();
        w->erasePending = false;
        w->internalPaint = false;
        RECT bounds = update.Bounds();
        ps->rcPaint = bounds;
        POINT o = DcOrigin(w, false);
        Area vis = VisibleArea(w, true, (w->style & WS_CLIPCHILDREN) != 0);
        vis.Offset(-o.x, -o.y);
        AreaAnd(vis, update);
        hdc = MakeDC(w, false, vis);
    }
    ps->hdc = hdc;
    ps->fErase = TRUE;
    if (erase && hdc)
        ps->fErase =
            SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    ForgetDC(ps->hdc);
    DeleteDC(ps->hdc);
    return TRUE;
}

HDC WINAPI GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (!hwnd) {
        HDC hdc = PelmoCreateSurfaceDC(ScratchSurface(), POINT{0, 0}, pelmo::gdi::Region());
        if (hdc) RememberDC(hdc, nullptr);
        return hdc;
    }
    pelmo::gdi::Region extra;
    bool haveExtra =
        clip && (flags & (DCX_EXCLUDERGN | DCX_INTERSECTRGN)) && PelmoGetRegion(clip, &extra);
    LockedWindow w(hwnd);
    if (!w) return InvalidWindow(nullptr);
    bool whole = (flags & DCX_WINDOW) != 0;
    bool clipChildren = (flags & DCX_CLIPCHILDREN) || (w->style & WS_CLIPCHILDREN);
    if (!haveExtra) return MakeDC(w, whole, DcVisibleArea(w, whole, clipChildren));
    Area vis = DcVisibleArea(w, whole, clipChildren);
    vis = Area::Combine(vis, extra, (flags & DCX_EXCLUDERGN) ? RGN_DIFF : RGN_AND);
    return MakeDC(w, whole, vis);
}

HDC WINAPI GetDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, 0); }
HDC WINAPI GetWindowDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_WINDOW); }

int WINAPI ReleaseDC(HWND, HDC hdc) {
    if (!hdc || !ForgetDC(hdc)) return 0;
    DeleteDC(hdc);
    return 1;
}

HWND WINAPI WindowFromDC(HDC hdc) {
    std::lock_guard lock(g_dcMutex);
    auto it = DcOwners().find(hdc);
    return it == DcOwners().end() ? nullptr : it->second;
}

static BOOL InvalidateArea(HWND hwnd, const Area* area, BOOL erase, bool children, bool frame) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    if (!hwnd) {
        for (Window* t : d.topLevels) InvalidateWholeTree(t);
        return TRUE;
    }
    Window* w = d.Find(hwnd);
    if (!w) return InvalidWindow(FALSE);
    if (frame && w->IsVisible()) {
        w->ncPaintPending = true;
        WakeThread(w->thread);
    }
    InvalidateLocked(w, area ? *area : Area(w->ClientBox()), erase != FALSE, children);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!rect) return InvalidateArea(hwnd, nullptr, erase, false, false);
    Area a(*rect);
    return InvalidateArea(hwnd, &a, erase, false, false);
}

BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    if (!region) return InvalidateArea(hwnd, nullptr, erase, false, false);
    Area a;
    if (!PelmoGetRegion(region, &a)) return FALSE;
    return InvalidateArea(hwnd, &a, erase, false, false);
}

static BOOL ValidateArea(HWND hwnd, const Area* area) {
    LockedWindow w(hwnd);
    if (!w) return FALSE;
    if (!area) {
        w->update = Area();
        w->erasePending = false;
        w->internalPaint = false;
    } else {
        AreaSub(w->update, *area);
        if (w->update.IsEmpty()) w->erasePending = false;
    }
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
    if (!rect) return ValidateArea(hwnd, nullptr);
    Area a(*rect);
    return ValidateArea(hwnd, &a);
}

BOOL WINAPI ValidateRgn(HWND hwnd, HRGN region) {
    if (!region) return ValidateArea(hwnd, nullptr);
    Area a;
    if (!PelmoGetRegion(region, &a)) return FALSE;
    return ValidateArea(hwnd, &a);
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
    bool doErase = false;
    BOOL any;
    {
        LockedWindow w(hwnd);
        if (!w) return FALSE;
        any = w->update.IsEmpty() ? FALSE : TRUE;
        if (rect) *rect = w->update.Bounds();
        doErase = erase && any && w->erasePending;
    }
    if (doErase) {
        // Erasing now, through a DC clipped to the update area.
        HDC hdc = GetDCEx(hwnd, nullptr, 0);
        if (hdc) {
            SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
            ReleaseDC(hwnd, hdc);
        }
        LockedWindow w(hwnd);
        if (w) w->erasePending = false;
    }
    return any;
}

int WINAPI GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    LockedWindow w(hwnd);
    if (!w || !region) return ERROR;
    PelmoSetRegion(region, w->update);
    return w->update.Kind();
}

namespace {

bool NeedsPaint(HWND hwnd) {
    LockedWindow w(hwnd);
    return w && w->IsVisible() && !w->redrawOff &&
           (!w->update.IsEmpty() || w->ncPaintPending || w->internalPaint);
}

std::vector<HWND> ChildrenOf(HWND hwnd) {
    std::vector<HWND> out;
    LockedWindow w(hwnd);
    if (w)
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
            out.push_back((*it)->hwnd);
    return out;
}

void PaintNow(HWND hwnd, bool children) {
    if (NeedsPaint(hwnd)) SendMessageA(hwnd, WM_PAINT, 0, 0);
    if (!children) return;
    for (HWND c : ChildrenOf(hwnd)) PaintNow(c, true);
}

}  // namespace

BOOL WINAPI UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PaintNow(hwnd, true);
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    Area area;
    bool haveArea = false;
    if (region) {
        if (!PelmoGetRegion(region, &area)) return FALSE;
        haveArea = true;
    } else if (rect) {
        area = Area(*rect);
        haveArea = true;
    }
    if (flags & RDW_INVALIDATE)
        InvalidateArea(hwnd, haveArea ? &area : nullptr, (flags & RDW_ERASE) ? TRUE : FALSE,
                       (flags & RDW_ALLCHILDREN) != 0, (flags & RDW_FRAME) != 0);
    if (flags & RDW_INTERNALPAINT) {
        LockedWindow w(hwnd);
        if (w) {
            w->internalPaint = true;
            WakeThread(w->thread);
        }
    }
    if (flags & RDW_VALIDATE) {
        ValidateArea(hwnd, haveArea ? &area : nullptr);
        if (flags & RDW_NOFRAME) {
            LockedWindow w(hwnd);
            if (w) w->ncPaintPending = false;
        }
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        if (!hwnd) {
            std::vector<HWND> tops;
            {
                auto& d = TheDesktop();
                std::lock_guard lock(d.mu);
                for (Window* t : d.topLevels)
                    if (t->thread == GetCurrentThreadId()) tops.push_back(t->hwnd);
            }
            for (HWND t : tops) PaintNow(t, true);
        } else {
            PaintNow(hwnd, !(flags & RDW_NOCHILDREN));
        }
    }
    return TRUE;
}

BOOL WINAPI LockWindowUpdate(HWND hwnd) {
    auto& d = TheDesktop();
    HWND unlocked = nullptr;
    {
        std::lock_guard lock(d.mu);
        if (hwnd) {
            if (d.locked && d.locked != hwnd) return FALSE;
            if (!d.Find(hwnd)) return FALSE;
            d.locked = hwnd;
            return TRUE;
        }
        unlocked = d.locked;
        d.locked = nullptr;
        // What was drawn meanwhile was thrown away: draw it all again.
        if (Window* w = d.Find(unlocked)) InvalidateWholeTree(w);
    }
    return TRUE;
}
