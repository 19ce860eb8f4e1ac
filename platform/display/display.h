// The screen: an SDL window per visible top-level window on a display thread of its
// own, or a headless desktop that composites the windows in memory (tests, machines
// without a display, screenshots). Chosen by the environment: PELMO_DISPLAY=headless or
// sdl forces one; otherwise SDL when DISPLAY or WAYLAND_DISPLAY is set, else headless.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gdi/surface.h"
#include "platform/user/display_sink.h"

namespace pelmo::display {

enum class DisplayKind { Headless, Sdl };

struct DisplayOptions {
    std::optional<DisplayKind> kind;  // empty: from the environment
    int zoom = 0;                     // whole factor; 0: PELMO_ZOOM or 1
    int width = 1024;                 // headless screen size
    int height = 768;
};

class Display {
public:
    virtual ~Display() = default;
    virtual DisplayKind kind() const = 0;
    // Brings the screen up to date with the windows' pixels; returns when it is.
    virtual void Present() = 0;
    // A copy of the screen as the user sees it (headless: the composited desktop; SDL:
    // the composited windows, at zoom 1).
    virtual std::shared_ptr<gdi::Surface> Capture() = 0;
};

// What the environment asks for.
DisplayKind ChooseDisplayKind();

// Starts the process's display (once; later calls return the running one) and installs
// the warning box as MessageBox's handler. Null when SDL was asked for and cannot start.
Display* StartDisplay(const DisplayOptions& options = {});
Display* CurrentDisplay();
// Stops the display; windows stay, nothing shows them any more.
void StopDisplay();

// The headless desktop, also usable on its own (tests make one per test).
class HeadlessDesktop final : public Display, public user::DisplaySink {
public:
    // An observer only composites (it leaves the windows' dirty areas to the display
    // that presents them).
    HeadlessDesktop(int width, int height, bool observer = false);
    ~HeadlessDesktop() override;

    DisplayKind kind() const override { return DisplayKind::Headless; }
    void Present() override;
    std::shared_ptr<gdi::Surface> Capture() override;
    void TopLevelChanged(HWND hwnd) override;

    // The composed screen (brought up to date first).
    const gdi::Surface& Screen();
    uint32_t PixelAt(int x, int y);  // 0x00RRGGBB
    bool Screenshot(const std::string& png_path);

private:
    void ComposeRect(const RECT& r);
    std::shared_ptr<gdi::Surface> screen_;
    std::mutex mu_;
    bool full_ = true;
    bool observer_ = false;
};

// Makes a headless desktop the process's display for as long as it lives (tests).
class ScopedHeadlessDisplay {
public:
    explicit ScopedHeadlessDisplay(int width = 1024, int height = 768);
    ~ScopedHeadlessDisplay();
    HeadlessDesktop& desktop() { return *desktop_; }

private:
    std::unique_ptr<HeadlessDesktop> desktop_;
};

// The SDL display (sdl_display.cpp). Null when SDL cannot open a screen.
std::unique_ptr<Display> MakeSdlDisplay(int zoom);

}  // namespace pelmo::display
