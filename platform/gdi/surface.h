// The 32-bit pixel surface every window and every memory bitmap draws into.
//
// Pixels are 0x00RRGGBB in native 32-bit words (the byte order SDL calls XRGB8888), rows
// top to bottom, `stride` pixels apart. Note that COLORREF is 0x00BBGGRR: convert with
// ToPixel / FromPixel.
//
// Locking: every drawing primitive holds `mutex()` for the duration of that one
// primitive, and the display's presenter holds it while it copies pixels out. So two
// threads may draw into disjoint parts of one surface, and the presenter may copy while
// they draw, without a data race. Whoever writes pixels directly (outside the GDI) must
// hold the mutex too and report what it changed with MarkDirtyLocked.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/kernel/wintypes.h"

namespace pelmo::gdi {

constexpr uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF FromPixel(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

class Surface {
public:
    // A surface of width x height pixels, filled with `fill` (0x00RRGGBB).
    // Negative sizes are taken as 0.
    Surface(int width, int height, uint32_t fill = 0);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_; }  // in pixels
    RECT bounds() const { return RECT{0, 0, width_, height_}; }

    // Raw access; hold mutex() while reading or writing from more than one thread.
    uint32_t* pixels() { return pixels_.data(); }
    const uint32_t* pixels() const { return pixels_.data(); }
    uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
    const uint32_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }

    std::mutex& mutex() const { return mutex_; }

    // Dirty-rectangle accumulator: drawing adds the bounds of what it changed; the
    // presenter takes the union and clears it. Both with mutex() held.
    void MarkDirtyLocked(const RECT& r);
    // The bounds changed since the last take (empty RECT and FALSE when nothing changed).
    bool TakeDirtyLocked(RECT* out);
    // Locking forms of the two, for callers that do not hold the mutex.
    void MarkDirty(const RECT& r);
    bool TakeDirty(RECT* out);

    // Called, without the surface's mutex held, after a primitive made the surface go
    // from clean to dirty: the display wakes its presenter with it. The callback must be
    // quick and must not draw into this surface. Set it before drawing starts, or clear
    // it before the listener goes away.
    void SetDirtyListener(std::function<void()> listener);

    // Drawing code calls this after releasing the mutex when MarkDirtyLocked returned
    // "became dirty"; it is public so that direct writers can do the same.
    void NotifyDirty();
    // Like MarkDirtyLocked, but tells whether the surface was clean before.
    bool MarkDirtyLockedWasClean(const RECT& r);

    // Copies a rectangle of pixels (clipped to the surface) into `out` (w*h pixels,
    // row by row); takes the mutex. For tests and screenshots.
    std::vector<uint32_t> Copy(const RECT& r) const;
    // One pixel, 0x00RRGGBB; 0 outside. Takes the mutex.
    uint32_t At(int x, int y) const;

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
    mutable std::mutex mutex_;
    RECT dirty_{0, 0, 0, 0};
    bool hasDirty_ = false;
    std::mutex listenerMutex_;
    std::function<void()> listener_;
};

}  // namespace pelmo::gdi
