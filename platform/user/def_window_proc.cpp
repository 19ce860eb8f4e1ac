// DefWindowProc: the default handling of every window message.
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/user/display_sink.h"
#include "platform/user/user.h"
#include "platform/user/wm_internal.h"

using namespace pelmo::user;

namespace {

HBRUSH ClassBackground(HWND hwnd) {
    LockedWindow w(hwnd);
    return w ? w->cls->background : nullptr;
}

HICON WindowIcon(HWND hwnd, bool big) {
    LockedWindow w(hwnd);
    if (!w) return nullptr;
    HICON i = big ? w->iconBig : w->iconSmall;
    if (!i) i = big ? w->cls->icon : (w->cls->iconSmall ? w->cls->iconSmall : w->cls->icon);
    if (!i && !big) i = w->iconBig;
    return i;
}

bool HasFrameCaption(HWND hwnd) {
    LockedWindow w(hwnd);
    return w && HasCaption(w->style) && w->IsVisible();
}

void PaintIconic(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    HICON icon = WindowIcon(hwnd, true);
    if (icon) {
        SendMessageA(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        RECT c;
        GetClientRect(hwnd, &c);
        int x = (c.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
        int y = (c.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
        DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
            if (cs && cs->lpszName) StoreText(hwnd, cs->lpszName);
            return TRUE;
        }
        case WM_NCCALCSIZE: return 0;
        case WM_NCHITTEST: return HitTest(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        case WM_NCPAINT: PaintFrame(hwnd); return 0;
        case WM_NCACTIVATE:
            if (HasFrameCaption(hwnd)) PaintFrame(hwnd);
            return TRUE;
        case WM_ERASEBKGND: {
            HBRUSH brush = ClassBackground(hwnd);
            if (!brush) return 0;
            RECT c;
            GetClientRect(hwnd, &c);
            FillRect(reinterpret_cast<HDC>(wparam), &c, brush);
            return 1;
        }
        case WM_ICONERASEBKGND: {
            RECT c;
            GetClientRect(hwnd, &c);
            FillRect(reinterpret_cast<HDC>(wparam), &c,
                     reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BACKGROUND + 1)));
            return 1;
        }
        case WM_PAINT:
            if (IsIconic(hwnd)) {
                PaintIconic(hwnd);
            } else {
                PAINTSTRUCT ps;
                BeginPaint(hwnd, &ps);
                EndPaint(hwnd, &ps);
            }
            return 0;
        case WM_SETREDRAW: {
            LockedWindow w(hwnd);
            if (w) w->redrawOff = wparam == FALSE;
            return 0;
        }
        case WM_SETTEXT:
            StoreText(hwnd, reinterpret_cast<const char*>(lparam));
            if (HasFrameCaption(hwnd)) PaintFrame(hwnd);
            return TRUE;
        case WM_GETTEXT:
            return CopyText(hwnd, reinterpret_cast<char*>(lparam), static_cast<size_t>(wparam));
        case WM_GETTEXTLENGTH: return TextLength(hwnd);
        case WM_SETFONT: {
            {
                LockedWindow w(hwnd);
                if (w) w->font = reinterpret_cast<HFONT>(wparam);
            }
            if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_GETFONT: {
            LockedWindow w(hwnd);
            return w ? reinterpret_cast<LRESULT>(w->font) : 0;
        }
        case WM_SETICON: {
            HICON old = nullptr;
            {
                LockedWindow w(hwnd);
                if (!w) return 0;
                HICON& slot = wparam == ICON_BIG ? w->iconBig : w->iconSmall;
                old = slot;
                slot = reinterpret_cast<HICON>(lparam);
            }
            if (IsIconic(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETICON: {
            LockedWindow w(hwnd);
            if (!w) return 0;
            return reinterpret_cast<LRESULT>(wparam == ICON_BIG ? w->iconBig : w->iconSmall);
        }
        case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(WindowIcon(hwnd, true));
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_QUERYENDSESSION:
        case WM_QUERYOPEN: return TRUE;
        case WM_SYSCOMMAND:
            switch (wparam & 0xFFF0) {
                case SC_MOVE: {
                    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                    RunMoveLoop(hwnd, p);
                    return 0;
                }
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
                case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
                case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
            }
            return 0;
        case WM_NCLBUTTONDOWN:
            if (wparam == HTVSCROLL || wparam == HTHSCROLL) {
                TrackScrollBar(hwnd, wparam == HTVSCROLL ? SB_VERT : SB_HORZ,
                               POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
                return 0;
            }
            if (wparam == HTCAPTION) {
                ActivateWindow(hwnd, true);
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lparam);
            }
            return 0;
        case WM_NCLBUTTONUP:
            if (wparam == HTCLOSE) PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lparam);
            return 0;
        case WM_NCLBUTTONDBLCLK: return 0;
        case WM_MOUSEACTIVATE: {
            HWND parent = GetParent(hwnd);
            if (parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) {
                LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wparam, lparam);
                if (r) return r;
            }
            return MA_ACTIVATE;
        }
        case WM_SETCURSOR: {
            HWND parent = GetParent(hwnd);
            if (parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
                return SendMessageA(parent, WM_SETCURSOR, wparam, lparam);
            return FALSE;
        }
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE && !IsIconic(hwnd)) {
                HWND f = GetFocus();
                if (!f || GetAncestor(f, GA_ROOT) != hwnd) SetFocus(hwnd);
            }
            return 0;
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<const WINDOWPOS*>(lparam);
            if (!wp) return 0;
            RECT c;
            GetClientRect(hwnd, &c);
            if (!(wp->flags & SWP_NOMOVE)) {
                RECT wr;
                GetWindowRect(hwnd, &wr);
                POINT o{0, 0};
                ClientToScreen(hwnd, &o);
                HWND parent = GetAncestor(hwnd, GA_PARENT);
                if (parent && parent != GetDesktopWindow()) ScreenToClient(parent, &o);
                SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
            }
            if (!(wp->flags & SWP_NOSIZE) && !IsIconic(hwnd))
                SendMessageA(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                             MAKELPARAM(c.right, c.bottom));
            return 0;
        }
        case kDisplayMovedMessage:
            if (!IsIconic(hwnd))
                SetWindowPos(hwnd, nullptr, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        case WM_SYSKEYDOWN:
            if (wparam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
                HWND root = GetAncestor(hwnd, GA_ROOT);
                PostMessageA(root, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORSCROLLBAR: {
            HDC hdc = reinterpret_cast<HDC>(wparam);
            SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            HDC hdc = reinterpret_cast<HDC>(wparam);
            SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
    }
    return 0;
}
