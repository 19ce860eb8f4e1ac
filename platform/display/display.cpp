// Choosing, starting and stopping the process's display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/display/display.h"
#include "platform/user/message_box_window.h"

namespace pelmo::display {
namespace {

std::mutex g_mu;
std::unique_ptr<Display> g_display;
Display* g_current = nullptr;

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

int ZoomFromEnv() {
    const char* v = std::getenv("PELMO_ZOOM");
    if (!v) return 1;
    int z = std::atoi(v);
    return z >= 1 && z <= 8 ? z : 1;
}

}  // namespace

DisplayKind ChooseDisplayKind() {
    if (const char* forced = std::getenv("PELMO_DISPLAY")) {
        if (std::strcmp(forced, "headless") == 0) return DisplayKind::Headless;
        if (std::strcmp(forced, "sdl") == 0) return DisplayKind::Sdl;
    }
    return (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) ? DisplayKind::Sdl
                                                            : DisplayKind::Headless;
}

Display* StartDisplay(const DisplayOptions& options) {
    std::lock_guard lock(g_mu);
    if (g_current) return g_current;
    DisplayKind kind = options.kind ? *options.kind : ChooseDisplayKind();
    if (kind == DisplayKind::Sdl) {
        g_display = MakeSdlDisplay(options.zoom > 0 ? options.zoom : ZoomFromEnv());
        const char* forced = std::getenv("PELMO_DISPLAY");
        bool asked = options.kind || (forced && std::strcmp(forced, "sdl") == 0);
        // A display that was only guessed from the environment and cannot be opened
        // gives way to the headless desktop; one that was asked for by name fails.
        if (!g_display && asked) return nullptr;
        if (!g_display) {
            std::fprintf(stderr, "no screen could be opened; running on the headless desktop\n");
            kind = DisplayKind::Headless;
        }
    }
    if (kind == DisplayKind::Headless) {
        auto headless = std::make_unique<HeadlessDesktop>(options.width, options.height);
        user::SetDisplaySink(headless.get(), options.width, options.height);
        g_display = std::move(headless);
    }
    g_current = g_display.get();
    user::InstallWindowMessageBox();
    return g_current;
}

Display* CurrentDisplay() {
    std::lock_guard lock(g_mu);
    return g_current;
}

void StopDisplay() {
    std::unique_ptr<Display> gone;
    {
        std::lock_guard lock(g_mu);
        gone = std::move(g_display);
        g_current = nullptr;
    }
    user::SetDisplaySink(nullptr, 0, 0);
}

ScopedHeadlessDisplay::ScopedHeadlessDisplay(int width, int height)
    : desktop_(std::make_unique<HeadlessDesktop>(width, height)) {
    user::SetDisplaySink(desktop_.get(), width, height);
    std::lock_guard lock(g_mu);
    g_current = desktop_.get();
}

ScopedHeadlessDisplay::~ScopedHeadlessDisplay() {
    user::SetDisplaySink(nullptr, 0, 0);
    std::lock_guard lock(g_mu);
    if (g_current == desktop_.get()) g_current = nullptr;
}

}  // namespace pelmo::display
