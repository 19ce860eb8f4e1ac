// "Button": push and default push buttons, owner-drawn buttons, check boxes (3-D and
// flat), radio buttons and group boxes, in the classic grey 3-D look.
#include <algorithm>

#include "platform/controls/control_classes.h"

namespace pelmo::controls {
namespace {

struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;  // drawn pressed (BST_PUSHED)
    bool focus = false;
    bool tracking = false;  // the left button went down on it and is held
    bool spaceDown = false;
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
};

UINT Kind(HWND hwnd) { return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheck(UINT kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}
bool IsRadio(UINT kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

HBRUSH Sys(int index) { return GetSysColorBrush(index); }

void Frame1(HDC hdc, const RECT& r, int topLeft, int bottomRight) {
    RECT t{r.left, r.top, r.right - 1, r.top + 1}, l{r.left, r.top, r.left + 1, r.bottom - 1};
    RECT b{r.left, r.bottom - 1, r.right, r.bottom}, rt{r.right - 1, r.top, r.right, r.bottom};
    FillRect(hdc, &t, Sys(topLeft));
    FillRect(hdc, &l, Sys(topLeft));
    FillRect(hdc, &b, Sys(bottomRight));
    FillRect(hdc, &rt, Sys(bottomRight));
}

UINT TextFormat(HWND hwnd, UINT horizontalDefault) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    UINT f = 0;
    switch (style & BS_CENTER) {
        case BS_LEFT: f |= DT_LEFT; break;
        case BS_RIGHT: f |= DT_RIGHT; break;
        case BS_CENTER: f |= DT_CENTER; break;
        default: f |= horizontalDefault;
    }
    switch (style & BS_VCENTER) {
        case BS_TOP: f |= DT_TOP; break;
        case BS_BOTTOM: f |= DT_BOTTOM; break;
        default: f |= DT_VCENTER;
    }
    if (style & BS_MULTILINE)
        f |= DT_WORDBREAK;
    else
        f |= DT_SINGLELINE;
    return f;
}

// The text's own rectangle within `area` for `format` (for the focus rectangle).
RECT TextBounds(HDC hdc, const std::string& text, RECT area, UINT format) {
    RECT calc = area;
    DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &calc,
              (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
    int w = calc.right - calc.left, h = calc.bottom - calc.top;
    RECT r = area;
    if (format & DT_CENTER)
        r.left = area.left + (area.right - area.left - w) / 2;
    else if (format & DT_RIGHT)
        r.left = area.right - w;
    r.right = r.left + w;
    if (format & DT_VCENTER)
        r.top = area.top + (area.bottom - area.top - h) / 2;
    else if (format & DT_BOTTOM)
        r.top = area.bottom - h;
    r.bottom = r.top + h;
    return r;
}

void DrawImageOrText(HWND hwnd, HDC hdc, ButtonState* s, RECT area, UINT format, bool disabled) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    if ((style & (BS_ICON | BS_BITMAP)) && s->image) {
        int w = 0, h = 0;
        if (s->imageType == IMAGE_ICON) {
            SIZE sz{};
            if (!IconSize(static_cast<HICON>(s->image), &sz)) return;
            w = sz.cx, h = sz.cy;
        } else {
            BITMAP bm{};
            if (!GetObjectA(s->image, sizeof bm, &bm)) return;
            w = bm.bmWidth, h = bm.bmHeight;
        }
        int x = area.left + (area.right - area.left - w) / 2,
            y = area.top + (area.bottom - area.top - h) / 2;
        UINT flags =
            (s->imageType == IMAGE_ICON ? DST_ICON : DST_BITMAP) | (disabled ? DSS_DISABLED : 0);
        DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(s->image), 0, x, y, w, h, flags);
        return;
    }
    DrawControlText(hdc, WindowText(hwnd), area, format, disabled);
}

void PaintPush(HWND hwnd, HDC hdc, ButtonState* s, const RECT& client) {
    bool disabled = !IsWindowEnabled(hwnd);
    bool isDefault = Kind(hwnd) == BS_DEFPUSHBUTTON;
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    RECT r = client;
    if (isDefault) {
        // The default button wears a black frame around its edge.
        FrameRect(hdc, &r, Sys(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (s->pushed) {
        // Pressed: one shadow line inside the frame, the face flat, the text one pixel on.
        if (!isDefault) {
            FrameRect(hdc, &r, Sys(COLOR_WINDOWFRAME));
            InflateRect(&r, -1, -1);
        }
        FrameRect(hdc, &r, Sys(COLOR_BTNSHADOW));
        InflateRect(&r, -1, -1);
        FillRect(hdc, &r, Sys(COLOR_BTNFACE));
    } else {
        Frame1(hdc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
        InflateRect(&r, -1, -1);
        Frame1(hdc, r, COLOR_3DLIGHT, COLOR_BTNSHADOW);
        InflateRect(&r, -1, -1);
        FillRect(hdc, &r, Sys(COLOR_BTNFACE));
    }
    RECT text = r;
    if (s->pushed) OffsetRect(&text, 1, 1);
    UINT format = TextFormat(hwnd, DT_CENTER);
    DrawImageOrText(hwnd, hdc, s, text, format, disabled);
    if (s->focus) {
        RECT f = client;
        InflateRect(&f, -4, -4);
        DrawFocusRect(hdc, &f);
    }
}

void DrawFlatCheck(HDC hdc, RECT box, UINT state) {
    FrameRect(hdc, &box, Sys(COLOR_BTNSHADOW));
    InflateRect(&box, -1, -1);
    FillRect(hdc, &box,
             Sys((state & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_BTNFACE : COLOR_WINDOW));
    if (!(state & DFCS_CHECKED)) return;
    static const char* const mark[] = {"......#", ".....##", "#...###", "##.###.",
                                       "#####..", ".###...", "..#...."};
    COLORREF c = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    int ox = box.left + (box.right - box.left - 7) / 2,
        oy = box.top + (box.bottom - box.top - 7) / 2;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (mark[y][x] == '#') SetPixelV(hdc, ox + x, oy + y, c);
}

void PaintCheck(HWND hwnd, HDC hdc, ButtonState* s, const RECT& client) {
    bool disabled = !IsWindowEnabled(hwnd);
    UINT kind = Kind(hwnd);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    HBRUSH bg = ParentBrush(hwnd, hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &client, bg);
    const int box = 13;
    bool leftText = style & BS_LEFTTEXT;
    RECT boxRect{leftText ? client.right - box : client.left,
                 client.top + (client.bottom - client.top - box) / 2, 0, 0};
    boxRect.right = boxRect.left + box;
    boxRect.bottom = boxRect.top + box;
    UINT state = IsRadio(kind) ? DFCS_BUTTONRADIO
                 : (kind == BS_3STATE || kind == BS_AUTO3STATE) && s->check == BST_INDETERMINATE
                     ? DFCS_BUTTON3STATE
                     : DFCS_BUTTONCHECK;
    if (s->check) state |= DFCS_CHECKED;
    if (s->pushed) state |= DFCS_PUSHED;
    if (disabled) state |= DFCS_INACTIVE;
    if ((style & BS_FLAT) && !IsRadio(kind)) {
        DrawFlatCheck(hdc, boxRect, state);
    } else {
        RECT b = boxRect;
        DrawFrameControl(hdc, &b, DFC_BUTTON, state | ((style & BS_FLAT) ? DFCS_FLAT : 0));
    }
    RECT text = client;
    if (leftText)
        text.right -= box + 4;
    else
        text.left += box + 4;
    UINT format = TextFormat(hwnd, DT_LEFT);
    std::string t = WindowText(hwnd);
    DrawImageOrText(hwnd, hdc, s, text, format, disabled);
    if (s->focus && !t.empty()) {
        RECT f = TextBounds(hdc, t, text, format);
        InflateRect(&f, 1, 1);
        f.left = std::max(f.left, client.left);
        f.top = std::max(f.top, client.top);
        f.right = std::min(f.right, client.right);
        f.bottom = std::min(f.bottom, client.bottom);
        DrawFocusRect(hdc, &f);
    }
}

void PaintGroup(HWND hwnd, HDC hdc, const RECT& client) {
    bool disabled = !IsWindowEnabled(hwnd);
    HBRUSH bg = ParentBrush(hwnd, hdc, WM_CTLCOLORSTATIC);
    std::string t = WindowText(hwnd);
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    // The etched frame's top line runs through the middle of the caption.
    RECT frame = client;
    frame.top += tm.tmHeight / 2;
    DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
    if (t.empty()) return;
    SIZE sz{};
    RECT calc{0, 0, 0, 0};
    DrawTextA(hdc, t.c_str(), static_cast<int>(t.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
    sz.cx = calc.right - calc.left;
    RECT text{client.left + 8, client.top, client.left + 8 + sz.cx + 4, client.top + tm.tmHeight};
    text.right = std::min(text.right, client.right - 2);
    FillRect(hdc, &text, bg);
    text.left += 2;
    DrawControlText(hdc, t, text, DT_LEFT | DT_TOP | DT_SINGLELINE, disabled);
}

UINT ItemState(HWND hwnd, ButtonState* s) {
    UINT state = 0;
    if (s->pushed) state |= ODS_SELECTED;
    if (s->focus) state |= ODS_FOCUS;
    if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
    return state;
}

void DrawItem(HWND hwnd, HDC hdc, ButtonState* s, UINT action) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    dis.itemState = ItemState(hwnd, s);
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    GetClientRect(hwnd, &dis.rcItem);
    // The owner may change the DC; it gets it back as it found it.
    int saved = SaveDC(hdc);
    SelectControlFont(hwnd, hdc);
    HWND parent = GetParent(hwnd);
    if (parent) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    RestoreDC(hdc, saved);
}

void Paint(HWND hwnd, HDC hdc, ButtonState* s) {
    RECT client;
    GetClientRect(hwnd, &client);
    UINT kind = Kind(hwnd);
    if (kind == BS_OWNERDRAW) {
        DrawItem(hwnd, hdc, s, ODA_DRAWENTIRE);
        return;
    }
    HGDIOBJ oldFont = SelectControlFont(hwnd, hdc);
    if (kind == BS_GROUPBOX) {
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        PaintGroup(hwnd, hdc, client);
    } else if (IsCheck(kind)) {
        PaintCheck(hwnd, hdc, s, client);
    } else {
        ParentBrush(hwnd, hdc, WM_CTLCOLORBTN);
        PaintPush(hwnd, hdc, s, client);
    }
    SelectObject(hdc, oldFont);
}

// An owner-drawn button gets a draw request for just that change at once, as on the
// platform. The others repaint through the queue, after their parent: drawn at once, a
// parent without WS_CLIPCHILDREN that still has to paint would paint over them.
void Redraw(HWND hwnd, ButtonState* s, UINT action) {
    if (!IsWindowVisible(hwnd)) return;
    if (Kind(hwnd) == BS_OWNERDRAW) {
        HDC hdc = GetDC(hwnd);
        if (hdc) {
            DrawItem(hwnd, hdc, s, action);
            ReleaseDC(hwnd, hdc);
        }
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

void SetPushed(HWND hwnd, ButtonState* s, bool pushed) {
    if (s->pushed == pushed) return;
    s->pushed = pushed;
    Redraw(hwnd, s, ODA_SELECT);
    if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)
        NotifyParent(hwnd, pushed ? BN_HILITE : BN_UNHILITE);
}

// The click itself: an automatic button changes its check first, then the parent hears.
void Click(HWND hwnd, ButtonState* s) {
    UINT kind = Kind(hwnd);
    if (kind == BS_AUTOCHECKBOX) {
        s->check = s->check ? BST_UNCHECKED : BST_CHECKED;
        Redraw(hwnd, s, ODA_SELECT);
    } else if (kind == BS_AUTO3STATE) {
        s->check = (s->check + 1) % 3;
        Redraw(hwnd, s, ODA_SELECT);
    } else if (kind == BS_AUTORADIOBUTTON && s->check != BST_CHECKED) {
        // Checks this one and clears the other automatic radio buttons of its group.
        HWND parent = GetParent(hwnd);
        s->check = BST_CHECKED;
        Redraw(hwnd, s, ODA_SELECT);
        if (parent)
            for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
                if (w == hwnd) continue;
                char cls[16];
                GetClassNameA(w, cls, sizeof cls);
                if (std::string(cls) == "Button" && Kind(w) == BS_AUTORADIOBUTTON)
                    SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
            }
    }
    NotifyParent(hwnd, BN_CLICKED);
}

bool Inside(HWND hwnd, LPARAM lparam) {
    RECT r;
    GetClientRect(hwnd, &r);
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    return PtInRect(&r, p);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    ButtonState* s = StateOf<ButtonState>(hwnd);
    if (!s && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_NCCREATE:
            SetState(hwnd, new ButtonState);
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        case WM_NCDESTROY:
            SetState<ButtonState>(hwnd, nullptr);
            delete s;
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        case WM_GETDLGCODE:
            switch (Kind(hwnd)) {
                case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
                case BS_GROUPBOX: return DLGC_STATIC;
                default: return DLGC_BUTTON;
            }
        case WM_NCHITTEST:
            if (Kind(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProcA(hwnd, msg, wparam, lparam);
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
            if (!wparam) {
                s->tracking = s->spaceDown = false;
                if (GetCapture() == hwnd) ReleaseCapture();
                s->pushed = false;
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcA(hwnd, msg, wparam, lparam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        case WM_SETFOCUS:
            s->focus = true;
            Redraw(hwnd, s, ODA_FOCUS);
            if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            if (s->spaceDown || s->tracking) {
                s->spaceDown = s->tracking = false;
                if (GetCapture() == hwnd) ReleaseCapture();
                SetPushed(hwnd, s, false);
            }
            Redraw(hwnd, s, ODA_FOCUS);
            if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDBLCLK:
            // Two quick clicks are two clicks, except where the owner asked to hear them.
            if ((GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) || Kind(hwnd) == BS_OWNERDRAW ||
                IsRadio(Kind(hwnd))) {
                NotifyParent(hwnd, BN_DOUBLECLICKED);
                return 0;
            }
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            if (Kind(hwnd) == BS_GROUPBOX) return 0;
            SetFocus(hwnd);
            SetCapture(hwnd);
            s->tracking = true;
            SetPushed(hwnd, s, true);
            return 0;
        case WM_MOUSEMOVE:
            if (s->tracking) SetPushed(hwnd, s, Inside(hwnd, lparam));
            return 0;
        case WM_LBUTTONUP: {
            if (!s->tracking) return 0;
            s->tracking = false;
            bool inside = Inside(hwnd, lparam);
            if (GetCapture() == hwnd) ReleaseCapture();
            SetPushed(hwnd, s, false);
            if (inside) Click(hwnd, s);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (s->tracking && reinterpret_cast<HWND>(lparam) != hwnd) {
                s->tracking = false;
                SetPushed(hwnd, s, false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_SPACE && Kind(hwnd) != BS_GROUPBOX && !s->tracking) {
                if (!(lparam & 0x40000000)) {  // not an auto-repeat
                    s->spaceDown = true;
                    SetPushed(hwnd, s, true);
                }
                return 0;
            }
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        case WM_KEYUP:
            if (wparam == VK_SPACE && s->spaceDown) {
                s->spaceDown = false;
                SetPushed(hwnd, s, false);
                Click(hwnd, s);
                return 0;
            }
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        case WM_CHAR: return 0;
        case BM_GETCHECK: return IsCheck(Kind(hwnd)) ? s->check : BST_UNCHECKED;
        case BM_SETCHECK: {
            UINT kind = Kind(hwnd);
            if (!IsCheck(kind)) return 0;
            UINT v = static_cast<UINT>(wparam);
            if (v == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE)
                v = BST_CHECKED;
            if (v > BST_INDETERMINATE) v = BST_CHECKED;
            if (v != s->check) {
                s->check = v;
                Redraw(hwnd, s, ODA_SELECT);
            }
            // A checked radio button is the group's tab stop.
            if (IsRadio(kind)) {
                LONG style = GetWindowLongA(hwnd, GWL_STYLE);
                SetWindowLongA(hwnd, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
            }
            return 0;
        }
        case BM_GETSTATE:
            return (IsCheck(Kind(hwnd)) ? s->check : 0) | (s->pushed ? BST_PUSHED : 0) |
                   (s->focus ? BST_FOCUS : 0);
        case BM_SETSTATE: SetPushed(hwnd, s, wparam != 0); return 0;
        case BM_SETSTYLE: {
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            LONG now = (style & ~0xFFFF) | (static_cast<LONG>(wparam) & 0xFFFF);
            if (now != style) SetWindowLongA(hwnd, GWL_STYLE, now);
            if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case BM_CLICK:
            if (!IsWindowEnabled(hwnd)) return 0;
            SetPushed(hwnd, s, true);
            SetPushed(hwnd, s, false);
            Click(hwnd, s);
            return 0;
        case BM_GETIMAGE:
            return wparam == s->imageType || (wparam == IMAGE_BITMAP && !s->image)
                       ? reinterpret_cast<LRESULT>(s->image)
                       : 0;
        case BM_SETIMAGE: {
            if (wparam != IMAGE_BITMAP && wparam != IMAGE_ICON) return 0;
            HANDLE old = s->image;
            s->image = reinterpret_cast<HANDLE>(lparam);
            s->imageType = static_cast<UINT>(wparam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return reinterpret_cast<LRESULT>(old);
        }
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace pelmo::controls
