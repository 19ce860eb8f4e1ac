// The registry of live window handles.
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/kernel.h"
#include "platform/user/window.h"

namespace {

struct WindowRegistry {
    std::mutex lock;
    std::unordered_map<HWND, std::unique_ptr<HWND__>> live;
    // Destroyed handles are kept for a while: a stale HWND then still points at readable
    // memory marked invalid, and no new window gets its address soon.
    std::deque<std::unique_ptr<HWND__>> destroyed;
};
constexpr size_t kKeptDestroyed = 4096;

WindowRegistry& Windows() {
    static WindowRegistry* registry = new WindowRegistry;
    return *registry;
}

}  // namespace

HWND PelmoCreateBareWindow(WNDPROC proc) {
    auto window = std::make_unique<HWND__>(GetCurrentThreadId(), proc);
    HWND hwnd = window.get();
    WindowRegistry& r = Windows();
    std::lock_guard guard(r.lock);
    r.live.emplace(hwnd, std::move(window));
    return hwnd;
}

BOOL PelmoDestroyBareWindow(HWND hwnd) {
    WindowRegistry& r = Windows();
    std::lock_guard guard(r.lock);
    auto it = r.live.find(hwnd);
    if (it == r.live.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    it->second->valid.store(false);
    r.destroyed.push_back(std::move(it->second));
    r.live.erase(it);
    if (r.destroyed.size() > kKeptDestroyed) r.destroyed.pop_front();
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    WindowRegistry& r = Windows();
    std::lock_guard guard(r.lock);
    return r.live.count(hwnd) ? TRUE : FALSE;
}
