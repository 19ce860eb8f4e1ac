// The list view (SysListView32) in report view: rows of a label and subitem texts under
// a header, single or multiple selection by mouse and keyboard, a vertical scroll bar,
// in-place editing of the label through an edit control, and LVN_* notifications for
// every change of a row's state or text. Other views show as report view.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/common_control.h"
#include "platform/controls/control_classes.h"
#include "platform/kernel/kernel.h"

namespace pelmo::controls {
namespace {

constexpr int kTextMargin = 6;       // left and right of a cell's text
constexpr int kAutoSizeMargin = 12;  // what LVSCW_AUTOSIZE adds to the widest text
constexpr UINT_PTR kEditTimer = 1;   // a click on the selected label edits it, unless it
                                     // turns out to be a double click
const char kEditListProp[] = "PelmoListViewOfEdit";
const char kEditProcProp[] = "PelmoListViewEditProc";

struct Cell {
    std::string text;
    int width = -1;  // text width in pixels with the current font, -1 unknown
};

struct Row {
    std::vector<Cell> cells;  // cells[subitem]; [0] is the label
    int image = 0;
    UINT state = 0;
    LPARAM param = 0;
};

struct Column {
    int fmt = LVCFMT_LEFT;
    int width = 50;
    int subItem = 0;
    std::string text;
};

struct ListView {
    HWND hwnd = nullptr;
    HWND header = nullptr;
    HFONT font = nullptr;
    std::vector<Row> rows;
    std::vector<Column> columns;
    int top = 0;      // first visible row
    int xOrigin = 0;  // horizontal scroll, pixels
    int rowHeight = 16;
    int headerHeight = 0;
    int focus = -1;
    int mark = -1;  // selection mark
    bool redraw = true;
    bool dirtyWhileOff = false;
    COLORREF bk = CLR_INVALID, textColour = CLR_INVALID, textBk = CLR_INVALID;
    DWORD exStyle = 0;
    // Label editing.
    HWND edit = nullptr;
    int editItem = -1;
    bool ending = false;
    int pendingEdit = -1;  // row to edit when the edit timer fires
    std::string scratch;   // text lent out in notifications
};

DWORD Style(const ListView& l) { return StyleOf(l.hwnd); }
int Count(const ListView& l) { return static_cast<int>(l.rows.size()); }
bool Valid(const ListView& l, int i) { return i >= 0 && i < Count(l); }

RECT ListArea(const ListView& l) {
    RECT c;
    GetClientRect(l.hwnd, &c);
    c.top = std::min(c.bottom, c.top + l.headerHeight);
    return c;
}

int PerPage(const ListView& l) {
    RECT a = ListArea(l);
    return std::max(1, (a.bottom - a.top) / std::max(1, l.rowHeight));
}

int TotalWidth(const ListView& l) {
    int w = 0;
    for (const Column& c : l.columns) w += c.width;
    return w;
}

int ColumnLeft(const ListView& l, int col) {
    int x = -l.xOrigin;
    for (int i = 0; i < col; ++i) x += l.columns[static_cast<size_t>(i)].width;
    return x;
}

RECT RowRect(const ListView& l, int row) {
    RECT a = ListArea(l);
    int y = a.top + (row - l.top) * l.rowHeight;
    int right = l.columns.empty() ? a.right : ColumnLeft(l, static_cast<int>(l.columns.size()));
    return RECT{-l.xOrigin, y, right, y + l.rowHeight};
}

const std::string& CellText(const ListView& l, int row, int sub) {
    static const std::string empty;
    const Row& r = l.rows[static_cast<size_t>(row)];
    return static_cast<size_t>(sub) < r.cells.size() ? r.cells[static_cast<size_t>(sub)].text
                                                     : empty;
}

HFONT Font(const ListView& l) {
    return l.font ? l.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The label's rectangle: the first column's text, as wide as the text needs.
RECT LabelRect(ListView& l, int row, bool wholeCell);

// ---- invalidation, respecting WM_SETREDRAW --------------------------------------------

void Invalidate(ListView& l, const RECT* r = nullptr) {
    if (!l.redraw) {
        l.dirtyWhileOff = true;
        return;
    }
    InvalidateRect(l.hwnd, r, TRUE);
}

void InvalidateRow(ListView& l, int row) {
    if (row < l.top || row > l.top + PerPage(l) + 1) return;
    RECT r = RowRect(l, row);
    RECT c;
    GetClientRect(l.hwnd, &c);
    r.left = c.left;
    r.right = c.right;
    Invalidate(l, &r);
}

void InvalidateFrom(ListView& l, int row) {
    RECT a = ListArea(l);
    if (row > l.top) a.top = std::max(a.top, RowRect(l, row).top);
    if (a.top < a.bottom) Invalidate(l, &a);
}

// `now`: repaint the bars at once; else they are painted with the next frame paint.
void UpdateScrollBars(ListView& l, bool now = true) {
    if (!l.redraw) {
        l.dirtyWhileOff = true;
        return;
    }
    if (Style(l) & LVS_NOSCROLL) return;
    int per = PerPage(l);
    int maxTop = std::max(0, Count(l) - per);
    l.top = std::clamp(l.top, 0, maxTop);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, Count(l) - 1);
    si.nPage = static_cast<UINT>(per);
    si.nPos = l.top;
    bool need = Count(l) > per;
    bool has = (Style(l) & WS_VSCROLL) != 0;
    if (need != has) ShowScrollBar(l.hwnd, SB_VERT, need);
    if (need) SetScrollInfo(l.hwnd, SB_VERT, &si, now);
    RECT c;
    GetClientRect(l.hwnd, &c);
    int total = TotalWidth(l);
    bool needH = total > c.right;
    bool hasH = (Style(l) & WS_HSCROLL) != 0;
    if (needH != hasH) ShowScrollBar(l.hwnd, SB_HORZ, needH);
    if (!needH) l.xOrigin = 0;
    if (needH) {
        SCROLLINFO h{};
        h.cbSize = sizeof h;
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        h.nMax = total - 1;
        h.nPage = static_cast<UINT>(c.right);
        l.xOrigin = std::clamp(l.xOrigin, 0, std::max(0, total - c.right));
        h.nPos = l.xOrigin;
        SetScrollInfo(l.hwnd, SB_HORZ, &h, now);
    }
}

void LayoutHeader(ListView& l) {
    if (!l.header) return;
    RECT c;
    GetClientRect(l.hwnd, &c);
    WINDOWPOS wp{};
    RECT r = c;
    HDLAYOUT layout{&r, &wp};
    bool hidden = (Style(l) & LVS_NOCOLUMNHEADER) != 0;
    SendMessageA(l.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    l.headerHeight = hidden ? 0 : wp.cy;
    SetWindowPos(l.header, nullptr, wp.x - l.xOrigin, wp.y,
                 std::max(wp.cx + l.xOrigin, TotalWidth(l) + c.right), l.headerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | (hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
}

void MeasureFont(ListView& l) {
    HDC dc = GetDC(l.hwnd);
    HGDIOBJ old = SelectObject(dc, Font(l));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(l.hwnd, dc);
    l.rowHeight = std::max<int>(tm.tmHeight + 1, 1);
    for (Row& r : l.rows)
        for (Cell& c : r.cells) c.width = -1;
}

int TextWidth(ListView&, HDC dc, Cell& cell) {
    if (cell.width < 0) {
        SIZE s{};
        GetTextExtentPoint32A(dc, cell.text.data(), static_cast<int>(cell.text.size()), &s);
        cell.width = s.cx;
    }
    return cell.width;
}

RECT LabelRect(ListView& l, int row, bool wholeCell) {
    RECT r = RowRect(l, row);
    if (l.columns.empty()) return r;
    r.right = r.left + l.columns[0].width;
    if (wholeCell) return r;
    Row& rw = l.rows[static_cast<size_t>(row)];
    if (rw.cells.empty()) rw.cells.resize(1);
    HDC dc = GetDC(l.hwnd);
    HGDIOBJ old = SelectObject(dc, Font(l));
    int w = TextWidth(l, dc, rw.cells[0]);
    SelectObject(dc, old);
    ReleaseDC(l.hwnd, dc);
    r.left += 2;
    r.right = std::min<LONG>(r.right, r.left + w + 2 * kTextMargin - 4);
    return r;
}

// ---- notifications --------------------------------------------------------------------

LRESULT NotifyItem(ListView& l, UINT code, int item, int sub, UINT changed, UINT oldState,
                   UINT newState) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uChanged = changed;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    if (Valid(l, item)) nm.lParam = l.rows[static_cast<size_t>(item)].param;
    return SendNotify(l.hwnd, &nm.hdr, code);
}

void NotifySimple(ListView& l, UINT code) {
    NMHDR h{};
    SendNotify(l.hwnd, &h, code);
}

// Sets the state bits of one row with LVN_ITEMCHANGING (which may refuse) and
// LVN_ITEMCHANGED; false when refused or nothing changed.
bool ChangeState(ListView& l, int item, UINT state, UINT mask) {
    Row& r = l.rows[static_cast<size_t>(item)];
    UINT next = (r.state & ~mask) | (state & mask);
    if (next == r.state) return false;
    UINT old = r.state;
    if (NotifyItem(l, LVN_ITEMCHANGING, item, 0, LVIF_STATE, old, next)) return false;
    // The parent may have changed the list meanwhile.
    if (!Valid(l, item)) return false;
    l.rows[static_cast<size_t>(item)].state = next;
    if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
        if (Valid(l, l.focus) && l.focus != item) {
            UINT fo = l.rows[static_cast<size_t>(l.focus)].state;
            l.rows[static_cast<size_t>(l.focus)].state &= ~LVIS_FOCUSED;
            InvalidateRow(l, l.focus);
            NotifyItem(l, LVN_ITEMCHANGED, l.focus, 0, LVIF_STATE, fo, fo & ~LVIS_FOCUSED);
        }
        l.focus = item;
    } else if (!(next & LVIS_FOCUSED) && l.focus == item) {
        l.focus = -1;
    }
    InvalidateRow(l, item);
    NotifyItem(l, LVN_ITEMCHANGED, item, 0, LVIF_STATE, old, next);
    return true;
}

void DeselectAllBut(ListView& l, int keep) {
    for (int i = 0; i < Count(l); ++i)
        if (i != keep && (l.rows[static_cast<size_t>(i)].state & LVIS_SELECTED))
            ChangeState(l, i, 0, LVIS_SELECTED);
}

// Selects and focuses one row as a click or a key does, everything else deselected.
void SelectOnly(ListView& l, int item) {
    // The row that had the focus gives up focus and selection in one change.
    for (int i = 0; i < Count(l); ++i) {
        if (i == item) continue;
        UINT mask = LVIS_SELECTED | (i == l.focus && Valid(l, item) ? LVIS_FOCUSED : 0);
        if (l.rows[static_cast<size_t>(i)].state & mask) ChangeState(l, i, 0, mask);
    }
    if (Valid(l, item)) {
        ChangeState(l, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        l.mark = item;
    }
}

// ---- scrolling ------------------------------------------------------------------------

void EndEdit(ListView& l, bool save);

// Scrolls so that `newTop` is the first row: what stays visible is moved, only the rows
// that come into view are painted again.
void ScrollTo(ListView& l, int newTop) {
    int maxTop = std::max(0, Count(l) - PerPage(l));
    newTop = std::clamp(newTop, 0, maxTop);
    if (newTop == l.top) return;
    if (l.edit) EndEdit(l, true);
    int delta = newTop - l.top;
    l.top = newTop;
    UpdateScrollBars(l);
    if (!l.redraw) return;
    RECT a = ListArea(l);
    int dy = -delta * l.rowHeight;
    int height = a.bottom - a.top;
    HDC dc = GetDC(l.hwnd);
    RECT box{};
    int kind = GetClipBox(dc, &box);
    RECT client;
    GetClientRect(l.hwnd, &client);
    // Pixels can be moved only when all of the list area is on the screen.
    bool whole = kind == SIMPLEREGION && box.left <= a.left && box.top <= a.top &&
                 box.right >= a.right && box.bottom >= a.bottom;
    if (whole && std::abs(dy) < height) {
        // What waited to be painted moves with the pixels.
        HRGN pending = CreateRectRgn(0, 0, 0, 0);
        int pendingKind = GetUpdateRgn(l.hwnd, pending, FALSE);
        if (dy < 0)
            BitBlt(dc, a.left, a.top, a.right - a.left, height + dy, dc, a.left, a.top - dy,
                   SRCCOPY);
        else
            BitBlt(dc, a.left, a.top + dy, a.right - a.left, height - dy, dc, a.left, a.top,
                   SRCCOPY);
        ReleaseDC(l.hwnd, dc);
        if (pendingKind != NULLREGION && pendingKind != ERROR) {
            ValidateRect(l.hwnd, nullptr);
            OffsetRgn(pending, 0, dy);
            InvalidateRgn(l.hwnd, pending, TRUE);
        }
        DeleteObject(pending);
        RECT exposed = a;
        if (dy < 0)
            exposed.top = a.bottom + dy - (height % l.rowHeight);
        else
            exposed.bottom = a.top + dy;
        exposed.top = std::max(exposed.top, a.top);
        InvalidateRect(l.hwnd, &exposed, TRUE);
    } else {
        ReleaseDC(l.hwnd, dc);
        InvalidateRect(l.hwnd, &a, TRUE);
    }
}

void EnsureVisible(ListView& l, int item) {
    if (!Valid(l, item)) return;
    int per = PerPage(l);
    if (item < l.top)
        ScrollTo(l, item);
    else if (item >= l.top + per)
        ScrollTo(l, item - per + 1);
}

void ScrollHorz(ListView& l, int x) {
    RECT c;
    GetClientRect(l.hwnd, &c);
    x = std::clamp(x, 0, std::max(0, TotalWidth(l) - c.right));
    if (x == l.xOrigin) return;
    if (l.edit) EndEdit(l, true);
    l.xOrigin = x;
    LayoutHeader(l);
    UpdateScrollBars(l);
    Invalidate(l);
}

// ---- label editing ----------------------------------------------------------------------

LRESULT CALLBACK EditSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kEditProcProp));
    HWND lv = static_cast<HWND>(GetPropA(hwnd, kEditListProp));
    ListView* l = lv && IsWindow(lv) ? StateOf<ListView>(lv) : nullptr;
    auto base = [&] {
        return old ? CallWindowProcA(old, hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
    };
    if (!l || l->edit != hwnd) return base();
    switch (msg) {
        case WM_GETDLGCODE: return base() | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                EndEdit(*l, wp == VK_RETURN);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wp == '\r' || wp == 0x1B || wp == '\n') return 0;
            break;
        case WM_KILLFOCUS: {
            LRESULT r = base();
            if (!l->ending) EndEdit(*l, true);
            return r;
        }
        case WM_NCDESTROY: {
            RemovePropA(hwnd, kEditProcProp);
            RemovePropA(hwnd, kEditListProp);
            if (old) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            if (l->edit == hwnd) l->edit = nullptr;
            return old ? CallWindowProcA(old, hwnd, msg, wp, lp)
                       : DefWindowProcA(hwnd, msg, wp, lp);
        }
    }
    return base();
}

HWND BeginEdit(ListView& l, int item) {
    if (l.edit) EndEdit(l, true);
    if (!Valid(l, item) || l.columns.empty()) return nullptr;
    EnsureVisible(l, item);
    l.scratch = CellText(l, item, 0);
    NMLVDISPINFOA di{};
    di.item.mask = LVIF_TEXT | LVIF_STATE | LVIF_PARAM;
    di.item.iItem = item;
    di.item.pszText = l.scratch.data();
    di.item.cchTextMax = static_cast<int>(l.scratch.size()) + 1;
    di.item.state = l.rows[static_cast<size_t>(item)].state;
    di.item.lParam = l.rows[static_cast<size_t>(item)].param;
    if (SendNotify(l.hwnd, &di.hdr, LVN_BEGINLABELEDITA)) return nullptr;
    if (!Valid(l, item)) return nullptr;
    RECT r = LabelRect(l, item, true);
    r.left += 1;
    HWND e = CreateWindowExA(0, "Edit", CellText(l, item, 0).c_str(),
                             WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT, r.left, r.top - 1,
                             r.right - r.left, l.rowHeight + 2, l.hwnd, nullptr, nullptr, nullptr);
    if (!e) return nullptr;
    SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(Font(l)), FALSE);
    SetPropA(e, kEditListProp, l.hwnd);
    SetPropA(e, kEditProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrA(e, GWLP_WNDPROC)));
    SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditSubclass));
    l.edit = e;
    l.editItem = item;
    ShowWindow(e, SW_SHOW);
    SendMessageA(e, EM_SETSEL, 0, -1);
    SetFocus(e);
    return e;
}

// Ends the edit: with `save` the parent gets the edit's text, else a null text.
void EndEdit(ListView& l, bool save) {
    if (!l.edit || l.ending) return;
    l.ending = true;
    HWND e = l.edit;
    int item = l.editItem;
    std::string text = WindowText(e);
    if (GetFocus() == e) SetFocus(l.hwnd);
    NMLVDISPINFOA di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = item;
    di.item.pszText = save ? text.data() : nullptr;
    di.item.cchTextMax = save ? static_cast<int>(text.size()) + 1 : 0;
    if (Valid(l, item)) di.item.lParam = l.rows[static_cast<size_t>(item)].param;
    l.edit = nullptr;
    l.editItem = -1;
    ShowWindow(e, SW_HIDE);
    LRESULT accept = SendNotify(l.hwnd, &di.hdr, LVN_ENDLABELEDITA);
    if (save && accept && Valid(l, item)) {
        Row& r = l.rows[static_cast<size_t>(item)];
        if (r.cells.empty()) r.cells.resize(1);
        r.cells[0].text = text;
        r.cells[0].width = -1;
        InvalidateRow(l, item);
    }
    DestroyWindow(e);
    l.ending = false;
}

// ---- items ------------------------------------------------------------------------------

bool SetText(ListView& l, int item, int sub, const char* text) {
    if (!Valid(l, item) || sub < 0) return false;
    Row& r = l.rows[static_cast<size_t>(item)];
    if (static_cast<size_t>(sub) >= r.cells.size()) r.cells.resize(static_cast<size_t>(sub) + 1);
    Cell& c = r.cells[static_cast<size_t>(sub)];
    const char* t = text && text != LPSTR_TEXTCALLBACKA ? text : "";
    if (c.text == t) return true;
    if (NotifyItem(l, LVN_ITEMCHANGING, item, sub, LVIF_TEXT, r.state, r.state)) return false;
    c.text = t;
    c.width = -1;
    InvalidateRow(l, item);
    if (Valid(l, item))
        NotifyItem(l, LVN_ITEMCHANGED, item, sub, LVIF_TEXT,
                   l.rows[static_cast<size_t>(item)].state,
                   l.rows[static_cast<size_t>(item)].state);
    return true;
}

bool SetItem(ListView& l, const LVITEMA* it) {
    if (!it || !Valid(l, it->iItem)) return false;
    bool ok = true;
    if (it->mask & LVIF_TEXT) ok = SetText(l, it->iItem, it->iSubItem, it->pszText) && ok;
    if (it->iSubItem != 0) return ok;
    Row& r = l.rows[static_cast<size_t>(it->iItem)];
    if ((it->mask & (LVIF_IMAGE | LVIF_PARAM)) != 0) {
        bool imageChanges = (it->mask & LVIF_IMAGE) && r.image != it->iImage;
        bool paramChanges = (it->mask & LVIF_PARAM) && r.param != it->lParam;
        if (imageChanges || paramChanges) {
            UINT changed = (imageChanges ? LVIF_IMAGE : 0) | (paramChanges ? LVIF_PARAM : 0);
            if (!NotifyItem(l, LVN_ITEMCHANGING, it->iItem, 0, changed, r.state, r.state)) {
                Row& rr = l.rows[static_cast<size_t>(it->iItem)];
                if (imageChanges) rr.image = it->iImage;
                if (paramChanges) rr.param = it->lParam;
                InvalidateRow(l, it->iItem);
                NotifyItem(l, LVN_ITEMCHANGED, it->iItem, 0, changed, rr.state, rr.state);
            } else {
                ok = false;
            }
        }
    }
    if ((it->mask & LVIF_STATE) && Valid(l, it->iItem)) {
        UINT mask = it->stateMask;
        if ((it->state & mask & LVIS_SELECTED) && (Style(l) & LVS_SINGLESEL))
            DeselectAllBut(l, it->iItem);
        ChangeState(l, it->iItem, it->state, mask);
    }
    return ok;
}

int InsertItem(ListView& l, const LVITEMA* it) {
    if (!it || it->iSubItem != 0) return -1;
    int at = std::clamp(it->iItem, 0, Count(l));
    Row r;
    r.cells.resize(std::max<size_t>(1, l.columns.size()));
    if (it->mask & LVIF_TEXT)
        r.cells[0].text = it->pszText && it->pszText != LPSTR_TEXTCALLBACKA ? it->pszText : "";
    if (it->mask & LVIF_IMAGE) r.image = it->iImage;
    if (it->mask & LVIF_PARAM) r.param = it->lParam;
    UINT state = (it->mask & LVIF_STATE) ? (it->state & it->stateMask) : 0;
    r.state = state & ~(LVIS_SELECTED | LVIS_FOCUSED);
    l.rows.insert(l.rows.begin() + at, std::move(r));
    if (l.focus >= at) ++l.focus;
    if (l.mark >= at) ++l.mark;
    if (l.editItem >= at) ++l.editItem;
    NotifyItem(l, LVN_INSERTITEM, at, 0, 0, 0, 0);
    if (state & (LVIS_SELECTED | LVIS_FOCUSED)) {
        if ((state & LVIS_SELECTED) && (Style(l) & LVS_SINGLESEL)) DeselectAllBut(l, at);
        ChangeState(l, at, state, LVIS_SELECTED | LVIS_FOCUSED);
    }
    UpdateScrollBars(l);
    InvalidateFrom(l, at);
    return at;
}

bool DeleteItem(ListView& l, int item) {
    if (!Valid(l, item)) return false;
    if (l.editItem == item) EndEdit(l, false);
    NotifyItem(l, LVN_DELETEITEM, item, 0, 0, 0, 0);
    if (!Valid(l, item)) return false;
    l.rows.erase(l.rows.begin() + item);
    if (l.focus == item)
        l.focus = -1;
    else if (l.focus > item)
        --l.focus;
    if (l.mark == item)
        l.mark = -1;
    else if (l.mark > item)
        --l.mark;
    UpdateScrollBars(l);
    InvalidateFrom(l, item);
    return true;
}

bool DeleteAll(ListView& l) {
    if (l.edit) EndEdit(l, false);
    // A parent that answers TRUE wants no LVN_DELETEITEM for each row.
    NMLISTVIEW nm{};
    nm.iItem = -1;
    bool quiet = SendNotify(l.hwnd, &nm.hdr, LVN_DELETEALLITEMS) != 0;
    if (!quiet)
        for (int i = 0; i < Count(l); ++i) NotifyItem(l, LVN_DELETEITEM, i, 0, 0, 0, 0);
    l.rows.clear();
    l.focus = l.mark = -1;
    l.top = 0;
    UpdateScrollBars(l);
    Invalidate(l);
    return true;
}

int GetNext(const ListView& l, int start, UINT flags) {
    auto matches = [&](int i) {
        UINT s = l.rows[static_cast<size_t>(i)].state;
        if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) return false;
        if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) return false;
        if ((flags & LVNI_CUT) && !(s & LVIS_CUT)) return false;
        if ((flags & LVNI_DROPHILITED) && !(s & LVIS_DROPHILITED)) return false;
        return true;
    };
    if (flags & (LVNI_ABOVE | LVNI_TOLEFT)) {
        for (int i = std::min(start, Count(l)) - 1; i >= 0; --i)
            if (matches(i)) return i;
        return -1;
    }
    for (int i = start + 1; i < Count(l); ++i)
        if (matches(i)) return i;
    return -1;
}

// ---- columns ----------------------------------------------------------------------------

void PushColumnToHeader(ListView& l, int col, bool insert) {
    if (!l.header) return;
    const Column& c = l.columns[static_cast<size_t>(col)];
    HDITEMA h{};
    h.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    h.cxy = c.width;
    h.pszText = const_cast<char*>(c.text.c_str());
    h.fmt = HDF_STRING | ((c.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? HDF_RIGHT
                          : (c.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? HDF_CENTER
                                                                          : HDF_LEFT);
    SendMessageA(l.header, insert ? HDM_INSERTITEMA : HDM_SETITEMA, static_cast<WPARAM>(col),
                 reinterpret_cast<LPARAM>(&h));
}

int TextExtent(HWND hwnd, HFONT font, const std::string& s) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return sz.cx;
}

void SetColumnWidth(ListView& l, int col, int width) {
    if (col < 0 || col >= static_cast<int>(l.columns.size())) return;
    Column& c = l.columns[static_cast<size_t>(col)];
    if (width == LVSCW_AUTOSIZE) {
        HDC dc = GetDC(l.hwnd);
        HGDIOBJ old = SelectObject(dc, Font(l));
        int widest = 0;
        for (Row& r : l.rows)
            if (static_cast<size_t>(c.subItem) < r.cells.size())
                widest =
                    std::max(widest, TextWidth(l, dc, r.cells[static_cast<size_t>(c.subItem)]));
        SelectObject(dc, old);
        ReleaseDC(l.hwnd, dc);
        width = widest + kAutoSizeMargin;
    } else if (width == LVSCW_AUTOSIZE_USEHEADER) {
        HFONT hf = reinterpret_cast<HFONT>(SendMessageA(l.header, WM_GETFONT, 0, 0));
        width = TextExtent(l.hwnd, hf ? hf : Font(l), c.text) + kAutoSizeMargin;
        // The last column takes what is left of the client width.
        if (col == static_cast<int>(l.columns.size()) - 1) {
            RECT cr;
            GetClientRect(l.hwnd, &cr);
            int rest = cr.right - (ColumnLeft(l, col) + l.xOrigin);
            width = std::max(width, rest);
        }
    }
    width = std::max(0, width);
    if (c.width == width) return;
    c.width = width;
    PushColumnToHeader(l, col, false);
    LayoutHeader(l);
    UpdateScrollBars(l);
    Invalidate(l);
}

// ---- painting ---------------------------------------------------------------------------

void Paint(ListView& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(l.hwnd, &ps);
    RECT client;
    GetClientRect(l.hwnd, &client);
    bool enabled = IsWindowEnabled(l.hwnd);
    COLORREF bk = l.bk != CLR_INVALID ? l.bk : GetSysColor(COLOR_WINDOW);
    if (!enabled) bk = GetSysColor(COLOR_BTNFACE);
    HBRUSH bkBrush = CreateSolidBrush(bk);
    RECT area = ListArea(l);
    RECT fill;
    if (IntersectRect(&fill, &area, &ps.rcPaint)) FillRect(dc, &fill, bkBrush);
    DeleteObject(bkBrush);
    HGDIOBJ oldFont = SelectObject(dc, Font(l));
    SetBkMode(dc, TRANSPARENT);
    bool focused = GetFocus() == l.hwnd;
    COLORREF text = !enabled                      ? GetSysColor(COLOR_GRAYTEXT)
                    : l.textColour != CLR_INVALID ? l.textColour
                                                  : GetSysColor(COLOR_WINDOWTEXT);
    int first = l.top + std::max<int>(0, (ps.rcPaint.top - area.top) / l.rowHeight);
    int last = std::min(Count(l) - 1, l.top + (ps.rcPaint.bottom - area.top) / l.rowHeight);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    for (int i = first; i <= last; ++i) {
        RECT row = RowRect(l, i);
        const Row& r = l.rows[static_cast<size_t>(i)];
        bool selected =
            (r.state & LVIS_SELECTED) && (focused || (Style(l) & LVS_SHOWSELALWAYS) || l.edit);
        int x = -l.xOrigin;
        for (size_t c = 0; c < l.columns.size(); ++c) {
            const Column& col = l.columns[c];
            RECT cell{x, row.top, x + col.width, row.bottom};
            x = cell.right;
            if (cell.right <= ps.rcPaint.left || cell.left >= ps.rcPaint.right) continue;
            const std::string& s = CellText(l, i, col.subItem);
            RECT t{cell.left + kTextMargin, cell.top, cell.right - kTextMargin, cell.bottom};
            if (c == 0) {
                t.left = cell.left + 2 + 2;
                if (selected && !(l.edit && l.editItem == i)) {
                    RECT lab = LabelRect(l, i, false);
                    HBRUSH hb =
                        GetSysColorBrush(focused || l.edit ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
                    FillRect(dc, &lab, hb);
                    SetTextColor(dc, GetSysColor(focused || l.edit ? COLOR_HIGHLIGHTTEXT
                                                                   : COLOR_WINDOWTEXT));
                } else {
                    SetTextColor(dc, text);
                }
            } else {
                SetTextColor(dc, text);
            }
            UINT align = (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                         : (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                           : DT_LEFT;
            if (c == 0) align = DT_LEFT;
            if (t.right > t.left && !s.empty() && !(c == 0 && l.edit && l.editItem == i))
                DrawTextA(dc, s.data(), static_cast<int>(s.size()), &t,
                          align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if (focused && i == l.focus && !l.edit) {
            RECT lab = LabelRect(l, i, false);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            DrawFocusRect(dc, &lab);
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(l.hwnd, &ps);
}

int HitRow(const ListView& l, POINT p) {
    RECT a = ListArea(l);
    if (p.y < a.top || p.y >= a.bottom) return -1;
    int row = l.top + (p.y - a.top) / l.rowHeight;
    if (!Valid(l, row)) return -1;
    if (p.x >= RowRect(l, row).right) return -1;
    return row;
}

void KeyMove(ListView& l, UINT vk) {
    if (Count(l) == 0) return;
    int cur = Valid(l, l.focus) ? l.focus : -1;
    int per = PerPage(l);
    int next = cur;
    switch (vk) {
        case VK_UP: next = cur < 0 ? 0 : std::max(0, cur - 1); break;
        case VK_DOWN: next = cur < 0 ? 0 : std::min(Count(l) - 1, cur + 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = Count(l) - 1; break;
        case VK_NEXT: {
            // First to the last row of the page, then a page further.
            int lastVisible = std::min(Count(l) - 1, l.top + per - 1);
            next = cur < lastVisible ? lastVisible : std::min(Count(l) - 1, cur + per - 1);
            if (cur < 0) next = lastVisible;
            break;
        }
        case VK_PRIOR: {
            next = cur > l.top ? l.top : std::max(0, cur - (per - 1));
            if (cur < 0) next = l.top;
            break;
        }
        default: return;
    }
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    EnsureVisible(l, next);
    if (ctrl && !(Style(l) & LVS_SINGLESEL)) {
        ChangeState(l, next, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SelectOnly(l, next);
    }
}

}  // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ListView* l = StateOf<ListView>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new ListView;
            s->hwnd = hwnd;
            SetState(hwnd, s);
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            SetState<ListView>(hwnd, nullptr);
            delete l;
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!l) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_CREATE: {
            DWORD hs = WS_CHILD | ((Style(*l) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
            if (!(Style(*l) & LVS_NOCOLUMNHEADER)) hs |= WS_VISIBLE;
            l->header =
                CreateWindowExA(0, WC_HEADERA, "", hs, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
            MeasureFont(*l);
            LayoutHeader(*l);
            return 0;
        }
        case WM_DESTROY:
            if (l->edit) EndEdit(*l, false);
            return 0;
        case WM_SETFONT:
            l->font = reinterpret_cast<HFONT>(wp);
            if (l->header) SendMessageA(l->header, WM_SETFONT, wp, lp);
            MeasureFont(*l);
            LayoutHeader(*l);
            UpdateScrollBars(*l);
            if (LOWORD(lp)) Invalidate(*l);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
        case WM_SETREDRAW:
            DefWindowProcA(hwnd, msg, wp, lp);
            l->redraw = wp != FALSE;
            if (l->redraw && l->dirtyWhileOff) {
                // Everything is painted once, bars included, at the next paint: a caller
                // that turns redrawing off around each insert pays no drawing per row.
                l->dirtyWhileOff = false;
                UpdateScrollBars(*l, false);
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
            }
            return 0;
        case WM_SIZE:
            LayoutHeader(*l);
            UpdateScrollBars(*l);
            Invalidate(*l);
            return 0;
        case WM_PAINT: Paint(*l); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (Valid(*l, l->focus)) InvalidateRow(*l, l->focus);
            for (int i = l->top; i < std::min(Count(*l), l->top + PerPage(*l) + 1); ++i)
                if (l->rows[static_cast<size_t>(i)].state & LVIS_SELECTED) InvalidateRow(*l, i);
            NotifySimple(*l, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
            return 0;
        case WM_ENABLE: Invalidate(*l); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (l->edit) EndEdit(*l, true);
            KillTimer(hwnd, kEditTimer);
            int row = HitRow(*l, p);
            bool wasSoleSelection = Valid(*l, row) && row == l->focus &&
                                    (l->rows[static_cast<size_t>(row)].state & LVIS_SELECTED) &&
                                    GetFocus() == hwnd;
            if (GetFocus() != hwnd) SetFocus(hwnd);
            bool ctrl = (wp & MK_CONTROL) != 0;
            if (row < 0) {
                if (!ctrl) DeselectAllBut(*l, -1);
            } else if (ctrl && !(Style(*l) & LVS_SINGLESEL)) {
                UINT s = l->rows[static_cast<size_t>(row)].state;
                ChangeState(*l, row,
                            (s & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                            LVIS_SELECTED | LVIS_FOCUSED);
            } else {
                SelectOnly(*l, row);
            }
            l->pendingEdit = -1;
            if (msg == WM_LBUTTONDOWN && wasSoleSelection && (Style(*l) & LVS_EDITLABELS)) {
                RECT lab = LabelRect(*l, row, false);
                if (PtInRect(&lab, p)) l->pendingEdit = row;
            }
            return 0;
        }
        case WM_LBUTTONUP:
            NotifySimple(*l, NM_CLICK);
            if (l->pendingEdit >= 0) SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
            return 0;
        case WM_RBUTTONUP: NotifySimple(*l, NM_RCLICK); return 0;
        case WM_LBUTTONDBLCLK:
            KillTimer(hwnd, kEditTimer);
            l->pendingEdit = -1;
            NotifySimple(*l, NM_DBLCLK);
            return 0;
        case WM_TIMER:
            if (wp == kEditTimer) {
                KillTimer(hwnd, kEditTimer);
                int row = l->pendingEdit;
                l->pendingEdit = -1;
                if (Valid(*l, row) && row == l->focus && GetFocus() == hwnd) BeginEdit(*l, row);
            }
            return 0;
        case WM_KEYDOWN: {
            NMLVKEYDOWN kd{};
            kd.wVKey = static_cast<WORD>(wp);
            SendNotify(hwnd, &kd.hdr, LVN_KEYDOWN);
            switch (wp) {
                case VK_UP:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END: KeyMove(*l, static_cast<UINT>(wp)); return 0;
                case VK_F2:
                    if ((Style(*l) & LVS_EDITLABELS) && Valid(*l, l->focus))
                        BeginEdit(*l, l->focus);
                    return 0;
                case VK_SPACE:
                    if (Valid(*l, l->focus)) SelectOnly(*l, l->focus);
                    return 0;
                case VK_RETURN: NotifySimple(*l, NM_RETURN); return 0;
                case VK_LEFT: ScrollHorz(*l, l->xOrigin - 8); return 0;
                case VK_RIGHT: ScrollHorz(*l, l->xOrigin + 8); return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_VSCROLL: {
            int per = PerPage(*l);
            switch (LOWORD(wp)) {
                case SB_LINEUP: ScrollTo(*l, l->top - 1); break;
                case SB_LINEDOWN: ScrollTo(*l, l->top + 1); break;
                case SB_PAGEUP: ScrollTo(*l, l->top - per); break;
                case SB_PAGEDOWN: ScrollTo(*l, l->top + per); break;
                case SB_TOP: ScrollTo(*l, 0); break;
                case SB_BOTTOM: ScrollTo(*l, Count(*l)); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: {
                    SCROLLINFO si{};
                    si.cbSize = sizeof si;
                    si.fMask = SIF_TRACKPOS | SIF_POS;
                    GetScrollInfo(hwnd, SB_VERT, &si);
                    ScrollTo(*l, LOWORD(wp) == SB_THUMBTRACK ? si.nTrackPos : HIWORD(wp));
                    break;
                }
            }
            return 0;
        }
        case WM_HSCROLL: {
            RECT c;
            GetClientRect(hwnd, &c);
            switch (LOWORD(wp)) {
                case SB_LINELEFT: ScrollHorz(*l, l->xOrigin - 8); break;
                case SB_LINERIGHT: ScrollHorz(*l, l->xOrigin + 8); break;
                case SB_PAGELEFT: ScrollHorz(*l, l->xOrigin - c.right); break;
                case SB_PAGERIGHT: ScrollHorz(*l, l->xOrigin + c.right); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: ScrollHorz(*l, static_cast<short>(HIWORD(wp))); break;
            }
            return 0;
        }
        case WM_MOUSEWHEEL:
            ScrollTo(*l, l->top - 3 * (static_cast<short>(HIWORD(wp)) / 120));
            return 0;
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<NMHDR*>(lp);
            if (h && h->hwndFrom == l->header) {
                auto* nm = reinterpret_cast<NMHEADERA*>(lp);
                if (h->code == HDN_ITEMCHANGEDA && nm->iItem >= 0 &&
                    nm->iItem < static_cast<int>(l->columns.size())) {
                    HDITEMA hi{};
                    hi.mask = HDI_WIDTH;
                    SendMessageA(l->header, HDM_GETITEMA, static_cast<WPARAM>(nm->iItem),
                                 reinterpret_cast<LPARAM>(&hi));
                    if (l->columns[static_cast<size_t>(nm->iItem)].width != hi.cxy) {
                        if (l->edit) EndEdit(*l, true);
                        l->columns[static_cast<size_t>(nm->iItem)].width = hi.cxy;
                        UpdateScrollBars(*l);
                        Invalidate(*l);
                    }
                } else if (h->code == HDN_ITEMCLICKA) {
                    NotifyItem(*l, LVN_COLUMNCLICK, -1, nm->iItem, 0, 0, 0);
                } else if (h->code == HDN_DIVIDERDBLCLICKA) {
                    SetColumnWidth(*l, nm->iItem, LVSCW_AUTOSIZE);
                }
                // The parent sees the header's notifications too.
                HWND parent = GetParent(hwnd);
                return parent ? SendMessageA(parent, WM_NOTIFY, wp, lp) : 0;
            }
            return 0;
        }

        case LVM_GETITEMCOUNT: return Count(*l);
        case LVM_SETITEMCOUNT: {
            // Callers pre-allocate one row at a time: grow geometrically, not to the
            // exact count, or every insert would copy the whole list.
            size_t want = static_cast<size_t>(wp), cap = l->rows.capacity();
            if (want > cap) l->rows.reserve(std::max(want, cap + cap / 2));
            return TRUE;
        }
        case LVM_INSERTITEMA: return InsertItem(*l, reinterpret_cast<const LVITEMA*>(lp));
        case LVM_SETITEMA: return SetItem(*l, reinterpret_cast<const LVITEMA*>(lp));
        case LVM_GETITEMA: {
            auto* it = reinterpret_cast<LVITEMA*>(lp);
            if (!it || !Valid(*l, it->iItem)) return FALSE;
            const Row& r = l->rows[static_cast<size_t>(it->iItem)];
            if ((it->mask & LVIF_TEXT) && it->pszText)
                CopyOut(CellText(*l, it->iItem, it->iSubItem), it->pszText, it->cchTextMax);
            if (it->iSubItem == 0) {
                if (it->mask & LVIF_IMAGE) it->iImage = r.image;
                if (it->mask & LVIF_PARAM) it->lParam = r.param;
                if (it->mask & LVIF_STATE) it->state = r.state & it->stateMask;
            }
            return TRUE;
        }
        case LVM_SETITEMTEXTA: {
            auto* it = reinterpret_cast<const LVITEMA*>(lp);
            if (!it) return FALSE;
            return SetText(*l, static_cast<int>(wp), it->iSubItem, it->pszText);
        }
        case LVM_GETITEMTEXTA: {
            auto* it = reinterpret_cast<LVITEMA*>(lp);
            if (!it || !Valid(*l, static_cast<int>(wp))) {
                if (it && it->pszText && it->cchTextMax > 0) it->pszText[0] = '\0';
                return 0;
            }
            return CopyOut(CellText(*l, static_cast<int>(wp), it->iSubItem), it->pszText,
                           it->cchTextMax);
        }
        case LVM_SETITEMSTATE: {
            auto* it = reinterpret_cast<const LVITEMA*>(lp);
            if (!it) return FALSE;
            int item = static_cast<int>(wp);
            if (item == -1) {
                for (int i = 0; i < Count(*l); ++i) ChangeState(*l, i, it->state, it->stateMask);
                return TRUE;
            }
            if (!Valid(*l, item)) return FALSE;
            if ((it->state & it->stateMask & LVIS_SELECTED) && (Style(*l) & LVS_SINGLESEL))
                DeselectAllBut(*l, item);
            ChangeState(*l, item, it->state, it->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            return Valid(*l, static_cast<int>(wp)) ? (l->rows[wp].state & static_cast<UINT>(lp))
                                                   : 0;
        case LVM_GETSELECTEDCOUNT: {
            int n = 0;
            for (const Row& r : l->rows) n += (r.state & LVIS_SELECTED) ? 1 : 0;
            return n;
        }
        case LVM_GETNEXTITEM: return GetNext(*l, static_cast<int>(wp), static_cast<UINT>(lp));
        case LVM_DELETEITEM: return DeleteItem(*l, static_cast<int>(wp));
        case LVM_DELETEALLITEMS: return DeleteAll(*l);
        case LVM_GETTOPINDEX: return Count(*l) ? l->top : 0;
        case LVM_GETCOUNTPERPAGE: return PerPage(*l);
        case LVM_ENSUREVISIBLE: EnsureVisible(*l, static_cast<int>(wp)); return TRUE;
        case LVM_SCROLL: {
            // Report view scrolls whole rows: dy pixels, rounded to the nearest row.
            int dy = static_cast<int>(lp);
            int rows = dy >= 0 ? (dy + l->rowHeight / 2) / l->rowHeight
                               : -((-dy + l->rowHeight / 2) / l->rowHeight);
            if (rows) ScrollTo(*l, l->top + rows);
            if (wp) ScrollHorz(*l, l->xOrigin + static_cast<int>(wp));
            return TRUE;
        }
        case LVM_GETITEMRECT:
        case LVM_GETSUBITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            int item = static_cast<int>(wp);
            if (!r || !Valid(*l, item)) return FALSE;
            int code = msg == LVM_GETITEMRECT ? r->left : r->left;
            int sub = msg == LVM_GETSUBITEMRECT ? r->top : 0;
            RECT row = RowRect(*l, item);
            if (msg == LVM_GETSUBITEMRECT && sub > 0) {
                if (sub >= static_cast<int>(l->columns.size())) return FALSE;
                int left = ColumnLeft(*l, sub);
                *r = RECT{left, row.top, left + l->columns[static_cast<size_t>(sub)].width,
                          row.bottom};
                return TRUE;
            }
            switch (code) {
                case LVIR_BOUNDS: *r = row; break;
                case LVIR_ICON: *r = RECT{row.left, row.top, row.left + 2, row.bottom}; break;
                case LVIR_LABEL: *r = LabelRect(*l, item, true); break;
                case LVIR_SELECTBOUNDS: *r = LabelRect(*l, item, false); break;
                default: return FALSE;
            }
            return TRUE;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* hit = reinterpret_cast<LVHITTESTINFO*>(lp);
            if (!hit) return -1;
            hit->iItem = HitRow(*l, hit->pt);
            hit->iSubItem = 0;
            hit->flags = hit->iItem >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
            if (hit->iItem >= 0) {
                int x = -l->xOrigin;
                for (size_t c = 0; c < l->columns.size(); ++c) {
                    if (hit->pt.x >= x && hit->pt.x < x + l->columns[c].width)
                        hit->iSubItem = static_cast<int>(c);
                    x += l->columns[c].width;
                }
            }
            return hit->iItem;
        }
        case LVM_INSERTCOLUMNA: {
            auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
            if (!c) return -1;
            int at = std::clamp(static_cast<int>(wp), 0, static_cast<int>(l->columns.size()));
            Column col;
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
            if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
            col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
            if (at == 0) col.fmt = LVCFMT_LEFT;  // the label column is always left-aligned
            l->columns.insert(l->columns.begin() + at, col);
            PushColumnToHeader(*l, at, true);
            LayoutHeader(*l);
            UpdateScrollBars(*l);
            Invalidate(*l);
            return at;
        }
        case LVM_DELETECOLUMN:
            if (wp >= l->columns.size()) return FALSE;
            l->columns.erase(l->columns.begin() + static_cast<std::ptrdiff_t>(wp));
            if (l->header) SendMessageA(l->header, HDM_DELETEITEM, wp, 0);
            UpdateScrollBars(*l);
            Invalidate(*l);
            return TRUE;
        case LVM_GETCOLUMNA: {
            auto* c = reinterpret_cast<LVCOLUMNA*>(lp);
            if (!c || wp >= l->columns.size()) return FALSE;
            const Column& col = l->columns[wp];
            if (c->mask & LVCF_FMT) c->fmt = col.fmt;
            if (c->mask & LVCF_WIDTH) c->cx = col.width;
            if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
            if (c->mask & LVCF_ORDER) c->iOrder = static_cast<int>(wp);
            if ((c->mask & LVCF_TEXT) && c->pszText) CopyOut(col.text, c->pszText, c->cchTextMax);
            return TRUE;
        }
        case LVM_SETCOLUMNA: {
            auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
            if (!c || wp >= l->columns.size()) return FALSE;
            Column& col = l->columns[wp];
            if ((c->mask & LVCF_FMT) && wp != 0) col.fmt = c->fmt;
            if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
            if (c->mask & LVCF_SUBITEM) col.subItem = c->iSubItem;
            PushColumnToHeader(*l, static_cast<int>(wp), false);
            if (c->mask & LVCF_WIDTH) SetColumnWidth(*l, static_cast<int>(wp), c->cx);
            Invalidate(*l);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH: return wp < l->columns.size() ? l->columns[wp].width : 0;
        case LVM_SETCOLUMNWIDTH:
            if (wp >= l->columns.size()) return FALSE;
            SetColumnWidth(*l, static_cast<int>(wp), static_cast<short>(LOWORD(lp)));
            return TRUE;
        case LVM_GETHEADER: return reinterpret_cast<LRESULT>(l->header);
        case LVM_EDITLABELA:
            if (static_cast<int>(wp) == -1) {
                EndEdit(*l, false);
                return 0;
            }
            if (GetFocus() != hwnd) SetFocus(hwnd);
            return reinterpret_cast<LRESULT>(BeginEdit(*l, static_cast<int>(wp)));
        case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(l->edit);
        case LVM_GETBKCOLOR: return l->bk != CLR_INVALID ? l->bk : GetSysColor(COLOR_WINDOW);
        case LVM_SETBKCOLOR:
            l->bk = static_cast<COLORREF>(lp);
            Invalidate(*l);
            return TRUE;
        case LVM_GETTEXTCOLOR:
            return l->textColour != CLR_INVALID ? l->textColour : GetSysColor(COLOR_WINDOWTEXT);
        case LVM_SETTEXTCOLOR:
            l->textColour = static_cast<COLORREF>(lp);
            Invalidate(*l);
            return TRUE;
        case LVM_GETTEXTBKCOLOR:
            return l->textBk != CLR_INVALID ? l->textBk : GetSysColor(COLOR_WINDOW);
        case LVM_SETTEXTBKCOLOR: l->textBk = static_cast<COLORREF>(lp); return TRUE;
        case LVM_GETSTRINGWIDTHA:
            return lp ? TextExtent(hwnd, Font(*l), reinterpret_cast<const char*>(lp)) : 0;
        case LVM_REDRAWITEMS:
            for (int i = static_cast<int>(wp); i <= static_cast<int>(lp); ++i) InvalidateRow(*l, i);
            return TRUE;
        case LVM_UPDATE: InvalidateRow(*l, static_cast<int>(wp)); return TRUE;
        case LVM_GETORIGIN:
            if (lp) *reinterpret_cast<POINT*>(lp) = POINT{l->xOrigin, 0};
            return TRUE;
        case LVM_GETVIEWRECT:
            if (lp)
                *reinterpret_cast<RECT*>(lp) = RECT{0, 0, TotalWidth(*l), Count(*l) * l->rowHeight};
            return TRUE;
        case LVM_GETSELECTIONMARK: return l->mark;
        case LVM_SETSELECTIONMARK: {
            int old = l->mark;
            l->mark = static_cast<int>(lp);
            return old;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            DWORD old = l->exStyle;
            DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
            l->exStyle = (l->exStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: return l->exStyle;
        case LVM_GETIMAGELIST: return 0;
        case LVM_SETIMAGELIST: return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace pelmo::controls
