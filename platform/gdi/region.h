// Regions as sorted lists of disjoint rectangles, in bands: rectangles that share a
// band have the same top and bottom, bands are sorted top to bottom, rectangles within
// a band left to right, and touching rectangles of a band are merged. The same banding
// makes clipping a scanline a binary search plus a walk along one band.
#pragma once

#include <span>
#include <vector>

#include "platform/kernel/wintypes.h"

// Region kinds, as CombineRgn and friends return them.
#ifndef NULLREGION
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#endif
#ifndef RGN_AND
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#endif

namespace pelmo::gdi {

inline bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Intersection; an empty result is returned as {0,0,0,0}.
RECT IntersectRects(const RECT& a, const RECT& b);
// Smallest rectangle holding both; empty inputs are ignored.
RECT UnionRects(const RECT& a, const RECT& b);

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r);
    // The ellipse inscribed in r (right and bottom exclusive), one run per scanline,
    // the same pixels Ellipse fills.
    static Region Ellipse(const RECT& r);
    // From any rectangles (may overlap); the result is their union.
    static Region FromRects(std::span<const RECT> rects);

    // a op b with op one of RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF (a minus b), RGN_COPY (a).
    static Region Combine(const Region& a, const Region& b, int op);

    bool IsEmpty() const { return rects_.empty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    RECT Bounds() const;
    bool Contains(LONG x, LONG y) const;
    // TRUE when any part of r lies in the region.
    bool Overlaps(const RECT& r) const;
    bool operator==(const Region& o) const;

    void Offset(LONG dx, LONG dy);
    Region Intersected(const RECT& r) const;
    void IntersectWith(const RECT& r);
    // Makes the region empty, or just r, keeping its storage for the next use.
    void Clear() { rects_.clear(); }
    void Assign(const RECT& r);

    // All rectangles, banded as above.
    const std::vector<RECT>& Rects() const { return rects_; }
    // The rectangles of the band that holds scanline y (empty when y is in no band).
    std::span<const RECT> RowSpans(LONG y) const;

private:
    void Normalise(std::vector<RECT> rects);  // from banded rects, coalescing bands
    std::vector<RECT> rects_;
};

}  // namespace pelmo::gdi
