// Shapes, lines, pixels and 3-D edges.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/painter.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/surface_dc.h"

using namespace pelmo::gdi;

namespace {

RECT Moved(RECT r, POINT off) {
    r = ClampRect(r);
    return RECT{r.left + off.x, r.top + off.y, r.right + off.x, r.bottom + off.y};
}

RECT Normalised(int l, int t, int r, int b) {
    return ClampRect(RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)});
}

int PenWidth(const HDC__* dc) {
    const PenObject* p = dc->state.pen.get();
    return p->style == PS_NULL ? 0 : std::max(p->width, 1);
}

// Row spans of a shape: a rounded rectangle with corner ellipse ew x eh (0 = square,
// full size = ellipse).
struct Shape {
    RECT r;
    LONG ew, eh;
    bool Row(LONG y, LONG* x0, LONG* x1) const {
        if (IsEmptyRect(r) || y < r.top || y >= r.bottom) return false;
        LONG w = r.right - r.left, h = r.bottom - r.top;
        LONG cw = std::min(ew, w), ch = std::min(eh, h);
        if (cw <= 1 || ch <= 1) {
            *x0 = r.left;
            *x1 = r.right;
            return true;
        }
        if (cw >= w && ch >= h) return EllipseRowSpan(r, y, x0, x1);
        LONG half = ch / 2;
        RECT corner;
        if (y < r.top + half)
            corner = RECT{r.left, r.top, r.left + cw, r.top + ch};
        else if (y >= r.bottom - (ch - half))
            corner = RECT{r.left, r.bottom - ch, r.left + cw, r.bottom};
        else {
            *x0 = r.left;
            *x1 = r.right;
            return true;
        }
        LONG a, b;
        if (!EllipseRowSpan(corner, y, &a, &b)) return false;
        LONG inset = a - r.left;  // the right corner mirrors the left one
        *x0 = a;
        *x1 = r.right - inset;
        return *x1 > *x0;
    }
};

// Fills the inner shape with the brush and the ring between outer and inner with the
// pen, in one primitive.
void DrawShape(HDC__* dc, const Shape& outer, const Shape& inner, bool outline, bool fill,
               COLORREF penColour, const BrushPaint& brush) {
    Paint p(dc);
    p.SetMix(dc->state.rop2);
    uint32_t pen = ToPixel(penColour);
    const RECT bounds = p.clip().Bounds();
    for (LONG y = std::max(outer.r.top, bounds.top); y < std::min(outer.r.bottom, bounds.bottom);
         ++y) {
        LONG o0, o1;
        if (!outer.Row(y, &o0, &o1)) continue;
        LONG i0, i1;
        bool hasInner = inner.Row(y, &i0, &i1);
        if (!outline) {
            if (fill) p.Span(y, o0, o1, brush);
            continue;
        }
        if (!hasInner) {
            p.Span(y, o0, o1, pen);
            continue;
        }
        p.Span(y, o0, std::max(o0, i0), pen);
        if (fill) p.Span(y, i0, i1, brush);
        p.Span(y, std::min(i1, o1), o1, pen);
    }
}

BOOL ShapeCall(HDC hdc, int l, int t, int r, int b, int ew, int eh, bool ellipse) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return FALSE;
    POINT off = SurfaceOffset(dc);
    RECT box = Moved(Normalised(l, t, r, b), off);
    int w = PenWidth(dc);
    BrushPaint brush;
    bool fill = GetBrushPaint(dc, dc->state.brush.get(), &brush);
    if (ellipse) {
        ew = box.right - box.left;
        eh = box.bottom - box.top;
    }
    if (w == 0) {
        // Without a pen the shape is one pixel smaller to the right and bottom.
        box.right -= 1;
        box.bottom -= 1;
        if (ellipse) {
            ew -= 1;
            eh -= 1;
        }
        Shape s{box, ew, eh};
        if (fill) DrawShape(dc, s, s, false, true, 0, brush);
        return TRUE;
    }
    Shape outer{box, ew, eh};
    RECT in{box.left + w, box.top + w, box.right - w, box.bottom - w};
    Shape inner{in, std::max(ew - 2 * w, 0), std::max(eh - 2 * w, 0)};
    DrawShape(dc, outer, inner, true, fill, PenColour(dc), brush);
    return TRUE;
}

// Cuts the segment to `box` (Liang-Barsky); FALSE when nothing of it lies inside.
// *endCut tells whether the far end moved, so that its pixel is then drawn.
bool ClipSegment(const RECT& box, LONG* x0, LONG* y0, LONG* x1, LONG* y1, bool* endCut) {
    double t0 = 0, t1 = 1;
    const double dx = double(*x1) - *x0, dy = double(*y1) - *y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(*x0) - box.left, double(box.right - 1) - *x0, double(*y0) - box.top,
                         double(box.bottom - 1) - *y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
    *endCut = t1 < 1;
    LONG nx0 = static_cast<LONG>(std::lround(*x0 + t0 * dx)),
         ny0 = static_cast<LONG>(std::lround(*y0 + t0 * dy));
    LONG nx1 = static_cast<LONG>(std::lround(*x0 + t1 * dx)),
         ny1 = static_cast<LONG>(std::lround(*y0 + t1 * dy));
    *x0 = nx0;
    *y0 = ny0;
    *x1 = nx1;
    *y1 = ny1;
    return true;
}

// One line from (x0, y0) to (x1, y1), end point excluded, in surface coordinates.
void Line(Paint& p, LONG x0, LONG y0, LONG x1, LONG y1, int width, uint32_t pixel) {
    // Long lines are first cut to what can be visible, so that far-off end points cost
    // nothing; short ones are walked whole, so that their pixels never shift.
    const RECT clip = p.clip().Bounds();
    if (IsEmptyRect(clip)) return;
    const RECT box{clip.left - width - 1, clip.top - width - 1, clip.right + width + 1,
                   clip.bottom + width + 1};
    if (x0 < box.left || x0 >= box.right || y0 < box.top || y0 >= box.bottom || x1 < box.left ||
        x1 >= box.right || y1 < box.top || y1 >= box.bottom) {
        bool endCut = false;
        if (!ClipSegment(box, &x0, &y0, &x1, &y1, &endCut)) return;
        if (endCut) {
            // The real end lies beyond the box: draw through the cut point.
            LONG sx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0), sy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
            x1 += sx;
            y1 += sy;
        }
    }
    LONG dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    LONG err = dx + dy;
    int lo = (width - 1) / 2, hi = width - lo;
    while (x0 != x1 || y0 != y1) {
        if (width <= 1)
            p.Pixel(x0, y0, pixel);
        else
            p.Fill(RECT{x0 - lo, y0 - lo, x0 + hi, y0 + hi}, pixel);
        LONG e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !rect) return 0;
    BrushPaint b;
    if (!GetBrushPaint(dc, brush, &b)) return reinterpret_cast<uintptr_t>(brush) ? 1 : 0;
    Paint p(dc);
    p.Fill(Moved(*rect, SurfaceOffset(dc)), b);
    return 1;
}

int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !rect) return 0;
    COLORREF c;
    if (!BrushColour(dc, brush, &c)) return 0;
    RECT r = Moved(*rect, SurfaceOffset(dc));
    if (IsEmptyRect(r)) return 1;
    uint32_t px = ToPixel(c);
    Paint p(dc);
    p.Fill(RECT{r.left, r.top, r.right, r.top + 1}, px);
    p.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, px);
    p.Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, px);
    p.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, px);
    return 1;
}

BOOL WINAPI InvertRect(HDC hdc, const RECT* rect) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !rect) return FALSE;
    RECT r = Moved(*rect, SurfaceOffset(dc));
    Paint p(dc);
    for (const RECT& c : p.clip().Rects()) {
        RECT i = IntersectRects(r, c);
        for (LONG y = i.top; y < i.bottom; ++y)
            for (LONG x = i.left; x < i.right; ++x) p.surface().row(y)[x] ^= 0xFFFFFF;
        p.Touch(i);
    }
    return TRUE;
}

BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rect) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !rect) return FALSE;
    RECT r = Moved(*rect, SurfaceOffset(dc));
    if (IsEmptyRect(r)) return TRUE;
    Paint p(dc);
    auto dot = [&](LONG x, LONG y) {
        if (((x + y) & 1) == 0 && p.clip().Contains(x, y)) {
            p.surface().row(y)[x] ^= 0xFFFFFF;
            p.Touch(RECT{x, y, x + 1, y + 1});
        }
    };
    for (LONG x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 != r.top) dot(x, r.bottom - 1);
    }
    for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 != r.left) dot(r.right - 1, y);
    }
    return TRUE;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return ShapeCall(hdc, left, top, right, bottom, 0, 0, false);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return ShapeCall(hdc, left, top, right, bottom, 0, 0, true);
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    return ShapeCall(hdc, left, top, right, bottom, std::abs(width), std::abs(height), false);
}

BOOL WINAPI FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
    HDC__* dc = LookupDC(hdc);
    Region r;
    if (!dc || !PelmoGetRegion(region, &r)) return FALSE;
    BrushPaint b;
    if (!GetBrushPaint(dc, brush, &b)) return FALSE;
    POINT off = SurfaceOffset(dc);
    r.Offset(off.x, off.y);
    Paint p(dc);
    for (const RECT& rc : r.Rects()) p.Fill(rc, b);
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    return SetPointAttr(LookupDC(hdc), &DCState::pos, ClampPoint(POINT{x, y}), old);
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pos) {
    return GetPointAttr(LookupDC(hdc), &DCState::pos, pos);
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return FALSE;
    POINT from = dc->state.pos;
    dc->state.pos = ClampPoint(POINT{x, y});
    x = dc->state.pos.x;
    y = dc->state.pos.y;
    int w = PenWidth(dc);
    if (w == 0) return TRUE;
    POINT off = SurfaceOffset(dc);
    Paint p(dc);
    p.SetMix(dc->state.rop2);
    Line(p, from.x + off.x, from.y + off.y, x + off.x, y + off.y, w, ToPixel(PenColour(dc)));
    return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* points, int count) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !points || count < 2) return FALSE;
    int w = PenWidth(dc);
    if (w == 0) return TRUE;
    POINT off = SurfaceOffset(dc);
    uint32_t px = ToPixel(PenColour(dc));
    Paint p(dc);
    p.SetMix(dc->state.rop2);
    for (int i = 1; i < count; ++i) {
        POINT a = ClampPoint(points[i - 1]), b = ClampPoint(points[i]);
        Line(p, a.x + off.x, a.y + off.y, b.x + off.x, b.y + off.y, w, px);
    }
    return TRUE;
}

BOOL WINAPI Polygon(HDC hdc, const POINT* points, int count) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !points || count < 2) return FALSE;
    POINT off = SurfaceOffset(dc);
    std::vector<POINT> pts(points, points + count);
    LONG top = ClampCoord(pts[0].y) + off.y, bottom = top;
    for (POINT& q : pts) {
        q = ClampPoint(q);
        q.x += off.x;
        q.y += off.y;
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    Paint p(dc);
    p.SetMix(dc->state.rop2);
    BrushPaint brush;
    if (GetBrushPaint(dc, dc->state.brush.get(), &brush)) {
        // Scanlines through pixel centres; a pixel is inside when its centre is.
        const bool winding = dc->state.polyFillMode == WINDING;
        std::vector<std::pair<double, int>> xs;
        const RECT bounds = p.clip().Bounds();
        for (LONG y = std::max(top, bounds.top); y < std::min(bottom, bounds.bottom); ++y) {
            double cy = y + 0.5;
            xs.clear();
            for (size_t i = 0; i < pts.size(); ++i) {
                const POINT& a = pts[i];
                const POINT& b = pts[(i + 1) % pts.size()];
                if (a.y == b.y) continue;
                bool up = a.y > b.y;
                double y0 = up ? b.y : a.y, y1 = up ? a.y : b.y;
                if (cy < y0 || cy >= y1) continue;
                double x = a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
                xs.emplace_back(x, up ? -1 : 1);
            }
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                wind += xs[i].second;
                bool inside = winding ? wind != 0 : (i % 2) == 0;
                if (!inside) continue;
                LONG x0 = static_cast<LONG>(std::ceil(xs[i].first - 0.5));
                LONG x1 = static_cast<LONG>(std::ceil(xs[i + 1].first - 0.5));
                p.Span(y, x0, x1, brush);
            }
        }
    }
    int w = PenWidth(dc);
    if (w > 0) {
        uint32_t px = ToPixel(PenColour(dc));
        for (size_t i = 0; i < pts.size(); ++i) {
            const POINT& a = pts[i];
            const POINT& b = pts[(i + 1) % pts.size()];
            Line(p, a.x, a.y, b.x, b.y, w, px);
        }
    }
    return TRUE;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return CLR_INVALID;
    POINT off = SurfaceOffset(dc);
    x = ClampCoord(x);
    y = ClampCoord(y);
    Paint p(dc);
    if (!p.clip().Contains(x + off.x, y + off.y)) return CLR_INVALID;
    p.Pixel(x + off.x, y + off.y, ToPixel(colour));
    return colour & 0xFFFFFF;
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF colour) {
    return SetPixel(hdc, x, y, colour) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return CLR_INVALID;
    POINT off = SurfaceOffset(dc);
    LONG sx = ClampCoord(x) + off.x, sy = ClampCoord(y) + off.y;
    if (!EffectiveClip(dc).Contains(sx, sy)) return CLR_INVALID;
    std::lock_guard lock(dc->surface->mutex());
    return FromPixel(dc->surface->row(sy)[sx]);
}

BOOL WINAPI DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !rect) return FALSE;
    enum {
        HILIGHT = 20,
        LIGHT = 22,
        SHADOW = 16,
        DKSHADOW = 21,
        FACE = 15,
        WINDOWFRAME = 6,
        WINDOW = 5
    };
    // Colours of the outer and inner borders: top-left and bottom-right each.
    int outerTL = -1, outerBR = -1, innerTL = -1, innerBR = -1;
    if (edge & BDR_RAISEDOUTER) outerTL = LIGHT, outerBR = DKSHADOW;
    if (edge & BDR_SUNKENOUTER) outerTL = SHADOW, outerBR = HILIGHT;
    if (edge & BDR_RAISEDINNER) innerTL = HILIGHT, innerBR = SHADOW;
    if (edge & BDR_SUNKENINNER) innerTL = DKSHADOW, innerBR = LIGHT;
    if (flags & BF_SOFT) {
        // Soft buttons swap the highlights of the two borders.
        if (edge & BDR_RAISEDOUTER) outerTL = HILIGHT;
        if (edge & BDR_RAISEDINNER) innerTL = LIGHT;
        if (edge & BDR_SUNKENOUTER) outerBR = HILIGHT;
        if (edge & BDR_SUNKENINNER) innerBR = LIGHT;
    }
    if (flags & BF_MONO) {
        if (outerTL >= 0) outerTL = outerBR = WINDOWFRAME;
        if (innerTL >= 0) innerTL = innerBR = WINDOW;
    } else if (flags & BF_FLAT) {
        if (outerTL >= 0) outerTL = outerBR = SHADOW;
        if (innerTL >= 0) innerTL = innerBR = FACE;
    }
    RECT r = ClampRect(*rect);
    POINT off = SurfaceOffset(dc);
    {
        Paint p(dc);
        auto border = [&](int tl, int br) {
            if (tl < 0 || IsEmptyRect(r)) return;
            RECT s = Moved(r, off);
            uint32_t a = ToPixel(PelmoSysColor(tl)), b = ToPixel(PelmoSysColor(br));
            // Bottom and right run the full length, so they own the two odd corners.
            if (flags & BF_TOP) p.Fill(RECT{s.left, s.top, s.right - 1, s.top + 1}, a);
            if (flags & BF_LEFT) p.Fill(RECT{s.left, s.top, s.left + 1, s.bottom - 1}, a);
            if (flags & BF_BOTTOM) p.Fill(RECT{s.left, s.bottom - 1, s.right, s.bottom}, b);
            if (flags & BF_RIGHT) p.Fill(RECT{s.right - 1, s.top, s.right, s.bottom}, b);
            if (flags & BF_LEFT) ++r.left;
            if (flags & BF_TOP) ++r.top;
            if (flags & BF_RIGHT) --r.right;
            if (flags & BF_BOTTOM) --r.bottom;
        };
        if (!(flags & BF_DIAGONAL)) {
            border(outerTL, outerBR);
            border(innerTL, innerBR);
        }
        if ((flags & BF_MIDDLE) && !IsEmptyRect(r))
            p.Fill(Moved(r, off), ToPixel(PelmoSysColor((flags & BF_MONO) ? WINDOW : FACE)));
    }
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}
