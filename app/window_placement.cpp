#include "app/window_placement.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/fw/cwinapp.h"
#include "platform/gdi/gdi.h"
#include "platform/user/window_api.h"

namespace {

const char kSection[] = "Settings";

// Reads "%d %d %d %d" as the C library's scanner does (whitespace between the numbers
// optional), but refuses numbers that do not fit in an int instead of wrapping them.
bool ParseFour(const char* s, long long out[4]) {
    for (int i = 0; i < 4; ++i) {
        while (std::isspace(static_cast<unsigned char>(*s))) ++s;
        const char* start = s;
        if (*s == '+' || *s == '-') ++s;
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
        char* end = nullptr;
        long long v = std::strtoll(start, &end, 10);
        if (v < INT_MIN || v > INT_MAX) return false;
        out[i] = v;
        s = end;
    }
    return true;
}

RECT Normalised(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

void StoreWindowPlacement(HWND window, LPCTSTR valueName) {
    CWinApp* app = AfxGetApp();
    if (!app || !window || !IsWindow(window) || !IsWindowVisible(window)) return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(window, &wp) || wp.showCmd == SW_SHOWMINIMIZED) return;
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    if (wp.showCmd == SW_SHOWMAXIMIZED) {
        r.left += 5;
        r.top += 5;
        r.right -= 5;
        r.bottom -= 5;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", static_cast<int>(r.left),
                  static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom));
    app->WriteProfileString(kSection, valueName ? valueName : PELMO_PLACEMENT_VALUE, text);
}

BOOL LoadWindowPlacement(PelmoWindowPlacement* placement, LPCTSTR valueName) {
    CWinApp* app = AfxGetApp();
    if (!app || !placement) return FALSE;
    CString value =
        app->GetProfileString(kSection, valueName ? valueName : PELMO_PLACEMENT_VALUE, "");
    if (value.IsEmpty()) return FALSE;
    long long n[4];
    if (!ParseFour(static_cast<LPCTSTR>(value), n)) return FALSE;
    long long width = n[2] - n[0], height = n[3] - n[1];
    // A reversed rectangle loads as stored (the overlap test below normalises it); only
    // a size that no int can hold is refused.
    if (width < INT_MIN || width > INT_MAX || height < INT_MIN || height > INT_MAX) return FALSE;
    placement->x = static_cast<int>(n[0]);
    placement->y = static_cast<int>(n[1]);
    placement->width = static_cast<int>(width);
    placement->height = static_cast<int>(height);

    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    work = Normalised(work);
    RECT stored = Normalised(RECT{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]),
                                  static_cast<LONG>(n[2]), static_cast<LONG>(n[3])});
    RECT common;
    if (!IntersectRect(&common, &work, &stored)) {
        placement->x = 0;
        placement->y = 0;
    }
    return TRUE;
}

BOOL RestoreWindowPlacement(HWND window, LPCTSTR valueName) {
    PelmoWindowPlacement p;
    if (!window || !LoadWindowPlacement(&p, valueName) || !IsWindow(window)) return FALSE;
    MoveWindow(window, p.x, p.y, p.width, p.height, TRUE);
    return TRUE;
}
