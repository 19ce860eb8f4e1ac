// The software painter: one drawing primitive's access to a surface through a DC's
// clip (the surface's lock held meanwhile), with the pen's and brush's colours.
#pragma once

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace pelmo::gdi {

// How a brush paints one primitive: a solid pixel or a tiled pattern.
struct BrushPaint {
    uint32_t pixel = 0;
    std::vector<uint32_t> pattern;  // pw x ph, already in the DC's colours
    int pw = 0, ph = 0;
    LONG ox = 0, oy = 0;  // surface position of the pattern's (0, 0)
    bool tiled() const { return !pattern.empty(); }
    uint32_t At(LONG x, LONG y) const {
        LONG px = (x - ox) % pw, py = (y - oy) % ph;
        if (px < 0) px += pw;
        if (py < 0) py += ph;
        return pattern[static_cast<size_t>(py) * pw + px];
    }
};

COLORREF PenColour(const HDC__* dc);
// How a brush paints in this DC, FALSE for a null brush. Handles 1..31 are system colours.
bool GetBrushPaint(const HDC__* dc, HBRUSH brush, BrushPaint* out);
bool GetBrushPaint(const HDC__* dc, const BrushObject* brush, BrushPaint* out);
// Colour of a brush, FALSE for a null brush. Brush handles 1..31 are system colours.
bool BrushColour(const HDC__* dc, HBRUSH brush, COLORREF* out);
bool BrushColour(const HDC__* dc, const BrushObject* brush, COLORREF* out);

// Holds a surface's mutex for one primitive and records what the primitive touched.
class Paint {
public:
    explicit Paint(HDC__* dc)
        : s_(*dc->surface),
          clip_(EffectiveClip(dc)),
          simple_(clip_.Rects().size() == 1),
          lock_(s_.mutex()) {
        if (simple_) one_ = clip_.Rects().front();
    }
    // Also limited to `limit` (surface coordinates) for this one primitive, as text
    // clipped to its rectangle is; clip() stays the DC's.
    Paint(HDC__* dc, const RECT& limit);
    ~Paint();
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

    Surface& surface() { return s_; }
    const Region& clip() const { return clip_; }
    // Fills [x0, x1) of row y (surface coordinates), clipped.
    void Span(LONG y, LONG x0, LONG x1, uint32_t pixel);
    // Fills a rectangle (surface coordinates), clipped.
    void Fill(const RECT& r, uint32_t pixel);
    void Pixel(LONG x, LONG y, uint32_t pixel);
    // The same with a brush, solid or tiled.
    void Span(LONG y, LONG x0, LONG x1, const BrushPaint& brush);
    void Fill(const RECT& r, const BrushPaint& brush);
    // Blends a coverage row: cov[i] for pixel x0 + i.
    void BlendRow(LONG y, LONG x0, const uint8_t* cov, int n, uint32_t pixel);
    void Touch(const RECT& r);
    // Mix mode for the pixels that follow (lines and shapes use the DC's; text, fills
    // and blits always copy).
    void SetMix(int rop2) { mix_ = rop2; }

private:
    void MixRun(uint32_t* d, LONG n, uint32_t pixel);
    // The clip's runs on row y; a one-rectangle clip (the usual case) skips the search.
    std::span<const RECT> Row(LONG y) const {
        if (simple_)
            return y >= one_.top && y < one_.bottom ? std::span<const RECT>(&one_, 1)
                                                    : std::span<const RECT>();
        if (limited_ && (y < limit_.top || y >= limit_.bottom)) return {};
        return clip_.RowSpans(y);
    }
    // The rectangles a fill walks.
    std::span<const RECT> Rects() const {
        return simple_ ? std::span<const RECT>(&one_, 1) : std::span<const RECT>(clip_.Rects());
    }
    // Narrows [x0, x1) to the limit's columns.
    void LimitColumns(LONG& x0, LONG& x1) const {
        if (!limited_) return;
        x0 = std::max(x0, limit_.left);
        x1 = std::min(x1, limit_.right);
    }
    int mix_ = R2_COPYPEN;
    bool limited_ = false;
    RECT limit_{0, 0, 0, 0};
    Surface& s_;
    const Region& clip_;
    bool simple_;  // one rectangle does: one_
    RECT one_{0, 0, 0, 0};
    std::unique_lock<std::mutex> lock_;
    RECT touched_{0, 0, 0, 0};
};

}  // namespace pelmo::gdi
