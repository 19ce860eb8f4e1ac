// The list box ("ListBox"): a scrolling column of strings with item data, one selected
// (or several with LBS_MULTIPLESEL / LBS_EXTENDEDSEL), sorted with LBS_SORT, chosen by
// mouse and keys with LBN_SELCHANGE and LBN_DBLCLK. The combo box's drop-down list is
// one of these in a pop-up window ("ComboLBox", combobox.cpp).
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/controls/common_control.h"
#include "platform/controls/control_classes.h"
#include "platform/controls/listbox_internal.h"

namespace pelmo::controls {
namespace {

int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (prefix.size() > s.size()) return false;
    return CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

bool Multi(HWND hwnd) { return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

int Count(const ListBox& b) { return static_cast<int>(b.items.size()); }
bool Valid(const ListBox& b, int i) { return i >= 0 && i < Count(b); }

int PerPage(const ListBox& b) {
    RECT c;
    GetClientRect(b.hwnd, &c);
    return std::max(1, static_cast<int>(c.bottom) / std::max(1, b.itemHeight));
}

void Notify(ListBox& b, int code) {
    if (b.owner) {
        SendMessageA(b.owner, kComboListNotify, static_cast<WPARAM>(code), 0);
        return;
    }
    if (StyleOf(b.hwnd) & LBS_NOTIFY) SendCommandNotify(b.hwnd, code);
}

void UpdateScroll(ListBox& b) {
    int per = PerPage(b);
    int maxTop = std::max(0, Count(b) - per);
    b.top = std::clamp(b.top, 0, maxTop);
    if (!(StyleOf(b.hwnd) & WS_VSCROLL) && !b.scrollShown) {
        // Without WS_VSCROLL at creation there is no bar to show.
        if (!b.wantsScroll) return;
    }
    bool need = Count(b) > per;
    if (need != b.scrollShown && b.wantsScroll) {
        ShowScrollBar(b.hwnd, SB_VERT, need);
        b.scrollShown = need;
    }
    if (b.scrollShown) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMax = std::max(0, Count(b) - 1);
        si.nPage = static_cast<UINT>(per);
        si.nPos = b.top;
        SetScrollInfo(b.hwnd, SB_VERT, &si, b.redraw);
    }
}

void Invalidate(ListBox& b) {
    if (b.redraw) InvalidateRect(b.hwnd, nullptr, TRUE);
}

void SetTop(ListBox& b, int top) {
    int maxTop = std::max(0, Count(b) - PerPage(b));
    top = std::clamp(top, 0, maxTop);
    if (top == b.top) return;
    b.top = top;
    UpdateScroll(b);
    Invalidate(b);
}

void EnsureVisible(ListBox& b, int i) {
    if (!Valid(b, i)) return;
    if (i < b.top)
        SetTop(b, i);
    else if (i >= b.top + PerPage(b))
        SetTop(b, i - PerPage(b) + 1);
}

int Insert(ListBox& b, int at, const char* text, bool sorted) {
    LbItem it;
    it.text = text ? text : "";
    if (sorted) {
        at = 0;
        while (at < Count(b) && CompareNoCase(b.items[static_cast<size_t>(at)].text, it.text) <= 0)
            ++at;
    } else if (at < 0 || at > Count(b)) {
        at = Count(b);
    }
    b.items.insert(b.items.begin() + at, std::move(it));
    if (b.cur >= at) ++b.cur;
    if (b.caret >= at) ++b.caret;
    UpdateScroll(b);
    Invalidate(b);
    return at;
}

int Find(const ListBox& b, int after, const char* text, bool exact) {
    if (!text) return LB_ERR;
    std::string t = text;
    int n = Count(b);
    for (int k = 1; k <= n; ++k) {
        int i = ((after < 0 ? -1 : after) + k) % n;
        if (i < 0) i += n;
        const std::string& s = b.items[static_cast<size_t>(i)].text;
        if (exact ? CompareNoCase(s, t) == 0 : StartsWithNoCase(s, t)) return i;
    }
    return LB_ERR;
}

void Paint(ListBox& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(b.hwnd, &ps);
    RECT c;
    GetClientRect(b.hwnd, &c);
    bool enabled = IsWindowEnabled(b.hwnd);
    FillRect(dc, &c, SysBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, b.font ? b.font : ControlFont(b.hwnd));
    SetBkMode(dc, TRANSPARENT);
    bool focused = GetFocus() == b.hwnd || b.owner;
    for (int i = b.top; i < Count(b) && (i - b.top) * b.itemHeight < c.bottom; ++i) {
        RECT r{0, (i - b.top) * b.itemHeight, c.right, (i - b.top + 1) * b.itemHeight};
        const LbItem& it = b.items[static_cast<size_t>(i)];
        bool sel = Multi(b.hwnd) ? it.selected : i == b.cur;
        if (sel) FillRect(dc, &r, SysBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT
                                     : sel    ? COLOR_HIGHLIGHTTEXT
                                              : COLOR_WINDOWTEXT));
        RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
        DrawTextA(dc, it.text.data(), static_cast<int>(it.text.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                      ((StyleOf(b.hwnd) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
        if (focused && !b.owner && i == (Multi(b.hwnd) ? b.caret : b.cur)) DrawFocusRect(dc, &r);
    }
    SelectObject(dc, old);
    EndPaint(b.hwnd, &ps);
}

void MeasureFont(ListBox& b) {
    HDC dc = GetDC(b.hwnd);
    HGDIOBJ old = SelectObject(dc, b.font ? b.font : ControlFont(b.hwnd));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(b.hwnd, dc);
    b.itemHeight = std::max<int>(1, tm.tmHeight);
}

void MoveCaret(ListBox& b, int to) {
    if (Count(b) == 0) return;
    to = std::clamp(to, 0, Count(b) - 1);
    if (Multi(b.hwnd)) {
        b.caret = to;
        EnsureVisible(b, to);
        Invalidate(b);
        return;
    }
    bool changed = to != b.cur;
    b.cur = to;
    EnsureVisible(b, to);
    Invalidate(b);
    if (changed) Notify(b, LBN_SELCHANGE);
}

}  // namespace

int ListBoxItemAt(const ListBox& b, POINT p) {
    RECT c;
    GetClientRect(b.hwnd, &c);
    if (p.x < 0 || p.x >= c.right || p.y < 0 || p.y >= c.bottom) return -1;
    int i = b.top + p.y / std::max(1, b.itemHeight);
    return Valid(b, i) ? i : -1;
}

void ListBoxSelect(ListBox& b, int i, bool notify) {
    if (i != -1 && !Valid(b, i)) return;
    bool changed = i != b.cur;
    b.cur = i;
    b.caret = i;
    if (i >= 0) EnsureVisible(b, i);
    Invalidate(b);
    if (changed && notify) Notify(b, LBN_SELCHANGE);
}

LRESULT ListBoxMessage(ListBox& b, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
            b.wantsScroll = (cs->style & WS_VSCROLL) != 0;
            b.scrollShown = b.wantsScroll;
            MeasureFont(b);
            UpdateScroll(b);
            return 0;
        }
        case WM_SETFONT:
            b.font = reinterpret_cast<HFONT>(wp);
            MeasureFont(b);
            UpdateScroll(b);
            if (LOWORD(lp)) Invalidate(b);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(b.font);
        case WM_SETREDRAW:
            DefWindowProcA(hwnd, msg, wp, lp);
            b.redraw = wp != 0;
            if (b.redraw) {
                UpdateScroll(b);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_SIZE:
            UpdateScroll(b);
            Invalidate(b);
            return 0;
        case WM_PAINT: Paint(b); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Invalidate(b);
            if (StyleOf(hwnd) & LBS_NOTIFY)
                SendCommandNotify(hwnd, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
            return 0;
        case WM_ENABLE: Invalidate(b); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            if (!b.owner && GetFocus() != hwnd) SetFocus(hwnd);
            int i = ListBoxItemAt(b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            if (i < 0) return 0;
            if (Multi(hwnd)) {
                b.items[static_cast<size_t>(i)].selected =
                    !b.items[static_cast<size_t>(i)].selected;
                b.caret = i;
                Invalidate(b);
                Notify(b, LBN_SELCHANGE);
            } else {
                ListBoxSelect(b, i, true);
            }
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            int i = ListBoxItemAt(b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            if (i >= 0) {
                ListBoxSelect(b, i, true);
                Notify(b, LBN_DBLCLK);
            }
            return 0;
        }
        case WM_KEYDOWN: {
            int cur = Multi(hwnd) ? b.caret : b.cur;
            switch (wp) {
                case VK_UP: MoveCaret(b, cur < 0 ? 0 : cur - 1); return 0;
                case VK_DOWN: MoveCaret(b, cur < 0 ? 0 : cur + 1); return 0;
                case VK_PRIOR: MoveCaret(b, (cur < 0 ? 0 : cur) - (PerPage(b) - 1)); return 0;
                case VK_NEXT: MoveCaret(b, (cur < 0 ? 0 : cur) + (PerPage(b) - 1)); return 0;
                case VK_HOME: MoveCaret(b, 0); return 0;
                case VK_END: MoveCaret(b, Count(b) - 1); return 0;
                case VK_SPACE:
                    if (Multi(hwnd) && Valid(b, b.caret)) {
                        b.items[static_cast<size_t>(b.caret)].selected ^= true;
                        Invalidate(b);
                        Notify(b, LBN_SELCHANGE);
                    }
                    return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_CHAR: {
            if (wp < 0x20 || Count(b) == 0) return 0;
            char s[2] = {static_cast<char>(wp), 0};
            int i = Find(b, Multi(hwnd) ? b.caret : b.cur, s, false);
            if (i >= 0) MoveCaret(b, i);
            return 0;
        }
        case WM_VSCROLL: {
            int per = PerPage(b);
            switch (LOWORD(wp)) {
                case SB_LINEUP: SetTop(b, b.top - 1); break;
                case SB_LINEDOWN: SetTop(b, b.top + 1); break;
                case SB_PAGEUP: SetTop(b, b.top - per); break;
                case SB_PAGEDOWN: SetTop(b, b.top + per); break;
                case SB_TOP: SetTop(b, 0); break;
                case SB_BOTTOM: SetTop(b, Count(b)); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: {
                    SCROLLINFO si{};
                    si.cbSize = sizeof si;
                    si.fMask = SIF_TRACKPOS;
                    GetScrollInfo(hwnd, SB_VERT, &si);
                    SetTop(b, LOWORD(wp) == SB_THUMBTRACK ? si.nTrackPos : HIWORD(wp));
                    break;
                }
            }
            return 0;
        }
        case WM_MOUSEWHEEL: SetTop(b, b.top - 3 * (static_cast<short>(HIWORD(wp)) / 120)); return 0;

        case LB_ADDSTRING:
            return Insert(b, -1, reinterpret_cast<const char*>(lp),
                          (StyleOf(hwnd) & LBS_SORT) != 0);
        case LB_INSERTSTRING:
            return Insert(b, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
        case LB_DELETESTRING: {
            int i = static_cast<int>(wp);
            if (!Valid(b, i)) return LB_ERR;
            b.items.erase(b.items.begin() + i);
            if (b.cur == i)
                b.cur = -1;
            else if (b.cur > i)
                --b.cur;
            if (b.caret >= i && b.caret > 0) --b.caret;
            UpdateScroll(b);
            Invalidate(b);
            return Count(b);
        }
        case LB_RESETCONTENT:
            b.items.clear();
            b.cur = b.caret = -1;
            b.top = 0;
            UpdateScroll(b);
            Invalidate(b);
            return 0;
        case LB_INITSTORAGE:
            b.items.reserve(b.items.size() + static_cast<size_t>(wp));
            return static_cast<LRESULT>(b.items.capacity());
        case LB_GETCOUNT: return Count(b);
        case LB_SETCURSEL:
            if (Multi(hwnd)) return LB_ERR;
            if (static_cast<int>(wp) != -1 && !Valid(b, static_cast<int>(wp))) {
                ListBoxSelect(b, -1, false);
                return LB_ERR;
            }
            ListBoxSelect(b, static_cast<int>(wp), false);
            return static_cast<int>(wp) == -1 ? LB_ERR : static_cast<int>(wp);
        case LB_GETCURSEL: return Multi(hwnd) ? b.caret : b.cur;
        case LB_GETTEXT: {
            int i = static_cast<int>(wp);
            if (!Valid(b, i) || !lp) return LB_ERR;
            const std::string& s = b.items[static_cast<size_t>(i)].text;
            char* out = reinterpret_cast<char*>(lp);
            s.copy(out, s.size());
            out[s.size()] = '\0';
            return static_cast<LRESULT>(s.size());
        }
        case LB_GETTEXTLEN:
            return Valid(b, static_cast<int>(wp)) ? static_cast<LRESULT>(b.items[wp].text.size())
                                                  : LB_ERR;
        case LB_GETITEMDATA: return Valid(b, static_cast<int>(wp)) ? b.items[wp].data : LB_ERR;
        case LB_SETITEMDATA:
            if (!Valid(b, static_cast<int>(wp))) return LB_ERR;
            b.items[wp].data = lp;
            return TRUE;
        case LB_FINDSTRING:
            return Find(b, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
        case LB_FINDSTRINGEXACT:
            return Find(b, static_cast<int>(wp), reinterpret_cast<const char*>(lp), true);
        case LB_SELECTSTRING: {
            int i = Find(b, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
            if (i >= 0) ListBoxSelect(b, i, false);
            return i;
        }
        case LB_GETTOPINDEX: return b.top;
        case LB_SETTOPINDEX:
            if (!Valid(b, static_cast<int>(wp)) && Count(b)) return LB_ERR;
            SetTop(b, static_cast<int>(wp));
            return 0;
        case LB_GETITEMHEIGHT: return b.itemHeight;
        case LB_SETITEMHEIGHT:
            if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
            b.itemHeight = LOWORD(lp);
            UpdateScroll(b);
            Invalidate(b);
            return 0;
        case LB_GETITEMRECT: {
            int i = static_cast<int>(wp);
            if (!lp || (!Valid(b, i) && !(i == 0 && Count(b) == 0))) return LB_ERR;
            RECT c;
            GetClientRect(hwnd, &c);
            *reinterpret_cast<RECT*>(lp) =
                RECT{0, (i - b.top) * b.itemHeight, c.right, (i - b.top + 1) * b.itemHeight};
            return 1;
        }
        case LB_ITEMFROMPOINT: {
            int i = ListBoxItemAt(b, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return i < 0 ? MAKELONG(std::max(0, Count(b) - 1), 1) : MAKELONG(i, 0);
        }
        case LB_GETSEL: {
            int i = static_cast<int>(wp);
            if (!Valid(b, i)) return LB_ERR;
            return Multi(hwnd) ? b.items[static_cast<size_t>(i)].selected : i == b.cur;
        }
        case LB_SETSEL: {
            if (!Multi(hwnd)) return LB_ERR;
            int i = static_cast<int>(lp);
            if (i == -1) {
                for (LbItem& it : b.items) it.selected = wp != 0;
            } else if (Valid(b, i)) {
                b.items[static_cast<size_t>(i)].selected = wp != 0;
            } else {
                return LB_ERR;
            }
            Invalidate(b);
            return 0;
        }
        case LB_GETSELCOUNT: {
            if (!Multi(hwnd)) return LB_ERR;
            int n = 0;
            for (const LbItem& it : b.items) n += it.selected;
            return n;
        }
        case LB_GETSELITEMS: {
            if (!Multi(hwnd)) return LB_ERR;
            auto* out = reinterpret_cast<int*>(lp);
            int n = 0;
            for (int i = 0; i < Count(b) && n < static_cast<int>(wp); ++i)
                if (b.items[static_cast<size_t>(i)].selected && out) out[n++] = i;
            return n;
        }
        case LB_GETCARETINDEX: return Multi(hwnd) ? b.caret : b.cur;
        case LB_SETCARETINDEX:
            if (!Valid(b, static_cast<int>(wp))) return LB_ERR;
            b.caret = static_cast<int>(wp);
            EnsureVisible(b, b.caret);
            Invalidate(b);
            return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ListBox* b = StateOf<ListBox>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new ListBox;
            s->hwnd = hwnd;
            SetState(hwnd, s);
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            SetState<ListBox>(hwnd, nullptr);
            delete b;
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!b) return DefWindowProcA(hwnd, msg, wp, lp);
    return ListBoxMessage(*b, hwnd, msg, wp, lp);
}

}  // namespace pelmo::controls
