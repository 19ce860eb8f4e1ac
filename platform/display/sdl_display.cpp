// The SDL display: one borderless SDL window per visible top-level window, on a thread
// of its own. Changed parts of the window surfaces are copied to the SDL windows as
// they change (a frame drawn by the capture thread shows without the UI thread), real
// mouse and keyboard input goes in through the same path as injected input, and moves
// and minimising on the real screen are handed back to the windows' threads.
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/display/display.h"
#include "platform/gdi/region.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace pelmo::display {
namespace {

UINT VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<UINT>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<UINT>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<UINT>(VK_F1 + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<UINT>(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
    switch (k) {
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return 0xDB;
        case SDLK_BACKSLASH: return 0xDC;
        case SDLK_RIGHTBRACKET: return 0xDD;
        case SDLK_QUOTE: return 0xDE;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
    }
    return 0;
}

class SdlDisplay final : public Display, public user::DisplaySink {
public:
    explicit SdlDisplay(int zoom) : zoom_(zoom < 1 ? 1 : zoom) {}
    ~SdlDisplay() override {
        user::SetDisplaySink(nullptr, 0, 0);
        stop_ = true;
        Wake();
        if (thread_.joinable()) thread_.join();
    }

    bool Start() {
        std::unique_lock lock(mu_);
        thread_ = std::thread([this] { Run(); });
        started_.wait(lock, [this] { return state_ != 0; });
        return state_ > 0;
    }

    DisplayKind kind() const override { return DisplayKind::Sdl; }

    void Present() override {
        std::unique_lock lock(mu_);
        uint64_t want = ++requested_;
        Wake();
        presented_.wait(lock, [&] { return done_ >= want || stop_; });
    }

    std::shared_ptr<gdi::Surface> Capture() override {
        Present();
        HeadlessDesktop observer(screenW_, screenH_, true);
        return observer.Capture();
    }

    void TopLevelChanged(HWND) override {
        layoutChanged_ = true;
        Wake();
    }

private:
    struct Win {
        SDL_Window* sdl = nullptr;
        std::shared_ptr<gdi::Surface> surface;
        RECT rect{};
        bool shown = false;
        bool minimized = false;
        bool full = true;
        std::string title;
    };

    void Wake() {
        if (wakeEvent_ == 0) return;
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    void Run() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // The window surfaces go straight to the X server (shared memory); a GL-backed
        // framebuffer would cost a software renderer's threads on machines without a GPU.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
        // Only a driver that shows windows to someone counts; the rest stand in for none.
        if (ok) {
            const char* driver = SDL_GetCurrentVideoDriver();
            if (!driver || std::strcmp(driver, "offscreen") == 0 ||
                std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0) {
                std::fprintf(stderr, "SDL display: no screen (video driver %s)\n",
                             driver ? driver : "none");
                SDL_Quit();
                ok = false;
            }
        }
        SDL_DisplayMode mode{};
        if (ok && SDL_GetDesktopDisplayMode(0, &mode) != 0) ok = false;
        if (ok) wakeEvent_ = SDL_RegisterEvents(1);
        if (!ok && *SDL_GetError()) std::fprintf(stderr, "SDL display: %s\n", SDL_GetError());
        {
            std::lock_guard lock(mu_);
            state_ = ok ? 1 : -1;
            if (ok) {
                screenW_ = mode.w / zoom_;
                screenH_ = mode.h / zoom_;
            }
        }
        started_.notify_all();
        if (!ok) return;
        user::SetDisplaySink(this, screenW_, screenH_);
        layoutChanged_ = true;
        while (!stop_) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 250)) {
                Handle(e);
                while (SDL_PollEvent(&e)) Handle(e);
            }
            uint64_t want;
            {
                std::lock_guard lock(mu_);
                want = requested_;
            }
            if (layoutChanged_.exchange(false)) Sync();
            PresentDirty();
            {
                std::lock_guard lock(mu_);
                done_ = want;
            }
            presented_.notify_all();
        }
        for (auto& [hwnd, w] : windows_) {
            if (w.surface) w.surface->SetDirtyListener({});
            SDL_DestroyWindow(w.sdl);
        }
        windows_.clear();
        SDL_Quit();
        presented_.notify_all();
    }

    void Sync() {
        auto views = user::SnapshotTopLevels();
        std::map<HWND, bool> seen;
        for (const auto& v : views) {
            seen[v.hwnd] = true;
            bool show = v.visible;
            auto it = windows_.find(v.hwnd);
            int w = v.rect.right - v.rect.left, h = v.rect.bottom - v.rect.top;
            if (it == windows_.end()) {
                if (!show) continue;
                Win win;
                win.sdl = SDL_CreateWindow(v.title.c_str(), v.rect.left * zoom_, v.rect.top * zoom_,
                                           std::max(w, 1) * zoom_, std::max(h, 1) * zoom_,
                                           SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
                if (!win.sdl) continue;
                it = windows_.emplace(v.hwnd, std::move(win)).first;
            }
            Win& win = it->second;
            if (win.surface != v.surface) {
                if (win.surface) win.surface->SetDirtyListener({});
                win.surface = v.surface;
                if (win.surface) win.surface->SetDirtyListener([this] { Wake(); });
                win.full = true;
            }
            if (v.title != win.title) {
                SDL_SetWindowTitle(win.sdl, v.title.c_str());
                win.title = v.title;
            }
            if (!v.minimized &&
                (w != win.rect.right - win.rect.left || h != win.rect.bottom - win.rect.top)) {
                SDL_SetWindowSize(win.sdl, std::max(w, 1) * zoom_, std::max(h, 1) * zoom_);
                win.full = true;
            }
            if (!v.minimized && (v.rect.left != win.rect.left || v.rect.top != win.rect.top)) {
                int x, y;
                SDL_GetWindowPosition(win.sdl, &x, &y);
                if (x != v.rect.left * zoom_ || y != v.rect.top * zoom_)
                    SDL_SetWindowPosition(win.sdl, v.rect.left * zoom_, v.rect.top * zoom_);
            }
            if (!v.minimized) win.rect = v.rect;
            if (show && !win.shown) {
                SDL_ShowWindow(win.sdl);
                win.full = true;
            } else if (!show && win.shown) {
                SDL_HideWindow(win.sdl);
            }
            win.shown = show;
            if (v.minimized && !win.minimized) SDL_MinimizeWindow(win.sdl);
            if (!v.minimized && win.minimized) {
                SDL_RestoreWindow(win.sdl);
                win.full = true;
            }
            win.minimized = v.minimized;
            if (v.active && show && !v.minimized) SDL_RaiseWindow(win.sdl);
        }
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            if (it->second.surface) it->second.surface->SetDirtyListener({});
            SDL_DestroyWindow(it->second.sdl);
            it = windows_.erase(it);
        }
    }

    void PresentDirty() {
        for (auto& [hwnd, win] : windows_) {
            if (!win.surface || !win.shown || win.minimized) continue;
            RECT r{};
            bool any = win.surface->TakeDirty(&r);
            if (win.full) {
                r = win.surface->bounds();
                any = true;
                win.full = false;
            }
            if (!any) continue;
            SDL_Surface* target = SDL_GetWindowSurface(win.sdl);
            if (!target) continue;
            SDL_Rect dst{r.left * zoom_, r.top * zoom_, (r.right - r.left) * zoom_,
                         (r.bottom - r.top) * zoom_};
            {
                std::lock_guard lock(win.surface->mutex());
                SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
                    win.surface->pixels(), win.surface->width(), win.surface->height(), 32,
                    win.surface->stride() * 4, SDL_PIXELFORMAT_RGB888);
                if (!src) continue;
                SDL_Rect from{r.left, r.top, r.right - r.left, r.bottom - r.top};
                if (zoom_ == 1)
                    SDL_BlitSurface(src, &from, target, &dst);
                else
                    SDL_BlitScaled(src, &from, target, &dst);
                SDL_FreeSurface(src);
            }
            SDL_UpdateWindowSurfaceRects(win.sdl, &dst, 1);
        }
    }

    HWND FindHwnd(Uint32 id) {
        for (auto& [hwnd, win] : windows_)
            if (SDL_GetWindowID(win.sdl) == id) return hwnd;
        return nullptr;
    }

    POINT ScreenPoint(Uint32 id, int x, int y) {
        for (auto& [hwnd, win] : windows_)
            if (SDL_GetWindowID(win.sdl) == id) {
                int wx, wy;
                SDL_GetWindowPosition(win.sdl, &wx, &wy);
                return POINT{(wx + x) / zoom_, (wy + y) / zoom_};
            }
        return POINT{x / zoom_, y / zoom_};
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEMOTION:
                user::InjectMouse(WM_MOUSEMOVE,
                                  ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                UINT kind =
                    e.button.button == SDL_BUTTON_RIGHT    ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                    : e.button.button == SDL_BUTTON_MIDDLE ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                                           : (down ? WM_LBUTTONDOWN : WM_LBUTTONUP);
                user::InjectMouse(kind, ScreenPoint(e.button.windowID, e.button.x, e.button.y));
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (UINT vk = VirtualKey(e.key.keysym.sym))
                    user::InjectKey(vk, e.type == SDL_KEYDOWN);
                break;
            case SDL_WINDOWEVENT: {
                HWND hwnd = FindHwnd(e.window.windowID);
                if (!hwnd) break;
                Win& win = windows_[hwnd];
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MOVED: {
                        int x = e.window.data1 / zoom_, y = e.window.data2 / zoom_;
                        if (!win.minimized && (x != win.rect.left || y != win.rect.top)) {
                            // Moved on the real screen: the window follows.
                            OffsetRect(&win.rect, x - win.rect.left, y - win.rect.top);
                            PostMessageA(hwnd, user::kDisplayMovedMessage, 0, MAKELPARAM(x, y));
                        }
                        break;
                    }
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (!win.minimized) {
                            win.minimized = true;
                            PostMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                        }
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        if (win.minimized) {
                            win.minimized = false;
                            win.full = true;
                            PostMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
                        }
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED: win.full = true; break;
                    case SDL_WINDOWEVENT_CLOSE:
                        PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                        break;
                }
                break;
            }
            default: break;
        }
    }

    static void OffsetRect(RECT* r, int dx, int dy) {
        r->left += dx;
        r->right += dx;
        r->top += dy;
        r->bottom += dy;
    }

    const int zoom_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable started_;
    std::condition_variable presented_;
    int state_ = 0;  // 1 running, -1 failed
    uint64_t requested_ = 0;
    uint64_t done_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> layoutChanged_{true};
    Uint32 wakeEvent_ = 0;
    int screenW_ = 1024;
    int screenH_ = 768;
    std::map<HWND, Win> windows_;
};

}  // namespace

std::unique_ptr<Display> MakeSdlDisplay(int zoom) {
    auto d = std::make_unique<SdlDisplay>(zoom);
    if (!d->Start()) return nullptr;
    return d;
}

}  // namespace pelmo::display
