// The header control (SysHeader32): a row of column headings drawn as raised buttons,
// whose dividers the user drags to change a column's width. The list view keeps one
// above its report rows; it tells its parent with HDN_* notifications.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/common_control.h"
#include "platform/controls/control_classes.h"

namespace pelmo::controls {
namespace {

constexpr int kDividerGrip = 4;  // pixels either side of a divider that start a drag
constexpr int kTextMargin = 6;

struct HeaderItem {
    std::string text;
    int width = 50;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
};

struct Header {
    HWND hwnd = nullptr;
    HFONT font = nullptr;
    std::vector<HeaderItem> items;
    int tracking = -1;  // the item whose right divider is being dragged
    int trackOffset = 0;
    int pressed = -1;  // the item pressed as a button (HDS_BUTTONS)
    bool pressedIn = false;
    std::string scratch;  // text handed out in notifications
};

RECT ItemRect(const Header& h, int index) {
    RECT c;
    GetClientRect(h.hwnd, &c);
    int x = 0;
    for (int i = 0; i < index; ++i) x += h.items[static_cast<size_t>(i)].width;
    return RECT{x, 0, x + h.items[static_cast<size_t>(index)].width, c.bottom};
}

// The item whose right divider lies under x, or -1.
int DividerAt(const Header& h, int x) {
    int edge = 0, found = -1;
    for (size_t i = 0; i < h.items.size(); ++i) {
        edge += h.items[i].width;
        // A zero-width column's divider is the later one at the same place.
        if (x >= edge - kDividerGrip && x <= edge + kDividerGrip) found = static_cast<int>(i);
    }
    return found;
}

int ItemAt(const Header& h, int x) {
    int edge = 0;
    for (size_t i = 0; i < h.items.size(); ++i) {
        int next = edge + h.items[i].width;
        if (x >= edge && x < next) return static_cast<int>(i);
        edge = next;
    }
    return -1;
}

LRESULT Notify(Header& h, UINT code, int item, HDITEMA* info = nullptr) {
    NMHEADERA nm{};
    nm.iItem = item;
    nm.iButton = 0;
    nm.pitem = info;
    return SendNotify(h.hwnd, &nm.hdr, code);
}

// Changes an item's width with HDN_ITEMCHANGING (which may refuse) and HDN_ITEMCHANGED.
bool SetWidth(Header& h, int index, int width) {
    width = std::max(0, width);
    HeaderItem& it = h.items[static_cast<size_t>(index)];
    if (it.width == width) return true;
    HDITEMA info{};
    info.mask = HDI_WIDTH;
    info.cxy = width;
    if (Notify(h, HDN_ITEMCHANGINGA, index, &info)) return false;
    it.width = width;
    RECT c;
    GetClientRect(h.hwnd, &c);
    RECT r = ItemRect(h, index);
    r.right = c.right;
    InvalidateRect(h.hwnd, &r, TRUE);
    Notify(h, HDN_ITEMCHANGEDA, index, &info);
    return true;
}

void FillInfo(const Header& h, int index, HDITEMA* info) {
    const HeaderItem& it = h.items[static_cast<size_t>(index)];
    if (info->mask & HDI_WIDTH) info->cxy = it.width;
    if (info->mask & HDI_FORMAT) info->fmt = it.fmt;
    if (info->mask & HDI_LPARAM) info->lParam = it.param;
    if (info->mask & HDI_ORDER) info->iOrder = index;
    if ((info->mask & HDI_TEXT) && info->pszText) CopyOut(it.text, info->pszText, info->cchTextMax);
}

void ApplyInfo(HeaderItem& it, const HDITEMA* info) {
    if (info->mask & HDI_WIDTH) it.width = std::max(0, info->cxy);
    if (info->mask & HDI_FORMAT) it.fmt = info->fmt;
    if (info->mask & HDI_LPARAM) it.param = info->lParam;
    if (info->mask & HDI_TEXT)
        it.text = info->pszText && info->pszText != LPSTR_TEXTCALLBACKA ? info->pszText : "";
}

void Paint(Header& h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h.hwnd, &ps);
    RECT c;
    GetClientRect(h.hwnd, &c);
    HGDIOBJ oldFont = SelectObject(dc, h.font ? h.font : ControlFont(h.hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(h.hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    int x = 0;
    for (size_t i = 0; i < h.items.size(); ++i) {
        const HeaderItem& it = h.items[i];
        RECT r{x, 0, x + it.width, c.bottom};
        x = r.right;
        if (r.right <= ps.rcPaint.left || r.left >= ps.rcPaint.right || it.width == 0) continue;
        FillRect(dc, &r, SysBrush(COLOR_BTNFACE));
        bool down = h.pressed == static_cast<int>(i) && h.pressedIn;
        RECT e = r;
        if (down) {
            FrameRect(dc, &e, SysBrush(COLOR_BTNSHADOW));
        } else {
            DrawEdge(dc, &e, EDGE_RAISED, BF_RECT | BF_SOFT);
        }
        RECT t{r.left + kTextMargin, r.top + 1, r.right - kTextMargin, r.bottom - 1};
        if (down) OffsetRect(&t, 1, 1);
        UINT align = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                : DT_LEFT;
        if (t.right > t.left)
            DrawTextA(dc, it.text.c_str(), static_cast<int>(it.text.size()), &t,
                      align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // Past the last heading the header shows an empty raised strip.
    if (x < c.right) {
        RECT r{x, 0, c.right, c.bottom};
        FillRect(dc, &r, SysBrush(COLOR_BTNFACE));
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
    SelectObject(dc, oldFont);
    EndPaint(h.hwnd, &ps);
}

int FontHeight(Header& h) {
    HDC dc = GetDC(h.hwnd);
    HGDIOBJ old = SelectObject(dc, h.font ? h.font : ControlFont(h.hwnd));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(h.hwnd, dc);
    return tm.tmHeight;
}

}  // namespace

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Header* h = StateOf<Header>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new Header;
            s->hwnd = hwnd;
            SetState(hwnd, s);
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            SetState<Header>(hwnd, nullptr);
            delete h;
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!h) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_PAINT: Paint(*h); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETFONT:
            h->font = reinterpret_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_GETFONT: return reinterpret_cast<LRESULT>(h->font);
        case WM_SETCURSOR: return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_LBUTTONDOWN: {
            int x = GET_X_LPARAM(lp);
            int div = DividerAt(*h, x);
            if (div >= 0) {
                if (Notify(*h, HDN_BEGINTRACKA, div)) return 0;
                h->tracking = div;
                h->trackOffset = x - ItemRect(*h, div).right;
                SetCapture(hwnd);
                return 0;
            }
            int item = ItemAt(*h, x);
            if (item >= 0 && (StyleOf(hwnd) & HDS_BUTTONS)) {
                h->pressed = item;
                h->pressedIn = true;
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            int div = DividerAt(*h, GET_X_LPARAM(lp));
            if (div >= 0) Notify(*h, HDN_DIVIDERDBLCLICKA, div);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (h->tracking >= 0) {
                RECT r = ItemRect(*h, h->tracking);
                int w = GET_X_LPARAM(lp) - h->trackOffset - r.left;
                HDITEMA info{};
                info.mask = HDI_WIDTH;
                info.cxy = std::max(0, w);
                if (!Notify(*h, HDN_TRACKA, h->tracking, &info)) SetWidth(*h, h->tracking, w);
            } else if (h->pressed >= 0) {
                bool in = ItemAt(*h, GET_X_LPARAM(lp)) == h->pressed && GET_Y_LPARAM(lp) >= 0 &&
                          GET_Y_LPARAM(lp) < ItemRect(*h, 0).bottom;
                if (in != h->pressedIn) {
                    h->pressedIn = in;
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lp) == hwnd) return 0;
            if (h->tracking >= 0) {
                int item = h->tracking;
                h->tracking = -1;
                HDITEMA info{};
                info.mask = HDI_WIDTH;
                info.cxy = h->items[static_cast<size_t>(item)].width;
                if (GetCapture() == hwnd) ReleaseCapture();
                Notify(*h, HDN_ENDTRACKA, item, &info);
            } else if (h->pressed >= 0) {
                int item = h->pressed;
                bool in = h->pressedIn;
                h->pressed = -1;
                h->pressedIn = false;
                if (GetCapture() == hwnd) ReleaseCapture();
                InvalidateRect(hwnd, nullptr, TRUE);
                if (in && msg == WM_LBUTTONUP) Notify(*h, HDN_ITEMCLICKA, item);
            }
            return 0;

        case HDM_GETITEMCOUNT: return static_cast<LRESULT>(h->items.size());
        case HDM_INSERTITEMA: {
            auto* info = reinterpret_cast<const HDITEMA*>(lp);
            if (!info) return -1;
            size_t at = std::min(static_cast<size_t>(std::max<WPARAM>(wp, 0)), h->items.size());
            HeaderItem it;
            ApplyInfo(it, info);
            h->items.insert(h->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(at);
        }
        case HDM_DELETEITEM:
            if (wp >= h->items.size()) return FALSE;
            h->items.erase(h->items.begin() + static_cast<std::ptrdiff_t>(wp));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case HDM_GETITEMA:
            if (wp >= h->items.size() || !lp) return FALSE;
            FillInfo(*h, static_cast<int>(wp), reinterpret_cast<HDITEMA*>(lp));
            return TRUE;
        case HDM_SETITEMA: {
            auto* info = reinterpret_cast<const HDITEMA*>(lp);
            if (wp >= h->items.size() || !info) return FALSE;
            HeaderItem& it = h->items[wp];
            if (info->mask & HDI_WIDTH) {
                HDITEMA w{};
                w.mask = HDI_WIDTH;
                w.cxy = info->cxy;
                if (Notify(*h, HDN_ITEMCHANGINGA, static_cast<int>(wp), &w)) return FALSE;
            }
            ApplyInfo(it, info);
            InvalidateRect(hwnd, nullptr, TRUE);
            if (info->mask & HDI_WIDTH) {
                HDITEMA w{};
                w.mask = HDI_WIDTH;
                w.cxy = it.width;
                Notify(*h, HDN_ITEMCHANGEDA, static_cast<int>(wp), &w);
            }
            return TRUE;
        }
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
            if (!layout || !layout->prc || !layout->pwpos) return FALSE;
            RECT* r = layout->prc;
            int height = (StyleOf(hwnd) & HDS_HIDDEN) ? 0 : FontHeight(*h) + 6;
            WINDOWPOS* wpos = layout->pwpos;
            wpos->hwnd = hwnd;
            wpos->hwndInsertAfter = nullptr;
            wpos->x = r->left;
            wpos->y = r->top;
            wpos->cx = r->right - r->left;
            wpos->cy = height;
            wpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
            r->top += height;
            return TRUE;
        }
        case HDM_HITTEST: {
            auto* hit = reinterpret_cast<HDHITTESTINFO*>(lp);
            if (!hit) return -1;
            RECT c;
            GetClientRect(hwnd, &c);
            hit->iItem = -1;
            if (hit->pt.y < 0) {
                hit->flags = HHT_ABOVE;
            } else if (hit->pt.y >= c.bottom) {
                hit->flags = HHT_BELOW;
            } else if (int d = DividerAt(*h, hit->pt.x); d >= 0) {
                hit->flags = HHT_ONDIVIDER;
                hit->iItem = d;
            } else if (int i = ItemAt(*h, hit->pt.x); i >= 0) {
                hit->flags = HHT_ONHEADER;
                hit->iItem = i;
            } else {
                hit->flags = HHT_NOWHERE;
            }
            return hit->iItem;
        }
        case HDM_GETITEMRECT:
            if (wp >= h->items.size() || !lp) return FALSE;
            *reinterpret_cast<RECT*>(lp) = ItemRect(*h, static_cast<int>(wp));
            return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace pelmo::controls
