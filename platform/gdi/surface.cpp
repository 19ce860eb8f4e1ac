#include "platform/gdi/surface.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/region.h"

namespace pelmo::gdi {

Surface::Surface(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill) {}

bool Surface::MarkDirtyLockedWasClean(const RECT& r) {
    RECT c = IntersectRects(r, bounds());
    if (IsEmptyRect(c)) return false;
    bool wasClean = !hasDirty_;
    dirty_ = hasDirty_ ? UnionRects(dirty_, c) : c;
    hasDirty_ = true;
    return wasClean;
}

void Surface::MarkDirtyLocked(const RECT& r) { MarkDirtyLockedWasClean(r); }

bool Surface::TakeDirtyLocked(RECT* out) {
    bool had = hasDirty_;
    if (out) *out = had ? dirty_ : RECT{0, 0, 0, 0};
    hasDirty_ = false;
    dirty_ = RECT{0, 0, 0, 0};
    return had;
}

void Surface::MarkDirty(const RECT& r) {
    bool wasClean;
    {
        std::lock_guard lock(mutex_);
        wasClean = MarkDirtyLockedWasClean(r);
    }
    if (wasClean) NotifyDirty();
}

bool Surface::TakeDirty(RECT* out) {
    std::lock_guard lock(mutex_);
    return TakeDirtyLocked(out);
}

void Surface::SetDirtyListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

void Surface::NotifyDirty() {
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_();
}

std::vector<uint32_t> Surface::Copy(const RECT& r) const {
    RECT c = IntersectRects(r, bounds());
    std::vector<uint32_t> out;
    if (IsEmptyRect(c)) return out;
    int w = c.right - c.left;
    out.resize(static_cast<size_t>(w) * (c.bottom - c.top));
    std::lock_guard lock(mutex_);
    for (int y = c.top; y < c.bottom; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y - c.top) * w, row(y) + c.left, w * 4u);
    return out;
}

uint32_t Surface::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    std::lock_guard lock(mutex_);
    return row(y)[x];
}

}  // namespace pelmo::gdi
