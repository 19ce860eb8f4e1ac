// "Static": text (left, centred, right; wrapped unless told not to), frames and filled
// rectangles, etched lines, icons and bitmaps.
#include <algorithm>

#include "platform/controls/control_classes.h"
#include "platform/user/resources.h"

namespace pelmo::controls {
namespace {

struct StaticState {
    HANDLE image = nullptr;
    UINT imageType = IMAGE_ICON;
    HBITMAP loaded = nullptr;  // a bitmap it loaded from its template text, and owns
};

UINT Kind(HWND hwnd) { return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & SS_TYPEMASK; }

bool IsImage(UINT kind) { return kind == SS_ICON || kind == SS_BITMAP; }

// Sizes an image static to its image, as the platform does unless asked not to.
void FitToImage(HWND hwnd, StaticState* s) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    if (!s->image || (style & (SS_CENTERIMAGE | SS_REALSIZEIMAGE))) return;
    SIZE sz{};
    if (s->imageType == IMAGE_ICON) {
        if (!IconSize(static_cast<HICON>(s->image), &sz)) return;
    } else {
        BITMAP bm{};
        if (!GetObjectA(s->image, sizeof bm, &bm)) return;
        sz = SIZE{bm.bmWidth, bm.bmHeight};
    }
    SetWindowPos(hwnd, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HANDLE SetImage(HWND hwnd, StaticState* s, UINT type, HANDLE image) {
    HANDLE old = s->image;
    s->image = image;
    s->imageType = type;
    FitToImage(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

void Paint(HWND hwnd, HDC hdc, StaticState* s) {
    RECT client;
    GetClientRect(hwnd, &client);
    UINT kind = Kind(hwnd);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    bool disabled = !IsWindowEnabled(hwnd);
    auto frame = [&](int colour) { FrameRect(hdc, &client, GetSysColorBrush(colour)); };
    auto fill = [&](int colour) { FillRect(hdc, &client, GetSysColorBrush(colour)); };
    switch (kind) {
        // Frames draw only their line: what lies inside is whoever erases it.
        case SS_BLACKFRAME: frame(COLOR_WINDOWFRAME); return;
        case SS_GRAYFRAME: frame(COLOR_BTNSHADOW); return;
        case SS_WHITEFRAME: frame(COLOR_BTNHIGHLIGHT); return;
        case SS_BLACKRECT: fill(COLOR_WINDOWFRAME); return;
        case SS_GRAYRECT: fill(COLOR_BTNSHADOW); return;
        case SS_WHITERECT: fill(COLOR_BTNHIGHLIGHT); return;
        case SS_ETCHEDFRAME: DrawEdge(hdc, &client, EDGE_ETCHED, BF_RECT); return;
        case SS_ETCHEDHORZ: DrawEdge(hdc, &client, EDGE_ETCHED, BF_TOP); return;
        case SS_ETCHEDVERT: DrawEdge(hdc, &client, EDGE_ETCHED, BF_LEFT); return;
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_STATIC;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = disabled ? ODS_DISABLED : 0;
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = client;
            if (HWND parent = GetParent(hwnd))
                SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            return;
        }
    }
    HBRUSH bg = ParentBrush(hwnd, hdc, WM_CTLCOLORSTATIC);
    if (IsImage(kind)) {
        FillRect(hdc, &client, bg);
        if (!s->image) return;
        SIZE sz{};
        if (s->imageType == IMAGE_ICON) {
            if (!IconSize(static_cast<HICON>(s->image), &sz)) return;
        } else {
            BITMAP bm{};
            if (!GetObjectA(s->image, sizeof bm, &bm)) return;
            sz = SIZE{bm.bmWidth, bm.bmHeight};
        }
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
            x = (client.right - sz.cx) / 2;
            y = (client.bottom - sz.cy) / 2;
        }
        UINT flags =
            (s->imageType == IMAGE_ICON ? DST_ICON : DST_BITMAP) | (disabled ? DSS_DISABLED : 0);
        DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(s->image), 0, x, y, sz.cx, sz.cy,
                   flags);
        return;
    }
    FillRect(hdc, &client, bg);
    UINT format = DT_EXPANDTABS;
    switch (kind) {
        case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
        case SS_SIMPLE: format |= DT_LEFT | DT_SINGLELINE; break;
        case SS_LEFTNOWORDWRAP: format |= DT_LEFT; break;
        default: format |= DT_LEFT | DT_WORDBREAK;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if ((style & SS_CENTERIMAGE) && (format & DT_SINGLELINE || kind != SS_LEFT))
        format |= DT_VCENTER | DT_SINGLELINE;
    if ((style & SS_ENDELLIPSIS) == SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
    HGDIOBJ oldFont = SelectControlFont(hwnd, hdc);
    DrawControlText(hdc, WindowText(hwnd), client, format, disabled);
    SelectObject(hdc, oldFont);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    StaticState* s = StateOf<StaticState>(hwnd);
    if (!s && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_NCCREATE: {
            SetState(hwnd, new StaticState);
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
            UINT kind = cs ? static_cast<UINT>(cs->style) & SS_TYPEMASK : 0;
            // An image static's "text" names its resource; it is no text to keep.
            if (cs && IsImage(kind) && cs->lpszName) {
                CREATESTRUCTA copy = *cs;
                copy.lpszName = "";
                return DefWindowProcA(hwnd, msg, wparam, reinterpret_cast<LPARAM>(&copy));
            }
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        }
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
            UINT kind = Kind(hwnd);
            if (cs && IsImage(kind) && cs->lpszName) {
                WORD ordinal = ResourceOrdinal(cs->lpszName);
                LPCSTR name = ordinal ? MAKEINTRESOURCE(ordinal) : cs->lpszName;
                if (ordinal || *cs->lpszName) {
                    if (kind == SS_ICON)
                        SetImage(hwnd, s, IMAGE_ICON, LoadIconA(cs->hInstance, name));
                    else
                        SetImage(hwnd, s, IMAGE_BITMAP,
                                 s->loaded = LoadBitmapA(cs->hInstance, name));
                }
            }
            return 0;
        }
        case WM_NCDESTROY:
            // A bitmap it loaded itself is its own; icons from LoadIcon are shared.
            SetState<StaticState>(hwnd, nullptr);
            if (s->loaded) DeleteObject(s->loaded);
            delete s;
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        case WM_NCHITTEST:
            if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) return HTCLIENT;
            return HTTRANSPARENT;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            HDC hdc = msg == WM_PAINT ? BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wparam);
            if (hdc) Paint(hwnd, hdc, s);
            if (msg == WM_PAINT) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY)
                NotifyParent(hwnd, wparam ? STN_ENABLE : STN_DISABLE);
            return 0;
        case WM_SETTEXT: {
            if (IsImage(Kind(hwnd))) return TRUE;
            LRESULT r = DefWindowProcA(hwnd, msg, wparam, lparam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        case WM_LBUTTONDOWN:
            if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
            return 0;
        case STM_SETICON:
            return reinterpret_cast<LRESULT>(
                SetImage(hwnd, s, IMAGE_ICON, reinterpret_cast<HANDLE>(wparam)));
        case STM_GETICON:
            return s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
        case STM_SETIMAGE:
            if (wparam != IMAGE_ICON && wparam != IMAGE_BITMAP) return 0;
            return reinterpret_cast<LRESULT>(
                SetImage(hwnd, s, static_cast<UINT>(wparam), reinterpret_cast<HANDLE>(lparam)));
        case STM_GETIMAGE: return s->imageType == wparam ? reinterpret_cast<LRESULT>(s->image) : 0;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace pelmo::controls
