// Clipping: the clip a DC draws through, and the application's clip on top of it.
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/surface_dc.h"

namespace pelmo::gdi {

void InvalidateClip(HDC__* dc) { dc->clipValid = false; }

const Region& EffectiveClip(HDC__* dc) {
    if (dc->clipValid) return dc->effectiveClip;
    // Built in the DC's own storage: a window DC fetched for every frame computes this
    // each time and must not allocate.
    const RECT bounds = dc->surface->bounds();
    Region& clip = dc->effectiveClip;
    if (dc->hasVisible) {
        if (dc->state.hasClip)
            clip = Region::Combine(dc->visible, dc->state.clip, RGN_AND);
        else
            clip = dc->visible;
        clip.Offset(dc->origin.x, dc->origin.y);
    } else if (dc->state.hasClip) {
        clip = dc->state.clip;
        clip.Offset(dc->origin.x, dc->origin.y);
    } else {
        clip.Assign(bounds);
    }
    clip.IntersectWith(bounds);
    dc->clipValid = true;
    return clip;
}

}  // namespace pelmo::gdi

using namespace pelmo::gdi;

namespace {

// The clip an ExtSelectClipRgn combines with: the application clip, or everything
// the DC can draw to.
Region CurrentClipDevice(HDC__* dc) {
    if (dc->state.hasClip) return dc->state.clip;
    if (dc->hasVisible) return dc->visible;
    RECT b = dc->surface->bounds();
    Region r(b);
    r.Offset(-dc->origin.x, -dc->origin.y);
    return r;
}

int ResultKind(HDC__* dc) {
    InvalidateClip(dc);
    return EffectiveClip(dc).Kind();
}

}  // namespace

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (!region) {
        if (mode != RGN_COPY) return ERROR;
        dc->state.hasClip = false;
        dc->state.clip = Region();
        return ResultKind(dc);
    }
    Region r;
    if (!PelmoGetRegion(region, &r)) return ERROR;
    if (mode != RGN_COPY) r = Region::Combine(CurrentClipDevice(dc), r, mode);
    dc->state.hasClip = true;
    dc->state.clip = std::move(r);
    return ResultKind(dc);
}

int WINAPI SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int WINAPI GetClipBox(HDC hdc, LPRECT box) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !box) return ERROR;
    const Region& clip = EffectiveClip(dc);
    RECT b = clip.Bounds();
    if (!clip.IsEmpty()) {
        POINT off = SurfaceOffset(dc);
        b.left -= off.x;
        b.right -= off.x;
        b.top -= off.y;
        b.bottom -= off.y;
    }
    *box = b;
    return clip.Kind();
}

int WINAPI GetClipRgn(HDC hdc, HRGN region) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !LookupRegion(region)) return -1;
    if (!dc->state.hasClip) return 0;
    PelmoSetRegion(region, dc->state.clip);
    return 1;
}

namespace {

int ClipRect(HDC hdc, int left, int top, int right, int bottom, int mode) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return ERROR;
    POINT off{dc->state.viewportOrg.x - dc->state.windowOrg.x,
              dc->state.viewportOrg.y - dc->state.windowOrg.y};
    RECT r = OrderedRect(int64_t(left) + off.x, int64_t(top) + off.y, int64_t(right) + off.x,
                         int64_t(bottom) + off.y);
    dc->state.clip = Region::Combine(CurrentClipDevice(dc), Region(r), mode);
    dc->state.hasClip = true;
    return ResultKind(dc);
}

}  // namespace

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ClipRect(hdc, left, top, right, bottom, RGN_AND);
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ClipRect(hdc, left, top, right, bottom, RGN_DIFF);
}
