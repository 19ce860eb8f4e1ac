// Window classes: registration, lookup and the class data of a window.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/kernel/ascii.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name) {
    auto& d = TheDesktop();
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [key, cls] : d.classes)
            if (cls->atom == atom) return cls;
        return nullptr;
    }
    auto it = d.classes.find(pelmo::AsciiLower(name));
    return it == d.classes.end() ? nullptr : it->second;
}

}  // namespace pelmo::user

using namespace pelmo::user;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    if (IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = pelmo::AsciiLower(wc->lpszClassName);
    if (d.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->atom = d.nextAtom++;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->clsExtra = wc->cbClsExtra;
    cls->wndExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) cls->menuName = wc->lpszMenuName;
    cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    d.classes[key] = cls;
    return cls->atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto cls = FindClassLocked(class_name);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& [h, w] : d.windows)
        if (w->cls == cls) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    d.classes.erase(pelmo::AsciiLower(cls->name));
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR class_name, WNDCLASSA* wc) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto cls = FindClassLocked(class_name);
    if (!cls || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = cls->clsExtra;
    wc->cbWndExtra = cls->wndExtra;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->lpszMenuName = nullptr;
    wc->lpszClassName = cls->name.c_str();  // stays valid while the class is registered
    return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    LockedWindow w(hwnd);
    if (!w || !buffer || size <= 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
    std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index) {
    LockedWindow w(hwnd);
    if (!w) return 0;
    switch (index) {
        case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->background);
        case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->icon);
        case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(w->cls->proc);
        case GCL_STYLE: return w->cls->style;
    }
    return 0;
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    LockedWindow w(hwnd);
    if (!w) return 0;
    ULONG_PTR old = 0;
    switch (index) {
        case GCLP_HBRBACKGROUND:
            old = reinterpret_cast<ULONG_PTR>(w->cls->background);
            w->cls->background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HICON:
            old = reinterpret_cast<ULONG_PTR>(w->cls->icon);
            w->cls->icon = reinterpret_cast<HICON>(value);
            break;
        case GCL_STYLE:
            old = w->cls->style;
            w->cls->style = static_cast<UINT>(value);
            break;
    }
    return old;
}
