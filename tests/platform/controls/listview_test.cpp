// The list view in report view with its header, as the Channels dialog uses it:
// column auto-sizing against measured text, insertion with pre-allocation and the
// one-row scroll after it, LVN_ITEMCHANGED for selection by mouse and keys and for
// text changes, label editing ended by Enter, by a click elsewhere and by Esc, and
// scrolling that repaints only the rows that came into view.
#include <cstdio>
#include <cstring>

#include "platform/gdi/surface.h"
#include "tests/platform/controls/common_test_support.h"

using namespace cctest;

namespace {

class ListViewTest : public ControlTest {
protected:
    HWND MakeList(int w = 300, int h = 200) {
        lv = Make(
            WC_LISTVIEWA,
            LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS | LVS_NOSORTHEADER | WS_TABSTOP | WS_BORDER,
            10, 10, w, h, 1029);
        const struct {
            const char* title;
            int width, fmt;
        } cols[] = {{"Name", 75, LVCFMT_LEFT},
                    {"Channel", 25, LVCFMT_LEFT},
                    {"Frequency", 75, LVCFMT_RIGHT},
                    {"", 100, LVCFMT_LEFT}};
        for (int i = 0; i < 4; ++i) {
            LVCOLUMNA c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
            c.pszText = const_cast<char*>(cols[i].title);
            c.cx = cols[i].width;
            c.fmt = cols[i].fmt;
            c.iSubItem = i;
            EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c)), i);
        }
        return lv;
    }
    // The Channels dialog's way of adding a cell (PelmoListCtrl::PutItem).
    int Put(int row, int col, const std::string& text) {
        if (col != 0) {
            LVITEMA it{};
            it.iSubItem = col;
            it.pszText = const_cast<char*>(text.c_str());
            SendMessageA(lv, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&it));
            return row;
        }
        int count = static_cast<int>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0));
        SendMessageA(lv, WM_SETREDRAW, FALSE, 0);
        int topBefore = static_cast<int>(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0));
        SendMessageA(lv, LVM_SETITEMCOUNT, count + 1, 0);
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
        it.iItem = row < 0 ? count : row;
        it.pszText = const_cast<char*>(text.c_str());
        it.state = 0x1000;
        it.stateMask = 0xF000;
        int at =
            static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
        int topAfter = static_cast<int>(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0));
        if (topAfter != topBefore && topBefore != -1) {
            RECT r{LVIR_BOUNDS, 0, 0, 0};
            SendMessageA(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
            SendMessageA(lv, LVM_SCROLL, 0, r.bottom - r.top - 1);
        }
        SendMessageA(lv, WM_SETREDRAW, TRUE, 0);
        return at;
    }
    void Fill(int n) {
        char buf[32];
        for (int i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "Station %d", i);
            int r = Put(-1, 0, buf);
            Put(r, 1, std::to_string(i));
            std::snprintf(buf, sizeof buf, "%d,000,000", 48 + i);
            Put(r, 2, buf);
        }
        Pump();
    }
    std::string Text(int row, int col) {
        char buf[64] = {};
        LVITEMA it{};
        it.iSubItem = col;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessageA(lv, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&it));
        return buf;
    }
    int Selected() {
        return static_cast<int>(SendMessageA(lv, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    }
    RECT ItemRect(int row, int code = LVIR_BOUNDS) {
        RECT r{code, 0, 0, 0};
        SendMessageA(lv, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    int TextWidth(HWND hwnd, const char* s) {
        HDC dc = GetDC(hwnd);
        HFONT f = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
        HGDIOBJ old = SelectObject(dc, f ? f : GetStockObject(DEFAULT_GUI_FONT));
        SIZE sz{};
        GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &sz);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        return sz.cx;
    }
    HWND lv = nullptr;
};

TEST_F(ListViewTest, ColumnsAutoSizeToContentOrHeader) {
    MakeList();
    HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 4);
    Put(-1, 0, "A rather long name");
    Put(0, 1, "0");
    Put(0, 2, "175,000,000");
    Put(-1, 0, "BBC");
    Put(1, 1, "1");
    Put(1, 2, "48,000,000");
    EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 25);

    struct Case {
        int col, how;
        int expected;
    } cases[] = {
        {0, LVSCW_AUTOSIZE, TextWidth(lv, "A rather long name") + 12},
        {1, LVSCW_AUTOSIZE, TextWidth(lv, "0") + 12},
        {1, LVSCW_AUTOSIZE_USEHEADER, TextWidth(header, "Channel") + 12},
        {2, LVSCW_AUTOSIZE, TextWidth(lv, "175,000,000") + 12},
    };
    for (const Case& c : cases) {
        SendMessageA(lv, LVM_SETCOLUMNWIDTH, c.col, MAKELPARAM(c.how, 0));
        EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, c.col, 0), c.expected) << c.col;
        RECT hr;
        SendMessageA(header, HDM_GETITEMRECT, c.col, reinterpret_cast<LPARAM>(&hr));
        EXPECT_EQ(hr.right - hr.left, c.expected) << "header " << c.col;
    }
    // The last column with the header's width fills the rest of the client area.
    RECT client;
    GetClientRect(lv, &client);
    SendMessageA(lv, LVM_SETCOLUMNWIDTH, 3, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    int used = 0;
    for (int i = 0; i < 3; ++i)
        used += static_cast<int>(SendMessageA(lv, LVM_GETCOLUMNWIDTH, i, 0));
    EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 3, 0), client.right - used);
    Shot("listview-columns");
}

TEST_F(ListViewTest, TenThousandRowsWithPreallocationAndScrolling) {
    MakeList();
    Fill(10000);
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 10000);
    EXPECT_EQ(Text(9999, 0), "Station 9999");
    EXPECT_EQ(Text(9999, 2), "10047,000,000");
    EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 0);
    RECT r0 = ItemRect(0);
    int h = r0.bottom - r0.top;
    ASSERT_GT(h, 0);
    // A scroll by a row less one pixel moves one whole row, as PutItem relies on.
    SendMessageA(lv, LVM_SCROLL, 0, h - 1);
    EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(ItemRect(1).top, r0.top);
    SendMessageA(lv, LVM_ENSUREVISIBLE, 9999, FALSE);
    int per = static_cast<int>(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 10000 - per);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 9999);
    EXPECT_EQ(si.nPos, 10000 - per);
    EXPECT_EQ(static_cast<int>(si.nPage), per);
    // Emptied, the list is back at the top with nothing selected.
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(Selected(), -1);
}

TEST_F(ListViewTest, ItemChangedForSelectionByMouseAndKeysAndForText) {
    MakeList();
    Fill(40);
    host.events.clear();
    RECT r2 = ItemRect(2);
    Click(lv, 20, (r2.top + r2.bottom) / 2);
    auto changed = host.Of(WM_NOTIFY, LVN_ITEMCHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].a, 2);
    EXPECT_EQ(changed[0].changed, static_cast<UINT>(LVIF_STATE));
    EXPECT_EQ(changed[0].newState & (LVIS_SELECTED | LVIS_FOCUSED),
              static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(changed[0].newState & LVIS_STATEIMAGEMASK, 0x1000u);  // the state image stays
    EXPECT_EQ(Selected(), 2);

    host.events.clear();
    Key(VK_DOWN);
    changed = host.Of(WM_NOTIFY, LVN_ITEMCHANGED);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].a, 2);
    EXPECT_EQ(changed[0].newState & LVIS_SELECTED, 0u);
    EXPECT_EQ(changed[1].a, 3);
    EXPECT_NE(changed[1].newState & LVIS_SELECTED, 0u);

    int per = static_cast<int>(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    struct Step {
        UINT vk;
        int selected, top;
    } steps[] = {{VK_NEXT, per - 1, 0},  {VK_NEXT, 2 * per - 2, per - 1},
                 {VK_END, 39, 40 - per}, {VK_PRIOR, 40 - per, 40 - per},
                 {VK_HOME, 0, 0},        {VK_UP, 0, 0}};
    for (const Step& s : steps) {
        Key(s.vk);
        EXPECT_EQ(Selected(), s.selected) << s.vk;
        EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), s.top) << s.vk;
        EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    }
    // A click below the last row deselects, as the Channels dialog sees while refilling.
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    Fill(2);
    Click(lv, 20, 3);  // on the header: nothing
    LVITEMA sel{};
    sel.state = sel.stateMask = LVIS_SELECTED;
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
    EXPECT_EQ(Selected(), 1);
    host.events.clear();
    Click(lv, 20, 150);
    EXPECT_EQ(Selected(), -1);
    ASSERT_EQ(host.Of(WM_NOTIFY, LVN_ITEMCHANGED).size(), 1u);

    // Text: every change of an item's or a subitem's text, none for the same text.
    host.events.clear();
    Put(1, 2, "999,000,000");
    Put(1, 2, "999,000,000");
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = 0;
    it.pszText = const_cast<char*>("Renamed");
    SendMessageA(lv, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    changed = host.Of(WM_NOTIFY, LVN_ITEMCHANGED);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].a, 1);
    EXPECT_EQ(changed[0].b, 2);
    EXPECT_EQ(changed[0].changed, static_cast<UINT>(LVIF_TEXT));
    EXPECT_EQ(changed[1].a, 0);
    EXPECT_EQ(changed[1].b, 0);
    EXPECT_EQ(Text(0, 0), "Renamed");
}

TEST_F(ListViewTest, LabelEditEndsWithEnterClickElsewhereOrEsc) {
    MakeList();
    Fill(5);
    HWND other = Make("Button", WS_TABSTOP, 350, 10, 60, 20, 77, "Other");
    host.onNotify = [](NMHDR*) -> LRESULT { return 0; };
    RECT r1 = ItemRect(1);
    int y1 = (r1.top + r1.bottom) / 2;
    Click(lv, 12, y1);  // select
    Click(lv, 40, y1);  // on the selected label: an edit after the double-click time
    EXPECT_FALSE(SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0));
    SendMessageA(lv, WM_TIMER, 1, 0);
    HWND edit = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetFocus(), edit);
    auto begin = host.Of(WM_NOTIFY, LVN_BEGINLABELEDIT);
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].a, 1);
    EXPECT_EQ(begin[0].text, "Station 1");
    char buf[64];
    GetWindowTextA(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "Station 1");
    Shot("listview-edit");

    struct Ending {
        const char* how;
        const char* typed;
        const char* expected;  // text in LVN_ENDLABELEDIT
    } endings[] = {{"enter", "Arte", "Arte"}, {"click", "ZDF", "ZDF"}, {"esc", "Lost", "<null>"}};
    for (const Ending& e : endings) {
        host.events.clear();
        if (!edit) {
            SetFocus(lv);
            Key(VK_F2);
            edit = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0));
            ASSERT_TRUE(edit) << e.how;
        }
        SetWindowTextA(edit, e.typed);
        if (std::string(e.how) == "enter")
            Key(VK_RETURN);
        else if (std::string(e.how) == "esc")
            Key(VK_ESCAPE);
        else
            SetFocus(other);  // a click elsewhere takes the focus away
        Pump();
        auto end = host.Of(WM_NOTIFY, LVN_ENDLABELEDIT);
        ASSERT_EQ(end.size(), 1u) << e.how;
        EXPECT_EQ(end[0].a, 1) << e.how;
        EXPECT_EQ(end[0].text, e.expected) << e.how;
        EXPECT_FALSE(IsWindow(edit)) << e.how;
        EXPECT_FALSE(SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0)) << e.how;
        // The parent answered 0: the label keeps its text until the parent sets one.
        EXPECT_EQ(Text(1, 0), "Station 1") << e.how;
        edit = nullptr;
    }
    // A parent that accepts the edit gets the new label.
    host.onNotify = [](NMHDR* h) -> LRESULT { return h->code == LVN_ENDLABELEDIT ? TRUE : 0; };
    SetFocus(lv);
    Key(VK_F2);
    edit = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    SetWindowTextA(edit, "");
    Key(VK_RETURN);
    EXPECT_EQ(Text(1, 0), "");
}

TEST_F(ListViewTest, ScrollingRepaintsOnlyTheRowsThatCameIntoView) {
    MakeList(300, 205);
    Fill(100);
    SetFocus(lv);
    Pump();
    HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    int per = static_cast<int>(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    RECT r0 = ItemRect(0);
    int h = r0.bottom - r0.top;
    RECT client;
    GetClientRect(lv, &client);

    auto check = [&](const char* what, auto scroll, int rowsExposed) {
        scroll();
        RECT upd{};
        GetUpdateRect(lv, &upd, FALSE);
        RECT hupd{};
        GetUpdateRect(header, &hupd, FALSE);
        EXPECT_TRUE(IsRectEmpty(&hupd)) << what;
        EXPECT_GE(upd.top, r0.top) << what;                            // never the header
        EXPECT_LE(upd.bottom - upd.top, rowsExposed * h + h) << what;  // plus a partial row
        EXPECT_GE(upd.bottom - upd.top, rowsExposed * h) << what;
        Pump();
        // What the moved pixels and the new rows show is what a full repaint shows.
        auto moved = screen.desktop().Capture();
        InvalidateRect(lv, nullptr, TRUE);
        Pump();
        auto full = screen.desktop().Capture();
        POINT o{0, 0};
        ClientToScreen(lv, &o);
        int diffs = 0;
        for (int y = o.y; y < o.y + client.bottom; ++y)
            for (int x = o.x; x < o.x + client.right; ++x)
                diffs += moved->row(y)[x] != full->row(y)[x];
        EXPECT_EQ(diffs, 0) << what;
    };
    check(
        "one row down", [&] { SendMessageA(lv, LVM_SCROLL, 0, h - 1); }, 1);
    check(
        "one row up", [&] { SendMessageA(lv, WM_VSCROLL, SB_LINEUP, 0); }, 1);
    Key(VK_NEXT);  // to the last row of the page: no scroll
    // A page further by keys: that row moves to the top and loses its selection, so
    // every row changes, but the header still does not.
    check(
        "a page by keys", [&] { SendMessageA(lv, WM_KEYDOWN, VK_NEXT, 0); }, per);
    EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), per - 1);
}

TEST_F(ListViewTest, DraggingAHeaderDividerResizesTheColumn) {
    MakeList();
    Fill(3);
    HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    RECT hr;
    SendMessageA(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&hr));
    int y = (hr.top + hr.bottom) / 2;
    host.events.clear();
    Down(header, hr.right - 1, y);
    Move(header, hr.right + 29, y);
    Up(header, hr.right + 29, y);
    EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0), 75 + 30);
    EXPECT_EQ(host.Of(WM_NOTIFY, HDN_BEGINTRACKA).size(), 1u);
    EXPECT_EQ(host.Of(WM_NOTIFY, HDN_ENDTRACKA).size(), 1u);
    EXPECT_GE(host.Of(WM_NOTIFY, HDN_ITEMCHANGEDA).size(), 1u);
    // The cells follow the new divider.
    RECT sub{LVIR_BOUNDS, 1, 0, 0};
    SendMessageA(lv, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&sub));
    EXPECT_EQ(sub.left, 105);
}

}  // namespace
