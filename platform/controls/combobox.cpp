// The combo box ("ComboBox") as a drop-down list (CBS_DROPDOWNLIST; CBS_DROPDOWN
// shows the same field): the selected string in a sunken field with a drop button, and
// a list box in a pop-up window ("ComboLBox") that opens below it, follows the pointer,
// takes a click on an item and closes on a click anywhere else, Enter or Esc.
// CBN_SELCHANGE when the selection changes by mouse or keys.
#include <algorithm>
#include <string>

#include "platform/controls/common_control.h"
#include "platform/controls/control_classes.h"
#include "platform/controls/listbox_internal.h"

namespace pelmo::controls {
namespace {

struct Combo {
    HWND hwnd = nullptr;
    HWND list = nullptr;
    HFONT font = nullptr;
    int droppedHeight = 100;  // the window height the creator asked for
    int droppedWidth = 0;
    bool dropped = false;
    bool buttonDown = false;  // the press that opened the list is still held
    int selBeforeDrop = -1;
};

ListBox* ListOf(const Combo& c) { return c.list ? StateOf<ListBox>(c.list) : nullptr; }

int FieldHeight(Combo& c) {
    HDC dc = GetDC(c.hwnd);
    HGDIOBJ old = SelectObject(dc, c.font ? c.font : ControlFont(c.hwnd));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(c.hwnd, dc);
    return tm.tmHeight + 8;
}

void Notify(Combo& c, int code) { SendCommandNotify(c.hwnd, code); }

int CurSel(const Combo& c) {
    ListBox* b = ListOf(c);
    return b ? b->cur : -1;
}

std::string CurText(const Combo& c) {
    ListBox* b = ListOf(c);
    if (!b || b->cur < 0 || b->cur >= static_cast<int>(b->items.size())) return {};
    return b->items[static_cast<size_t>(b->cur)].text;
}

RECT ButtonRect(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    InflateRect(&r, -2, -2);
    r.left = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
    return r;
}

void CloseUp(Combo& c, bool commit) {
    if (!c.dropped) return;
    c.dropped = false;
    c.buttonDown = false;
    if (GetCapture() == c.list) ReleaseCapture();
    ShowWindow(c.list, SW_HIDE);
    ListBox* b = ListOf(c);
    InvalidateRect(c.hwnd, nullptr, TRUE);
    if (commit) {
        if (b && b->cur != c.selBeforeDrop) Notify(c, CBN_SELCHANGE);
        Notify(c, CBN_SELENDOK);
    } else {
        if (b && b->cur != c.selBeforeDrop) ListBoxSelect(*b, c.selBeforeDrop, false);
        Notify(c, CBN_SELENDCANCEL);
    }
    Notify(c, CBN_CLOSEUP);
}

void DropDown(Combo& c) {
    if (c.dropped || !c.list || !IsWindowEnabled(c.hwnd)) return;
    Notify(c, CBN_DROPDOWN);
    ListBox* b = ListOf(c);
    RECT w;
    GetWindowRect(c.hwnd, &w);
    int items = b ? static_cast<int>(b->items.size()) : 0;
    int itemH = b ? b->itemHeight : 13;
    int fieldH = w.bottom - w.top;
    int room = std::max(itemH, c.droppedHeight - fieldH - 2);
    int h = std::min(room, std::max(1, items) * itemH) + 2;
    int width = std::max<int>(w.right - w.left, c.droppedWidth);
    // Below the field, or above it when the screen ends first.
    int y = w.bottom;
    if (y + h > GetSystemMetrics(SM_CYSCREEN) && w.top - h >= 0) y = w.top - h;
    SetWindowPos(c.list, HWND_TOPMOST, w.left, y, width, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    c.selBeforeDrop = CurSel(c);
    c.dropped = true;
    if (b && b->cur >= 0) ListBoxSelect(*b, b->cur, false);
    SetCapture(c.list);
    InvalidateRect(c.hwnd, nullptr, TRUE);
}

void SelectBy(Combo& c, int index) {
    ListBox* b = ListOf(c);
    if (!b || b->items.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(b->items.size()) - 1);
    if (index == b->cur) return;
    ListBoxSelect(*b, index, false);
    InvalidateRect(c.hwnd, nullptr, TRUE);
    if (!c.dropped) Notify(c, CBN_SELCHANGE);
}

void Paint(Combo& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(c.hwnd, &ps);
    RECT r;
    GetClientRect(c.hwnd, &r);
    bool enabled = IsWindowEnabled(c.hwnd);
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &edge, SysBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    RECT b = ButtonRect(c.hwnd);
    DrawFrameControl(dc, &b, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (c.dropped && c.buttonDown ? DFCS_PUSHED : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
    RECT field{edge.left + 1, edge.top + 1, b.left - 1, edge.bottom - 1};
    bool focused = GetFocus() == c.hwnd && !c.dropped;
    if (focused) FillRect(dc, &field, SysBrush(COLOR_HIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, c.font ? c.font : ControlFont(c.hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!enabled  ? COLOR_GRAYTEXT
                                 : focused ? COLOR_HIGHLIGHTTEXT
                                           : COLOR_WINDOWTEXT));
    std::string t = CurText(c);
    RECT tr{field.left + 2, field.top, field.right - 1, field.bottom};
    DrawTextA(dc, t.data(), static_cast<int>(t.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (focused) DrawFocusRect(dc, &field);
    SelectObject(dc, old);
    EndPaint(c.hwnd, &ps);
}

// CB_* messages that are LB_* ones on the list.
UINT ListMessageFor(UINT msg) {
    switch (msg) {
        case CB_ADDSTRING: return LB_ADDSTRING;
        case CB_INSERTSTRING: return LB_INSERTSTRING;
        case CB_DELETESTRING: return LB_DELETESTRING;
        case CB_RESETCONTENT: return LB_RESETCONTENT;
        case CB_GETCOUNT: return LB_GETCOUNT;
        case CB_GETLBTEXT: return LB_GETTEXT;
        case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
        case CB_FINDSTRING: return LB_FINDSTRING;
        case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
        case CB_SELECTSTRING: return LB_SELECTSTRING;
        case CB_GETITEMDATA: return LB_GETITEMDATA;
        case CB_SETITEMDATA: return LB_SETITEMDATA;
        case CB_INITSTORAGE: return LB_INITSTORAGE;
        case CB_GETTOPINDEX: return LB_GETTOPINDEX;
        case CB_SETTOPINDEX: return LB_SETTOPINDEX;
        case CB_GETITEMHEIGHT: return LB_GETITEMHEIGHT;
        case CB_SETITEMHEIGHT: return LB_SETITEMHEIGHT;
    }
    return 0;
}

}  // namespace

LRESULT CALLBACK ComboListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ListBox* b = StateOf<ListBox>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new ListBox;
            s->hwnd = hwnd;
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
            s->owner = static_cast<HWND>(cs->lpCreateParams);
            SetState(hwnd, s);
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            SetState<ListBox>(hwnd, nullptr);
            delete b;
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!b) return DefWindowProcA(hwnd, msg, wp, lp);
    Combo* c = b->owner && IsWindow(b->owner) ? StateOf<Combo>(b->owner) : nullptr;
    // The list never takes the activation or the focus: the combo box keeps both.
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (msg == WM_ACTIVATE || msg == WM_SETFOCUS) return 0;
    if (c && c->dropped) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        switch (msg) {
            case WM_MOUSEMOVE: {
                int i = ListBoxItemAt(*b, p);
                if (i >= 0 && i != b->cur) ListBoxSelect(*b, i, false);
                return 0;
            }
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK: {
                RECT cr;
                GetClientRect(hwnd, &cr);
                if (PtInRect(&cr, p)) {
                    int i = ListBoxItemAt(*b, p);
                    if (i >= 0) ListBoxSelect(*b, i, false);
                    return 0;
                }
                // A press anywhere else closes the list without choosing; the press
                // on the field itself is the one that toggles it shut.
                CloseUp(*c, false);
                return 0;
            }
            case WM_LBUTTONUP: {
                RECT cr;
                GetClientRect(hwnd, &cr);
                bool wasHeld = c->buttonDown;
                c->buttonDown = false;
                InvalidateRect(c->hwnd, nullptr, TRUE);
                if (PtInRect(&cr, p) && ListBoxItemAt(*b, p) >= 0) {
                    CloseUp(*c, true);
                } else if (!wasHeld) {
                    // A release outside after the list was opened and left: stay open.
                }
                return 0;
            }
            case WM_CAPTURECHANGED:
                if (reinterpret_cast<HWND>(lp) != hwnd) CloseUp(*c, false);
                return 0;
        }
    }
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return 0;  // closed: no input
    return ListBoxMessage(*b, hwnd, msg, wp, lp);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Combo* c = StateOf<Combo>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new Combo;
            s->hwnd = hwnd;
            SetState(hwnd, s);
            // WS_VSCROLL belongs to the list, not to the field.
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            if (style & (WS_VSCROLL | WS_HSCROLL))
                SetWindowLongA(hwnd, GWL_STYLE, style & ~(WS_VSCROLL | WS_HSCROLL));
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            SetState<Combo>(hwnd, nullptr);
            delete c;
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!c) return DefWindowProcA(hwnd, msg, wp, lp);
    if (UINT lbm = ListMessageFor(msg)) {
        if (!c->list) return CB_ERR;
        LRESULT r = SendMessageA(c->list, lbm, wp, lp);
        if (msg == CB_RESETCONTENT || msg == CB_DELETESTRING || msg == CB_SELECTSTRING)
            InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
            c->droppedHeight = cs->cy;
            DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL;
            if (cs->style & CBS_SORT) listStyle |= LBS_SORT;
            c->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", listStyle,
                                      0, 0, cs->cx, cs->cy, hwnd, nullptr, nullptr, hwnd);
            if (!c->list) return -1;
            // The field is as tall as its font needs; the asked-for height is the list's.
            SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, FieldHeight(*c),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY:
            if (c->list) DestroyWindow(c->list);
            c->list = nullptr;
            return 0;
        case WM_SETFONT:
            c->font = reinterpret_cast<HFONT>(wp);
            if (c->list) SendMessageA(c->list, WM_SETFONT, wp, FALSE);
            {
                RECT w;
                GetWindowRect(hwnd, &w);
                SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, FieldHeight(*c),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
        case WM_PAINT: Paint(*c); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        case WM_SETFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(*c, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            CloseUp(*c, false);
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(*c, CBN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (GetFocus() != hwnd) SetFocus(hwnd);
            if (c->dropped) {
                CloseUp(*c, false);
            } else {
                DropDown(*c);
                c->buttonDown = c->dropped;
            }
            return 0;
        case WM_KEYDOWN: {
            ListBox* b = ListOf(*c);
            int cur = b ? b->cur : -1;
            int n = b ? static_cast<int>(b->items.size()) : 0;
            bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
            switch (wp) {
                case VK_F4: c->dropped ? CloseUp(*c, true) : DropDown(*c); return 0;
                case VK_UP:
                case VK_DOWN:
                    if (alt) {
                        c->dropped ? CloseUp(*c, true) : DropDown(*c);
                        return 0;
                    }
                    SelectBy(*c, cur < 0 ? 0 : cur + (wp == VK_UP ? -1 : 1));
                    return 0;
                case VK_HOME: SelectBy(*c, 0); return 0;
                case VK_END: SelectBy(*c, n - 1); return 0;
                case VK_PRIOR: SelectBy(*c, cur - 8); return 0;
                case VK_NEXT: SelectBy(*c, cur + 8); return 0;
                case VK_RETURN:
                    if (c->dropped) CloseUp(*c, true);
                    return 0;
                case VK_ESCAPE:
                    if (c->dropped) CloseUp(*c, false);
                    return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_SYSKEYDOWN:
            if (wp == VK_DOWN || wp == VK_UP) {
                c->dropped ? CloseUp(*c, true) : DropDown(*c);
                return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_CHAR: {
            ListBox* b = ListOf(*c);
            if (!b || wp < 0x20) return 0;
            char s[2] = {static_cast<char>(wp), 0};
            int i = static_cast<int>(SendMessageA(
                c->list, LB_FINDSTRING, static_cast<WPARAM>(b->cur), reinterpret_cast<LPARAM>(s)));
            if (i >= 0) SelectBy(*c, i);
            return 0;
        }
        case WM_GETTEXT:
            return CopyOut(CurText(*c), reinterpret_cast<char*>(lp), static_cast<int>(wp));
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(CurText(*c).size());
        case kComboListNotify: return 0;

        case CB_GETCURSEL: return CurSel(*c);
        case CB_SETCURSEL: {
            ListBox* b = ListOf(*c);
            if (!b) return CB_ERR;
            int i = static_cast<int>(wp);
            bool ok = i >= 0 && i < static_cast<int>(b->items.size());
            ListBoxSelect(*b, ok ? i : -1, false);
            InvalidateRect(hwnd, nullptr, TRUE);
            return ok ? i : CB_ERR;
        }
        case CB_SHOWDROPDOWN: wp ? DropDown(*c) : CloseUp(*c, false); return TRUE;
        case CB_GETDROPPEDSTATE: return c->dropped;
        case CB_GETDROPPEDCONTROLRECT: {
            if (!lp) return CB_ERR;
            RECT w;
            GetWindowRect(hwnd, &w);
            w.bottom = w.top + c->droppedHeight;
            *reinterpret_cast<RECT*>(lp) = w;
            return TRUE;
        }
        case CB_GETDROPPEDWIDTH: {
            RECT w;
            GetWindowRect(hwnd, &w);
            return std::max<int>(c->droppedWidth, w.right - w.left);
        }
        case CB_SETDROPPEDWIDTH: c->droppedWidth = static_cast<int>(wp); return c->droppedWidth;
        case CB_LIMITTEXT:
        case CB_GETEDITSEL:
        case CB_SETEDITSEL: return CB_ERR;  // no edit field in a drop-down list
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace pelmo::controls
