#include "platform/gdi/region.h"

#include <algorithm>

#include "platform/gdi/raster.h"

namespace pelmo::gdi {

RECT IntersectRects(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (IsEmptyRect(r)) return RECT{0, 0, 0, 0};
    return r;
}

RECT UnionRects(const RECT& a, const RECT& b) {
    if (IsEmptyRect(a)) return IsEmptyRect(b) ? RECT{0, 0, 0, 0} : b;
    if (IsEmptyRect(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

namespace {

struct Span {
    LONG l, r;
    bool operator==(const Span&) const = default;
};

// Builds banded rectangles band by band, merging a band into the previous one when
// they touch and have the same runs.
class BandBuilder {
public:
    void Add(LONG top, LONG bottom, const std::vector<Span>& spans) {
        if (spans.empty() || bottom <= top) return;
        if (lastBottom_ == top && spans == lastSpans_) {
            for (size_t i = lastStart_; i < out_.size(); ++i) out_[i].bottom = bottom;
            lastBottom_ = bottom;
            return;
        }
        lastStart_ = out_.size();
        for (const Span& s : spans) out_.push_back(RECT{s.l, top, s.r, bottom});
        lastSpans_ = spans;
        lastBottom_ = bottom;
    }
    std::vector<RECT> Take() { return std::move(out_); }

private:
    std::vector<RECT> out_;
    std::vector<Span> lastSpans_;
    size_t lastStart_ = 0;
    LONG lastBottom_ = 0;
};

// Sorted, merged runs of possibly overlapping spans.
void MergeSpans(std::vector<Span>& spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.l < b.l; });
    size_t n = 0;
    for (const Span& s : spans) {
        if (s.r <= s.l) continue;
        if (n > 0 && s.l <= spans[n - 1].r) {
            spans[n - 1].r = std::max(spans[n - 1].r, s.r);
        } else {
            spans[n++] = s;
        }
    }
    spans.resize(n);
}

// 1-D boolean combination of two sorted, disjoint run lists.
void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int op,
                  std::vector<Span>& out) {
    out.clear();
    std::vector<LONG> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (const Span& s : a) xs.insert(xs.end(), {s.l, s.r});
    for (const Span& s : b) xs.insert(xs.end(), {s.l, s.r});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        LONG x0 = xs[i], x1 = xs[i + 1];
        while (ia < a.size() && a[ia].r <= x0) ++ia;
        while (ib < b.size() && b[ib].r <= x0) ++ib;
        bool inA = ia < a.size() && a[ia].l <= x0;
        bool inB = ib < b.size() && b[ib].l <= x0;
        bool in = false;
        switch (op) {
            case RGN_AND: in = inA && inB; break;
            case RGN_OR: in = inA || inB; break;
            case RGN_XOR: in = inA != inB; break;
            case RGN_DIFF: in = inA && !inB; break;
            default: in = inA; break;
        }
        if (!in) continue;
        if (!out.empty() && out.back().r == x0)
            out.back().r = x1;
        else
            out.push_back(Span{x0, x1});
    }
}

void BandSpans(std::span<const RECT> band, std::vector<Span>& out) {
    out.clear();
    for (const RECT& r : band) out.push_back(Span{r.left, r.right});
}

}  // namespace

Region::Region(const RECT& r) {
    if (!IsEmptyRect(r)) rects_.push_back(r);
}

Region Region::Ellipse(const RECT& r) {
    Region out;
    BandBuilder bands;
    std::vector<Span> spans(1);
    for (LONG y = r.top; y < r.bottom; ++y) {
        LONG x0, x1;
        if (!EllipseRowSpan(r, y, &x0, &x1)) continue;
        spans[0] = Span{x0, x1};
        bands.Add(y, y + 1, spans);
    }
    out.rects_ = bands.Take();
    return out;
}

Region Region::FromRects(std::span<const RECT> rects) {
    std::vector<LONG> ys;
    for (const RECT& r : rects)
        if (!IsEmptyRect(r)) ys.insert(ys.end(), {r.top, r.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    BandBuilder bands;
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        spans.clear();
        for (const RECT& r : rects)
            if (!IsEmptyRect(r) && r.top <= ys[i] && r.bottom >= ys[i + 1])
                spans.push_back(Span{r.left, r.right});
        MergeSpans(spans);
        bands.Add(ys[i], ys[i + 1], spans);
    }
    Region out;
    out.rects_ = bands.Take();
    return out;
}

Region Region::Combine(const Region& a, const Region& b, int op) {
    if (op == RGN_COPY) return a;
    std::vector<LONG> ys;
    for (const RECT& r : a.rects_) ys.insert(ys.end(), {r.top, r.bottom});
    for (const RECT& r : b.rects_) ys.insert(ys.end(), {r.top, r.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    BandBuilder bands;
    std::vector<Span> sa, sb, out;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        BandSpans(a.RowSpans(ys[i]), sa);
        BandSpans(b.RowSpans(ys[i]), sb);
        CombineSpans(sa, sb, op, out);
        bands.Add(ys[i], ys[i + 1], out);
    }
    Region result;
    result.rects_ = bands.Take();
    return result;
}

int Region::Kind() const {
    if (rects_.empty()) return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT Region::Bounds() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects_.front();
    for (const RECT& r : rects_) b = UnionRects(b, r);
    return b;
}

std::span<const RECT> Region::RowSpans(LONG y) const {
    // Bands are sorted by top; find the last rectangle whose top is <= y.
    auto it = std::upper_bound(rects_.begin(), rects_.end(), y,
                               [](LONG v, const RECT& r) { return v < r.top; });
    if (it == rects_.begin()) return {};
    --it;
    if (y >= it->bottom) return {};
    LONG top = it->top;
    auto first = it;
    while (first != rects_.begin() && (first - 1)->top == top) --first;
    return std::span<const RECT>(&*first, static_cast<size_t>(it - first) + 1);
}

bool Region::Contains(LONG x, LONG y) const {
    for (const RECT& r : RowSpans(y))
        if (x >= r.left && x < r.right) return true;
    return false;
}

bool Region::Overlaps(const RECT& q) const {
    if (IsEmptyRect(q)) return false;
    for (const RECT& r : rects_)
        if (!IsEmptyRect(IntersectRects(r, q))) return true;
    return false;
}

bool Region::operator==(const Region& o) const {
    if (rects_.size() != o.rects_.size()) return false;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const RECT &a = rects_[i], &b = o.rects_[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}

void Region::Offset(LONG dx, LONG dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

Region Region::Intersected(const RECT& q) const {
    Region out;
    if (IsEmptyRect(q)) return out;
    std::vector<RECT> kept;
    kept.reserve(rects_.size());
    for (const RECT& r : rects_) {
        RECT c = IntersectRects(r, q);
        if (!IsEmptyRect(c)) kept.push_back(c);
    }
    // Clipping keeps the banding but may make neighbouring bands equal; rebuild them.
    out.Normalise(std::move(kept));
    return out;
}

void Region::IntersectWith(const RECT& q) {
    // Most clips already lie inside: nothing to cut, nothing to allocate.
    bool inside = true;
    for (const RECT& r : rects_)
        inside = inside && r.left >= q.left && r.top >= q.top && r.right <= q.right &&
                 r.bottom <= q.bottom;
    if (inside) return;
    *this = Intersected(q);
}

void Region::Assign(const RECT& r) {
    rects_.clear();
    if (!IsEmptyRect(r)) rects_.push_back(r);
}

void Region::Normalise(std::vector<RECT> rects) {
    BandBuilder bands;
    std::vector<Span> spans;
    size_t i = 0;
    while (i < rects.size()) {
        size_t j = i;
        spans.clear();
        while (j < rects.size() && rects[j].top == rects[i].top) {
            spans.push_back(Span{rects[j].left, rects[j].right});
            ++j;
        }
        bands.Add(rects[i].top, rects[i].bottom, spans);
        i = j;
    }
    rects_ = bands.Take();
}

}  // namespace pelmo::gdi
