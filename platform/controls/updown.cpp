// The up-down control (msctls_updown32): two arrow buttons that step a position within
// a range, ask the parent first (UDN_DELTAPOS) and then tell it (WM_VSCROLL or
// WM_HSCROLL); with a buddy it can keep the buddy's text as the position, sit at the
// buddy's edge and take the buddy's arrow keys.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/controls/common_control.h"
#include "platform/controls/control_classes.h"
#include "platform/kernel/kernel.h"

namespace pelmo::controls {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 500;  // ms before a held arrow repeats
constexpr UINT kRepeatDelay = 100;
const char kBuddyUpDownProp[] = "PelmoUpDown";
const char kBuddyProcProp[] = "PelmoUpDownBuddyProc";

struct UpDown {
    HWND hwnd = nullptr;
    HWND buddy = nullptr;
    int lower = 100;  // the range as the platform keeps it: lower is the "down" end
    int upper = 0;
    int pos = 0;
    int base = 10;
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    int pressed = 0;         // +1 the up (right) arrow, -1 the down (left) arrow
    bool pressedIn = false;  // the pointer is still over the pressed arrow
    DWORD pressTick = 0;
    bool keyHeld = false;
    bool pendingAutoBuddy = false;
};

// Posted to itself when the automatic buddy cannot be known at creation yet.
constexpr UINT kResolveBuddy = WM_USER + 0x7F00;

bool Horizontal(HWND hwnd) { return (StyleOf(hwnd) & UDS_HORZ) != 0; }

// The rectangle of the arrow that moves by `dir` (+1 up/right, -1 down/left).
RECT ArrowRect(HWND hwnd, int dir) {
    RECT c;
    GetClientRect(hwnd, &c);
    RECT r = c;
    if (Horizontal(hwnd)) {
        int mid = (c.left + c.right) / 2;
        if (dir > 0)
            r.left = mid;
        else
            r.right = mid;
    } else {
        int mid = (c.top + c.bottom) / 2;
        if (dir > 0)
            r.bottom = mid;
        else
            r.top = mid;
    }
    return r;
}

int ArrowAt(HWND hwnd, POINT p) {
    RECT up = ArrowRect(hwnd, 1), down = ArrowRect(hwnd, -1);
    if (PtInRect(&up, p)) return 1;
    if (PtInRect(&down, p)) return -1;
    return 0;
}

std::string FormatPos(const UpDown& u, int value) {
    char buf[32];
    if (u.base == 16) {
        std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(value) & 0xFFFFu);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%d", value < 0 ? -value : value);
    std::string digits = buf, out;
    bool thousands = !(StyleOf(u.hwnd) & UDS_NOTHOUSANDS);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// The buddy's text as a number; false when it is not one.
bool ParseBuddy(const UpDown& u, int* value) {
    std::string text = WindowText(u.buddy), clean;
    for (char ch : text)
        if (ch != ',' && ch != ' ') clean += ch;
    if (clean.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(clean.c_str(), &end, u.base == 16 ? 16 : 10);
    if (!end || *end != '\0') return false;
    *value = static_cast<int>(v);
    return true;
}

bool SetsBuddyInt(const UpDown& u) {
    return u.buddy && IsWindow(u.buddy) && (StyleOf(u.hwnd) & UDS_SETBUDDYINT);
}

void UpdateBuddy(UpDown& u) {
    if (SetsBuddyInt(u)) SetWindowTextA(u.buddy, FormatPos(u, u.pos).c_str());
}

void SyncFromBuddy(UpDown& u) {
    int v;
    if (SetsBuddyInt(u) && ParseBuddy(u, &v)) u.pos = v;
}

int Clamp(const UpDown& u, int v) {
    int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
    return std::clamp(v, lo, hi);
}

// One step of `delta` (signed as the arrows: + up/right): the parent may refuse it.
void Step(UpDown& u, int delta) {
    SyncFromBuddy(u);
    NMUPDOWN nm{};
    nm.iPos = u.pos;
    nm.iDelta = delta;
    if (SendNotify(u.hwnd, &nm.hdr, UDN_DELTAPOS) != 0) return;
    // The up arrow moves toward the upper end, whichever way round the range is.
    int move = u.upper >= u.lower ? nm.iDelta : -nm.iDelta;
    int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
    int next = u.pos + move;
    if (StyleOf(u.hwnd) & UDS_WRAP) {
        if (next > hi) next = lo;
        if (next < lo) next = hi;
    } else {
        next = std::clamp(next, lo, hi);
    }
    u.pos = next;
    UpdateBuddy(u);
    HWND parent = GetParent(u.hwnd);
    if (parent)
        SendMessageA(parent, Horizontal(u.hwnd) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(u.pos)),
                     reinterpret_cast<LPARAM>(u.hwnd));
}

// The increment after the arrow has been held for `seconds`.
int AccelInc(const UpDown& u, DWORD seconds) {
    int inc = 1;
    for (const UDACCEL& a : u.accel)
        if (a.nSec <= seconds) inc = static_cast<int>(a.nInc);
    return inc;
}

void EndPress(UpDown& u) {
    if (!u.pressed) return;
    KillTimer(u.hwnd, kRepeatTimer);
    u.pressed = 0;
    u.pressedIn = false;
    if (GetCapture() == u.hwnd) ReleaseCapture();
    InvalidateRect(u.hwnd, nullptr, FALSE);
    HWND parent = GetParent(u.hwnd);
    if (parent)
        SendMessageA(parent, Horizontal(u.hwnd) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(u.pos)),
                     reinterpret_cast<LPARAM>(u.hwnd));
}

LRESULT CALLBACK BuddyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

void Unsubclass(HWND buddy) {
    if (!buddy || !IsWindow(buddy)) return;
    auto old = reinterpret_cast<WNDPROC>(GetPropA(buddy, kBuddyProcProp));
    if (old && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(buddy, GWLP_WNDPROC)) == BuddyProc)
        SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(buddy, kBuddyProcProp);
    RemovePropA(buddy, kBuddyUpDownProp);
}

// Sits at the buddy's left or right edge, as tall as the buddy, which gives up the room.
void AlignToBuddy(UpDown& u) {
    DWORD style = StyleOf(u.hwnd);
    if (!u.buddy || !(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT))) return;
    HWND parent = GetParent(u.hwnd);
    RECT b;
    GetWindowRect(u.buddy, &b);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
    RECT me;
    GetWindowRect(u.hwnd, &me);
    int w = me.right - me.left;
    // The arrows overlap the buddy's own border so the two read as one field.
    DWORD bex = static_cast<DWORD>(GetWindowLongA(u.buddy, GWL_EXSTYLE));
    int overlap = (bex & WS_EX_CLIENTEDGE) ? 2 : (StyleOf(u.buddy) & WS_BORDER) ? 1 : 0;
    int bw = std::max(0, (b.right - b.left) - w + overlap);
    if (style & UDS_ALIGNRIGHT) {
        MoveWindow(u.buddy, b.left, b.top, bw, b.bottom - b.top, TRUE);
        MoveWindow(u.hwnd, b.left + bw - overlap, b.top, w, b.bottom - b.top, TRUE);
    } else {
        MoveWindow(u.hwnd, b.left, b.top, w, b.bottom - b.top, TRUE);
        MoveWindow(u.buddy, b.left + w - overlap, b.top, bw, b.bottom - b.top, TRUE);
    }
}

HWND SetBuddy(UpDown& u, HWND buddy, bool writeText = true) {
    HWND old = u.buddy;
    if (old) Unsubclass(old);
    u.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!u.buddy) return old;
    AlignToBuddy(u);
    if ((StyleOf(u.hwnd) & UDS_ARROWKEYS) && !GetPropA(u.buddy, kBuddyUpDownProp)) {
        SetPropA(u.buddy, kBuddyUpDownProp, u.hwnd);
        SetPropA(u.buddy, kBuddyProcProp,
                 reinterpret_cast<HANDLE>(GetWindowLongPtrA(u.buddy, GWLP_WNDPROC)));
        SetWindowLongPtrA(u.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
    }
    if (writeText || WindowText(u.buddy).empty())
        UpdateBuddy(u);
    else
        SyncFromBuddy(u);
    return old;
}

// UDS_AUTOBUDDY: the buddy is the sibling just before the control in z-order, the one
// before it in the dialog template. Created at the top of the z-order (a plain
// CreateWindow), the control finds that sibling just below it instead; a dialog manager
// that orders its controls after creating them has done so by the time the control is
// first used.
void ResolveAutoBuddy(UpDown& u) {
    if (!u.pendingAutoBuddy) return;
    u.pendingAutoBuddy = false;
    if (u.buddy) return;
    HWND prev = GetWindow(u.hwnd, GW_HWNDPREV);
    SetBuddy(u, prev ? prev : GetWindow(u.hwnd, GW_HWNDNEXT), false);
}

// Up and Down (and Left/Right for a horizontal control) step the position.
bool HandleArrowKey(UpDown& u, UINT vk) {
    int dir = 0;
    if (vk == VK_UP || (Horizontal(u.hwnd) && vk == VK_RIGHT)) dir = 1;
    if (vk == VK_DOWN || (Horizontal(u.hwnd) && vk == VK_LEFT)) dir = -1;
    if (!dir) return false;
    if (!IsWindowEnabled(u.hwnd)) return true;
    u.keyHeld = true;
    Step(u, dir);
    return true;
}

LRESULT CALLBACK BuddyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kBuddyProcProp));
    HWND ud = static_cast<HWND>(GetPropA(hwnd, kBuddyUpDownProp));
    UpDown* u = ud && IsWindow(ud) ? StateOf<UpDown>(ud) : nullptr;
    if (u && msg == WM_KEYDOWN && HandleArrowKey(*u, static_cast<UINT>(wp))) return 0;
    if (u && msg == WM_KEYUP && (wp == VK_UP || wp == VK_DOWN)) u->keyHeld = false;
    if (u && msg == WM_GETDLGCODE) {
        LRESULT r = old ? CallWindowProcA(old, hwnd, msg, wp, lp) : 0;
        return r | DLGC_WANTARROWS;
    }
    if (msg == WM_NCDESTROY) {
        RemovePropA(hwnd, kBuddyProcProp);
        RemovePropA(hwnd, kBuddyUpDownProp);
        if (old) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        if (u && u->buddy == hwnd) u->buddy = nullptr;
    }
    return old ? CallWindowProcA(old, hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

void Paint(UpDown& u) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(u.hwnd, &ps);
    bool enabled = IsWindowEnabled(u.hwnd);
    bool horz = Horizontal(u.hwnd);
    for (int dir : {1, -1}) {
        RECT r = ArrowRect(u.hwnd, dir);
        UINT state = horz ? (dir > 0 ? DFCS_SCROLLRIGHT : DFCS_SCROLLLEFT)
                          : (dir > 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN);
        if (u.pressed == dir && u.pressedIn) state |= DFCS_PUSHED;
        if (!enabled) state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &r, DFC_SCROLL, state);
    }
    EndPaint(u.hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    UpDown* u = StateOf<UpDown>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new UpDown;
            s->hwnd = hwnd;
            SetState(hwnd, s);
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            if (u) {
                Unsubclass(u->buddy);
                SetState<UpDown>(hwnd, nullptr);
                delete u;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!u) return DefWindowProcA(hwnd, msg, wp, lp);
    if (u->pendingAutoBuddy && msg != WM_CREATE && msg != kResolveBuddy &&
        ((msg >= UDM_SETRANGE && msg <= UDM_GETPOS32) || msg == WM_LBUTTONDOWN ||
         msg == WM_KEYDOWN || msg == WM_PAINT))
        ResolveAutoBuddy(*u);
    switch (msg) {
        case WM_CREATE:
            // The buddy is the window created just before: the control before it in the
            // dialog template.
            if (StyleOf(hwnd) & UDS_AUTOBUDDY) {
                if (HWND prev = GetWindow(hwnd, GW_HWNDPREV)) {
                    SetBuddy(*u, prev);
                } else {
                    u->pendingAutoBuddy = true;
                    PostMessageA(hwnd, kResolveBuddy, 0, 0);
                }
            }
            return 0;
        case kResolveBuddy: ResolveAutoBuddy(*u); return 0;
        case WM_PAINT: Paint(*u); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
        case WM_GETDLGCODE: return (StyleOf(hwnd) & UDS_ARROWKEYS) ? DLGC_WANTARROWS : 0;
        case WM_LBUTTONDOWN: {
            int dir = ArrowAt(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            if (!dir || !IsWindowEnabled(hwnd)) return 0;
            if (u->buddy && IsWindow(u->buddy)) SetFocus(u->buddy);
            u->pressed = dir;
            u->pressedIn = true;
            u->pressTick = GetTickCount();
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
            Step(*u, dir);
            if (u->pressed) SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (u->pressed) {
                bool in = ArrowAt(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) == u->pressed;
                if (in != u->pressedIn) {
                    u->pressedIn = in;
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            }
            return 0;
        case WM_LBUTTONUP: EndPress(*u); return 0;
        case WM_CAPTURECHANGED:
            if (u->pressed && reinterpret_cast<HWND>(lp) != hwnd) EndPress(*u);
            return 0;
        case WM_TIMER:
            if (wp != kRepeatTimer) return 0;
            if (!u->pressed) {
                KillTimer(hwnd, kRepeatTimer);
                return 0;
            }
            SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
            if (u->pressedIn) {
                DWORD held = (GetTickCount() - u->pressTick) / 1000;
                Step(*u, u->pressed * AccelInc(*u, held));
            }
            return 0;
        case WM_KEYDOWN:
            if ((StyleOf(hwnd) & UDS_ARROWKEYS) && HandleArrowKey(*u, static_cast<UINT>(wp)))
                return 0;
            return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_KEYUP: u->keyHeld = false; return 0;
        case WM_SIZE:
        case WM_MOVE: return DefWindowProcA(hwnd, msg, wp, lp);

        case UDM_SETRANGE:
            u->upper = static_cast<short>(LOWORD(lp));
            u->lower = static_cast<short>(HIWORD(lp));
            u->pos = Clamp(*u, u->pos);
            return 0;
        case UDM_GETRANGE:
            return MAKELONG(static_cast<WORD>(u->upper), static_cast<WORD>(u->lower));
        case UDM_SETRANGE32:
            u->lower = static_cast<int>(wp);
            u->upper = static_cast<int>(lp);
            u->pos = Clamp(*u, u->pos);
            return 0;
        case UDM_GETRANGE32:
            if (wp) *reinterpret_cast<int*>(wp) = u->lower;
            if (lp) *reinterpret_cast<int*>(lp) = u->upper;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            SyncFromBuddy(*u);
            int old = u->pos;
            int v = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
            u->pos = Clamp(*u, v);
            UpdateBuddy(*u);
            return msg == UDM_SETPOS ? static_cast<WORD>(old) : old;
        }
        case UDM_GETPOS:
        case UDM_GETPOS32: {
            bool error = false;
            if (SetsBuddyInt(*u)) {
                int v;
                if (ParseBuddy(*u, &v))
                    u->pos = v;
                else
                    error = true;
            }
            if (msg == UDM_GETPOS32) {
                if (lp) *reinterpret_cast<BOOL*>(lp) = error;
                return u->pos;
            }
            return MAKELONG(static_cast<WORD>(u->pos), error ? 1 : 0);
        }
        case UDM_SETBUDDY:
            return reinterpret_cast<LRESULT>(SetBuddy(*u, reinterpret_cast<HWND>(wp)));
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u->buddy);
        case UDM_SETACCEL: {
            auto* a = reinterpret_cast<const UDACCEL*>(lp);
            if (!a || wp == 0) return FALSE;
            u->accel.assign(a, a + wp);
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto* a = reinterpret_cast<UDACCEL*>(lp);
            size_t n = std::min(static_cast<size_t>(wp), u->accel.size());
            if (a)
                for (size_t i = 0; i < n; ++i) a[i] = u->accel[i];
            return static_cast<LRESULT>(u->accel.size());
        }
        case UDM_SETBASE: {
            if (wp != 10 && wp != 16) return 0;
            int old = u->base;
            u->base = static_cast<int>(wp);
            UpdateBuddy(*u);
            return old;
        }
        case UDM_GETBASE: return u->base;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace pelmo::controls
