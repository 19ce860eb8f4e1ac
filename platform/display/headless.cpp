// The headless desktop: a fixed-size screen in memory onto which the visible top-level
// windows are composited, back to front, over the desktop colour.
#include <algorithm>
#include <cstring>

#include "platform/display/display.h"
#include "platform/gdi/png_writer.h"
#include "platform/gdi/region.h"
#include "platform/user/sys_params.h"

namespace pelmo::display {

HeadlessDesktop::HeadlessDesktop(int width, int height, bool observer)
    : screen_(std::make_shared<gdi::Surface>(width, height,
                                             gdi::ToPixel(GetSysColor(COLOR_BACKGROUND)))),
      observer_(observer) {}

HeadlessDesktop::~HeadlessDesktop() = default;

void HeadlessDesktop::TopLevelChanged(HWND) {
    std::lock_guard lock(mu_);
    full_ = true;
}

// Draws what lies in screen rectangle `r`: the desktop, then every window from the
// back to the front. Called with mu_ held.
void HeadlessDesktop::ComposeRect(const RECT& area) {
    RECT r = gdi::IntersectRects(area, screen_->bounds());
    if (gdi::IsEmptyRect(r)) return;
    auto windows = user::SnapshotTopLevels();
    std::lock_guard screenLock(screen_->mutex());
    uint32_t desktop = gdi::ToPixel(GetSysColor(COLOR_BACKGROUND));
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(screen_->row(y) + r.left, screen_->row(y) + r.right, desktop);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const user::TopLevelView& v = *it;
        if (!v.visible || v.minimized || !v.surface) continue;
        RECT wr{v.rect.left, v.rect.top, v.rect.left + v.surface->width(),
                v.rect.top + v.surface->height()};
        wr = gdi::IntersectRects(wr, RECT{v.rect.left, v.rect.top, v.rect.right, v.rect.bottom});
        RECT c = gdi::IntersectRects(wr, r);
        if (gdi::IsEmptyRect(c)) continue;
        std::lock_guard surfaceLock(v.surface->mutex());
        for (int y = c.top; y < c.bottom; ++y)
            std::memcpy(screen_->row(y) + c.left,
                        v.surface->row(y - v.rect.top) + (c.left - v.rect.left),
                        static_cast<size_t>(c.right - c.left) * 4);
    }
}

void HeadlessDesktop::Present() {
    std::lock_guard lock(mu_);
    auto windows = user::SnapshotTopLevels();
    if (full_ || observer_) {
        for (auto& v : windows)
            if (v.surface && !observer_) {
                RECT ignored;
                v.surface->TakeDirty(&ignored);
            }
        full_ = false;
        ComposeRect(screen_->bounds());
        return;
    }
    for (auto& v : windows) {
        if (!v.surface) continue;
        RECT dirty;
        if (!v.surface->TakeDirty(&dirty)) continue;
        if (!v.visible || v.minimized) continue;
        ComposeRect(RECT{dirty.left + v.rect.left, dirty.top + v.rect.top,
                         dirty.right + v.rect.left, dirty.bottom + v.rect.top});
    }
}

std::shared_ptr<gdi::Surface> HeadlessDesktop::Capture() {
    Present();
    auto copy = std::make_shared<gdi::Surface>(screen_->width(), screen_->height());
    auto pixels = screen_->Copy(screen_->bounds());
    std::lock_guard lock(copy->mutex());
    std::memcpy(copy->pixels(), pixels.data(), pixels.size() * 4);
    return copy;
}

const gdi::Surface& HeadlessDesktop::Screen() {
    Present();
    return *screen_;
}

uint32_t HeadlessDesktop::PixelAt(int x, int y) {
    Present();
    return screen_->At(x, y);
}

bool HeadlessDesktop::Screenshot(const std::string& png_path) {
    Present();
    return gdi::SavePng(*screen_, png_path);
}

}  // namespace pelmo::display
