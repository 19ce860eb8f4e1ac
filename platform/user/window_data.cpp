// A window's data: window longs, extra bytes, properties and text.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

using namespace pelmo::user;

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    LockedWindow w(hwnd);
    if (!w) return InvalidWindow(0);
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(hwnd->proc.load());
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd
                                                        : (w->owner ? w->owner->hwnd : nullptr));
        case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_USERDATA: return w->userData;
        case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    auto& d = TheDesktop();
    LONG_PTR old = 0;
    bool styleChanged = false;
    DWORD oldStyle = 0;
    {
        LockedWindow w(hwnd);
        if (!w) return InvalidWindow(0);
        switch (index) {
            case GWLP_WNDPROC:
                if (!value) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                old = reinterpret_cast<LONG_PTR>(
                    hwnd->proc.exchange(reinterpret_cast<WNDPROC>(value)));
                return old;
            case GWLP_HINSTANCE:
                old = reinterpret_cast<LONG_PTR>(w->instance);
                w->instance = reinterpret_cast<HINSTANCE>(value);
                return old;
            case GWLP_HWNDPARENT:
                old = reinterpret_cast<LONG_PTR>(w->owner ? w->owner->hwnd : nullptr);
                if (!w->parent) {
                    Window* o = d.Find(reinterpret_cast<HWND>(value));
                    w->owner = o ? o->Root() : nullptr;
                }
                return old;
            case GWL_STYLE:
                old = static_cast<LONG_PTR>(static_cast<LONG>(w->style));
                oldStyle = w->style;
                // Visibility changes only through ShowWindow/SetWindowPos, as on the classic platform.
                w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
                styleChanged = true;
                break;
            case GWL_EXSTYLE:
                old = static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
                w->exStyle = static_cast<DWORD>(value);
                styleChanged = true;
                break;
            case GWLP_USERDATA:
                old = w->userData;
                w->userData = value;
                return old;
            case GWLP_ID:
                old = static_cast<LONG_PTR>(w->id);
                w->id = static_cast<UINT_PTR>(value);
                return old;
            default:
                if (index >= 0 &&
                    static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
                    std::memcpy(&old, w->extra.data() + index, sizeof old);
                    std::memcpy(w->extra.data() + index, &value, sizeof value);
                    return old;
                }
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
        }
    }
    if (styleChanged) {
        STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        SendMessageA(hwnd, WM_STYLECHANGED, index, reinterpret_cast<LPARAM>(&ss));
        // WS_DISABLED set directly still disables the window.
        if (index == GWL_STYLE && ((oldStyle ^ static_cast<DWORD>(value)) & WS_DISABLED)) {
            LockedWindow w(hwnd);
            if (w) InvalidateWholeTree(w);
        }
    }
    return old;
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
    if (index == GWLP_WNDPROC || index == GWLP_HWNDPARENT || index == GWLP_HINSTANCE) {
        SetLastError(ERROR_INVALID_INDEX);  // a pointer does not fit in 32 bits here
        return 0;
    }
    if (index >= 0) {
        // The extra bytes hold 32-bit values when asked for 32 bits.
        LockedWindow w(hwnd);
        if (!w || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LONG old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
    LockedWindow w(hwnd);
    if (!w || !name) return FALSE;
    w->props[IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                  : std::string(name)] = data;
    return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) {
    LockedWindow w(hwnd);
    if (!w || !name) return nullptr;
    auto it =
        w->props.find(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                           : std::string(name));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) {
    LockedWindow w(hwnd);
    if (!w || !name) return nullptr;
    auto it =
        w->props.find(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                           : std::string(name));
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wparam, lparam);
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                         : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace pelmo::user {

// Internal access for DefWindowProc.

void StoreText(HWND hwnd, const char* text) {
    LockedWindow w(hwnd);
    if (w) w->text = text ? text : "";
}

int CopyText(HWND hwnd, char* buffer, size_t size) {
    LockedWindow w(hwnd);
    if (!w || !buffer || size == 0) return 0;
    size_t n = std::min(size - 1, w->text.size());
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int TextLength(HWND hwnd) {
    LockedWindow w(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

}  // namespace pelmo::user
