// Region handles: creating, combining and testing regions (the geometry is region.cpp's).
#include <algorithm>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/surface_dc.h"

using namespace pelmo::gdi;

BOOL PelmoGetRegion(HRGN region, Region* out) {
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r || !out) return FALSE;
    std::lock_guard lock(r->mutex);
    *out = r->region;
    return TRUE;
}

BOOL PelmoSetRegion(HRGN region, const Region& value) {
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r) return FALSE;
    std::lock_guard lock(r->mutex);
    r->region = value;
    return TRUE;
}

HRGN PelmoCreateRegion(const Region& value) {
    auto r = std::make_shared<RegionObject>();
    r->region = value;
    return Register(std::move(r));
}

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
    return PelmoCreateRegion(Region(OrderedRect(left, top, right, bottom)));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom) {
    return PelmoCreateRegion(Region::Ellipse(OrderedRect(left, top, right, bottom)));
}

HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    return PelmoSetRegion(region, Region(OrderedRect(left, top, right, bottom)));
}

int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    auto d = LookupRegion(dest), a = LookupRegion(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    Region ra, rb;
    {
        std::lock_guard lock(a->mutex);
        ra = a->region;
    }
    if (mode != RGN_COPY) {
        auto b = LookupRegion(src2);
        if (!b) return ERROR;
        std::lock_guard lock(b->mutex);
        rb = b->region;
    }
    Region result = Region::Combine(ra, rb, mode);
    int kind = result.Kind();
    std::lock_guard lock(d->mutex);
    d->region = std::move(result);
    return kind;
}

BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
    Region ra, rb;
    if (!PelmoGetRegion(a, &ra) || !PelmoGetRegion(b, &rb)) return ERROR;
    return ra == rb ? TRUE : FALSE;
}

int WINAPI OffsetRgn(HRGN region, int dx, int dy) {
    auto r = LookupRegion(region);
    if (!r) return ERROR;
    std::lock_guard lock(r->mutex);
    r->region.Offset(dx, dy);
    return r->region.Kind();
}

int WINAPI GetRgnBox(HRGN region, LPRECT box) {
    auto r = LookupRegion(region);
    if (!r || !box) return ERROR;
    std::lock_guard lock(r->mutex);
    *box = r->region.Bounds();
    return r->region.Kind();
}

BOOL WINAPI PtInRegion(HRGN region, int x, int y) {
    auto r = LookupRegion(region);
    if (!r) return FALSE;
    std::lock_guard lock(r->mutex);
    return r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL WINAPI RectInRegion(HRGN region, const RECT* rect) {
    auto r = LookupRegion(region);
    if (!r || !rect) return FALSE;
    std::lock_guard lock(r->mutex);
    return r->region.Overlaps(*rect) ? TRUE : FALSE;
}
