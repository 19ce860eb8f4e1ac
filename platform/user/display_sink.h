// What the display learns from the window system: which top-level windows exist, where,
// whether they show, and the surfaces holding their pixels. The display (SDL or the
// headless desktop) registers itself; the window system never includes the display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

namespace pelmo::gdi {
class Surface;
}

namespace pelmo::user {

struct TopLevelView {
    HWND hwnd = nullptr;
    RECT rect{};  // screen coordinates, frame included
    bool visible = false;
    bool minimized = false;
    bool active = false;
    std::string title;
    std::shared_ptr<gdi::Surface> surface;
};

class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    // A top-level window was created, shown, hidden, moved, resized, re-ordered,
    // minimised, restored or destroyed. Called on the window's thread, without locks;
    // must return quickly (the display does its work on its own thread).
    virtual void TopLevelChanged(HWND hwnd) = 0;
};

// Posted by the display when the user moved a top-level window on the real screen
// (lParam: the new screen position, x low word, y high word); DefWindowProc moves it.
constexpr UINT kDisplayMovedMessage = 0x03F0;

// Installs the display (null removes it). The display's screen size becomes the
// system's (GetSystemMetrics, the work area).
void SetDisplaySink(DisplaySink* sink, int screen_width, int screen_height);
// Top-level windows, front first.
std::vector<TopLevelView> SnapshotTopLevels();

}  // namespace pelmo::user
