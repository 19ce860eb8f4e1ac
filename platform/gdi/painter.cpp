// The software painter: spans, fills and blended rows through a DC's clip, with the
// pen's and brush's colours and patterns.
#include <algorithm>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/painter.h"
#include "platform/gdi/surface_dc.h"

namespace pelmo::gdi {

COLORREF PenColour(const HDC__* dc) {
    const PenObject* p = dc->state.pen.get();
    return p->dcColour ? dc->state.dcPenColour : p->colour;
}

bool BrushColour(const HDC__* dc, const BrushObject* b, COLORREF* out) {
    if (!b || b->style == BS_NULL) return false;
    if (b->sysColour >= 0)
        *out = PelmoSysColor(b->sysColour);
    else if (b->dcColour)
        *out = dc->state.dcBrushColour;
    else
        *out = b->colour;
    return true;
}

bool BrushColour(const HDC__* dc, HBRUSH brush, COLORREF* out) {
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= 31) {
        *out = PelmoSysColor(static_cast<int>(v) - 1);
        return true;
    }
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    return b && BrushColour(dc, b.get(), out);
}

bool GetBrushPaint(const HDC__* dc, const BrushObject* b, BrushPaint* out) {
    COLORREF c;
    if (!BrushColour(dc, b, &c)) return false;
    out->pixel = ToPixel(c);
    out->pattern.clear();
    if (b->style == BS_PATTERN && !b->pattern.empty()) {
        out->pattern = b->pattern;
        if (b->monoPattern) {
            const uint32_t fg = ToPixel(dc->state.textColour), bg = ToPixel(dc->state.bkColour);
            for (uint32_t& v : out->pattern) v = (v & 0xFFFFFF) ? bg : fg;
        }
        out->pw = b->pw;
        out->ph = b->ph;
        out->ox = dc->origin.x;
        out->oy = dc->origin.y;
    }
    return true;
}

bool GetBrushPaint(const HDC__* dc, HBRUSH brush, BrushPaint* out) {
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= 31) {
        out->pixel = ToPixel(PelmoSysColor(static_cast<int>(v) - 1));
        out->pattern.clear();
        return true;
    }
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    return b && GetBrushPaint(dc, b.get(), out);
}

Paint::~Paint() {
    bool notify = !IsEmptyRect(touched_) && s_.MarkDirtyLockedWasClean(touched_);
    lock_.unlock();
    if (notify) s_.NotifyDirty();
}

Paint::Paint(HDC__* dc, const RECT& limit) : Paint(dc) {
    limited_ = true;
    limit_ = limit;
    // Where the limit leaves one rectangle of the clip (text in one place, the usual
    // case), that rectangle alone clips, as fast as a simple clip.
    int n = 0;
    RECT only{0, 0, 0, 0};
    for (const RECT& c : clip_.Rects()) {
        RECT i = IntersectRects(c, limit);
        if (IsEmptyRect(i)) continue;
        if (++n > 1) return;
        only = i;
    }
    simple_ = true;
    one_ = only;  // empty when nothing is left: every row and fill is then empty
    limited_ = false;
}

void Paint::Touch(const RECT& r) { touched_ = UnionRects(touched_, r); }

void Paint::MixRun(uint32_t* d, LONG n, uint32_t p) {
    if (mix_ == R2_COPYPEN) {
        std::fill(d, d + n, p);
        return;
    }
    for (LONG i = 0; i < n; ++i) {
        uint32_t v = d[i], r;
        switch (mix_) {
            case R2_BLACK: r = 0; break;
            case R2_NOTMERGEPEN: r = ~(v | p); break;
            case R2_MASKNOTPEN: r = v & ~p; break;
            case R2_NOTCOPYPEN: r = ~p; break;
            case R2_MASKPENNOT: r = p & ~v; break;
            case R2_NOT: r = ~v; break;
            case R2_XORPEN: r = v ^ p; break;
            case R2_NOTMASKPEN: r = ~(v & p); break;
            case R2_MASKPEN: r = v & p; break;
            case R2_NOTXORPEN: r = ~(v ^ p); break;
            case R2_NOP: r = v; break;
            case R2_MERGENOTPEN: r = v | ~p; break;
            case R2_MERGEPENNOT: r = p | ~v; break;
            case R2_MERGEPEN: r = v | p; break;
            case R2_WHITE: r = 0xFFFFFF; break;
            default: r = p; break;
        }
        d[i] = r & 0xFFFFFF;
    }
}

void Paint::Span(LONG y, LONG x0, LONG x1, uint32_t pixel) {
    LimitColumns(x0, x1);
    if (x1 <= x0) return;
    for (const RECT& c : Row(y)) {
        LONG a = std::max(x0, c.left), b = std::min(x1, c.right);
        if (a >= b) continue;
        MixRun(s_.row(y) + a, b - a, pixel);
        Touch(RECT{a, y, b, y + 1});
    }
}

void Paint::Span(LONG y, LONG x0, LONG x1, const BrushPaint& b) {
    if (!b.tiled()) return Span(y, x0, x1, b.pixel);
    LimitColumns(x0, x1);
    for (const RECT& c : Row(y)) {
        LONG a = std::max(x0, c.left), e = std::min(x1, c.right);
        if (a >= e) continue;
        uint32_t* d = s_.row(y);
        for (LONG x = a; x < e; ++x) MixRun(d + x, 1, b.At(x, y));
        Touch(RECT{a, y, e, y + 1});
    }
}

void Paint::Fill(const RECT& r0, uint32_t pixel) {
    const RECT r = limited_ ? IntersectRects(r0, limit_) : r0;
    if (IsEmptyRect(r)) return;
    for (const RECT& c : Rects()) {
        RECT i = IntersectRects(r, c);
        if (IsEmptyRect(i)) continue;
        for (LONG y = i.top; y < i.bottom; ++y) MixRun(s_.row(y) + i.left, i.right - i.left, pixel);
        Touch(i);
    }
}

void Paint::Fill(const RECT& r, const BrushPaint& b) {
    if (!b.tiled()) return Fill(r, b.pixel);
    const RECT bounds = IntersectRects(r, clip_.Bounds());
    for (LONG y = bounds.top; y < bounds.bottom; ++y) Span(y, r.left, r.right, b);
}

void Paint::Pixel(LONG x, LONG y, uint32_t pixel) {
    if (limited_ && (x < limit_.left || x >= limit_.right)) return;
    bool inside = false;
    for (const RECT& c : Row(y)) inside |= x >= c.left && x < c.right;
    if (!inside) return;
    MixRun(s_.row(y) + x, 1, pixel);
    Touch(RECT{x, y, x + 1, y + 1});
}

void Paint::BlendRow(LONG y, LONG x0, const uint8_t* cov, int n, uint32_t pixel) {
    const uint32_t sr = (pixel >> 16) & 0xFF, sg = (pixel >> 8) & 0xFF, sb = pixel & 0xFF;
    for (const RECT& c : Row(y)) {
        LONG a = std::max(x0, c.left), b = std::min<LONG>(x0 + n, c.right);
        LimitColumns(a, b);
        if (a >= b) continue;
        uint32_t* d = s_.row(y);
        for (LONG x = a; x < b; ++x) {
            uint32_t k = cov[x - x0];
            if (k == 0) continue;
            if (k == 255) {
                d[x] = pixel;
                continue;
            }
            uint32_t v = d[x], inv = 255 - k;
            uint32_t r = (sr * k + ((v >> 16) & 0xFF) * inv + 127) / 255;
            uint32_t g = (sg * k + ((v >> 8) & 0xFF) * inv + 127) / 255;
            uint32_t bl = (sb * k + (v & 0xFF) * inv + 127) / 255;
            d[x] = (r << 16) | (g << 8) | bl;
        }
        Touch(RECT{a, y, b, y + 1});
    }
}

}  // namespace pelmo::gdi
