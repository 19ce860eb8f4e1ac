// The caret: one per thread, owned by a window, blinking by inverting its rectangle.
// Painting hides it first, so that a repaint never leaves half a caret behind.
#include <atomic>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {
namespace {

constexpr UINT_PTR kBlinkTimer = 0xCA2E7;
std::atomic<UINT> g_blinkTime{530};

struct Caret {
    HWND owner = nullptr;
    RECT rect{};     // client coordinates
    int hidden = 1;  // created hidden
    bool drawn = false;
};
thread_local Caret t_caret;

void Invert(const Caret& c) {
    HDC dc = GetDC(c.owner);
    if (!dc) return;
    InvertRect(dc, &c.rect);
    ReleaseDC(c.owner, dc);
}

void Erase() {
    if (t_caret.drawn && IsWindow(t_caret.owner)) Invert(t_caret);
    t_caret.drawn = false;
}

void CALLBACK Blink(HWND, UINT, UINT_PTR, DWORD) {
    if (!t_caret.owner || t_caret.hidden > 0 || !IsWindow(t_caret.owner)) return;
    Invert(t_caret);
    t_caret.drawn = !t_caret.drawn;
}

void Restart() {
    if (t_caret.owner) SetTimer(t_caret.owner, kBlinkTimer, g_blinkTime, Blink);
}

}  // namespace

// BeginPaint of `hwnd` takes the caret off the screen; the next blink puts it back.
void HideCaretForPaint(HWND hwnd) {
    if (t_caret.owner == hwnd) Erase();
}

}  // namespace pelmo::user

using namespace pelmo::user;

BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!IsWindow(hwnd)) return FALSE;
    DestroyCaret();
    t_caret.owner = hwnd;
    t_caret.rect = RECT{0, 0, width > 0 ? width : GetSystemMetrics(SM_CXBORDER),
                        height > 0 ? height : GetSystemMetrics(SM_CYBORDER)};
    t_caret.hidden = 1;
    t_caret.drawn = false;
    Restart();
    return TRUE;
}

BOOL WINAPI DestroyCaret() {
    if (!t_caret.owner) return FALSE;
    Erase();
    if (IsWindow(t_caret.owner)) KillTimer(t_caret.owner, kBlinkTimer);
    t_caret = Caret{};
    return TRUE;
}

BOOL WINAPI SetCaretPos(int x, int y) {
    if (!t_caret.owner) return FALSE;
    bool was = t_caret.drawn;
    Erase();
    int w = t_caret.rect.right - t_caret.rect.left, h = t_caret.rect.bottom - t_caret.rect.top;
    t_caret.rect = RECT{x, y, x + w, y + h};
    if (was && t_caret.hidden <= 0) {
        Invert(t_caret);
        t_caret.drawn = true;
    }
    Restart();
    return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT point) {
    if (!t_caret.owner || !point) return FALSE;
    *point = POINT{t_caret.rect.left, t_caret.rect.top};
    return TRUE;
}

BOOL WINAPI ShowCaret(HWND hwnd) {
    if (!t_caret.owner || (hwnd && hwnd != t_caret.owner)) return FALSE;
    if (t_caret.hidden > 0 && --t_caret.hidden == 0) {
        Invert(t_caret);
        t_caret.drawn = true;
        Restart();
    }
    return TRUE;
}

BOOL WINAPI HideCaret(HWND hwnd) {
    if (!t_caret.owner || (hwnd && hwnd != t_caret.owner)) return FALSE;
    if (t_caret.hidden++ == 0) Erase();
    return TRUE;
}

UINT WINAPI GetCaretBlinkTime() { return g_blinkTime; }

BOOL WINAPI SetCaretBlinkTime(UINT ms) {
    if (ms == 0) return FALSE;
    g_blinkTime = ms;
    Restart();
    return TRUE;
}
