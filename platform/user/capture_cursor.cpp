// Mouse capture and the cursor.
#include <atomic>

#include "platform/user/input.h"
#include "platform/user/wm_internal.h"

using namespace pelmo::user;

HWND WINAPI SetCapture(HWND hwnd) {
    auto& d = TheDesktop();
    HWND old;
    {
        std::lock_guard lock(d.mu);
        old = d.capture;
        if (!d.Find(hwnd)) return old;
        d.capture = hwnd;
    }
    if (old && old != hwnd && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

HWND WINAPI GetCapture() {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    return d.capture;
}

BOOL WINAPI ReleaseCapture() {
    auto& d = TheDesktop();
    HWND old;
    {
        std::lock_guard lock(d.mu);
        old = d.capture;
        d.capture = nullptr;
    }
    if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    *point = d.cursor;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
    InjectMouse(WM_MOUSEMOVE, POINT{x, y});
    return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    // The pointer's shape is the host's; only the handle is remembered.
    static std::atomic<HCURSOR> current{nullptr};
    return current.exchange(cursor);
}
