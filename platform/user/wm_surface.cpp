#include "platform/user/wm_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/surface_dc.h"
#include "platform/user/display_sink.h"

namespace pelmo::user {

std::shared_ptr<gdi::Surface> MakeSurface(int width, int height) {
    return std::make_shared<gdi::Surface>(std::max(width, 1), std::max(height, 1),
                                          gdi::ToPixel(GetSysColor(COLOR_BTNFACE)));
}

std::shared_ptr<gdi::Surface> ResizedSurface(const std::shared_ptr<gdi::Surface>& old, int width,
                                             int height) {
    auto s = MakeSurface(width, height);
    if (old) {
        std::lock_guard lock(old->mutex());
        int w = std::min(old->width(), s->width());
        int h = std::min(old->height(), s->height());
        for (int y = 0; y < h; ++y) std::memcpy(s->row(y), old->row(y), static_cast<size_t>(w) * 4);
    }
    return s;
}

}  // namespace pelmo::user

using namespace pelmo::user;

namespace pelmo::user {

void SetDisplaySink(DisplaySink* sink, int screen_width, int screen_height) {
    auto& d = TheDesktop();
    {
        std::lock_guard lock(d.mu);
        d.sink = sink;
        if (sink && screen_width > 0 && screen_height > 0) {
            PelmoSetScreenSize(screen_width, screen_height);
            d.workArea = RECT{0, 0, screen_width, screen_height};
        }
    }
}

std::vector<TopLevelView> SnapshotTopLevels() {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    std::vector<TopLevelView> out;
    for (Window* t : d.topLevels) {
        if (!t->created && !(t->style & WS_VISIBLE)) continue;
        TopLevelView v;
        v.hwnd = t->hwnd;
        v.rect = t->rect;
        v.visible = (t->style & WS_VISIBLE) != 0;
        v.minimized = t->minimized;
        v.active = d.active == t->hwnd;
        v.title = t->text;
        v.surface = t->surface;
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace pelmo::user
