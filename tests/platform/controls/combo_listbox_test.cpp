// The list box and the drop-down-list combo box under injected input: sorted strings
// and item data, selection by mouse and keys with LBN_SELCHANGE / CBN_SELCHANGE, the
// drop-down list that takes a click on an item and closes on a click elsewhere.
#include "tests/platform/controls/common_test_support.h"

using namespace cctest;

namespace {

class ComboListTest : public ControlTest {};

int CountOf(const Host& h, UINT code) { return static_cast<int>(h.Of(WM_COMMAND, code).size()); }

TEST_F(ComboListTest, ListBoxSortsSelectsAndNotifies) {
    HWND lb = Make("ListBox", LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 10, 10, 120, 80, 50);
    for (const char* s : {"pear", "Apple", "fig", "banana", "cherry", "date", "elder", "grape"})
        SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 8);
    char buf[32];
    SendMessageA(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Apple");
    SendMessageA(lb, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "pear");
    SendMessageA(lb, LB_SETITEMDATA, 2, 1234);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 2, 0), 1234);
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("FIG")), 5);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);

    int h = static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0));
    Click(lb, 10, h + h / 2);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CountOf(host, LBN_SELCHANGE), 1);
    Key(VK_DOWN);
    Key(VK_END);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 7);
    EXPECT_GT(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 0);  // scrolled to show it
    EXPECT_EQ(CountOf(host, LBN_SELCHANGE), 3);
    Key('C');  // the next item starting with the letter, wrapping round
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
    // Setting the selection from the program does not notify.
    SendMessageA(lb, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(CountOf(host, LBN_SELCHANGE), 4);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 0);
    // A double click notifies both.
    for (int i = 0; i < 2; ++i) {
        pelmo::user::InjectMouse(WM_LBUTTONDOWN, At(lb, 10, h / 2 + 2 * h));
        pelmo::user::InjectMouse(WM_LBUTTONUP, At(lb, 10, h / 2 + 2 * h));
    }
    Pump();
    EXPECT_EQ(CountOf(host, LBN_DBLCLK), 1);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ComboListTest, DropDownListChoosesByClickAndClosesOnAClickElsewhere) {
    HWND cb = Make("ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 20, 20, 200, 120, 1136);
    RECT w;
    GetWindowRect(cb, &w);
    EXPECT_LT(w.bottom - w.top, 40);  // the field, not the asked-for 120
    for (const char* s : {"PelmoCCD Files (*.avi)", "All Files (*.*)", "Text (*.txt)"})
        SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(cb, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(CountOf(host, CBN_SELCHANGE), 0);
    char buf[64];
    GetWindowTextA(cb, buf, sizeof buf);
    EXPECT_STREQ(buf, "PelmoCCD Files (*.avi)");

    Click(cb, 100, 8);
    ASSERT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(CountOf(host, CBN_DROPDOWN), 1);
    Shot("combo-dropped");
    // The list lies below the field; its second item is chosen by a click.
    HWND list = nullptr;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char cls[32];
        GetClassNameA(h, cls, sizeof cls);
        if (std::string(cls) == "ComboLBox" && IsWindowVisible(h)) list = h;
    }
    if (!list) {
        EnumWindows(
            [](HWND h, LPARAM out) -> BOOL {
                char cls[32];
                GetClassNameA(h, cls, sizeof cls);
                if (std::string(cls) == "ComboLBox" && IsWindowVisible(h)) {
                    *reinterpret_cast<HWND*>(out) = h;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&list));
    }
    ASSERT_TRUE(list);
    RECT lr;
    GetWindowRect(list, &lr);
    EXPECT_EQ(lr.top, w.bottom);
    int h = static_cast<int>(SendMessageA(cb, CB_GETITEMHEIGHT, 0, 0));
    Move(list, 20, h + h / 2);
    Click(list, 20, h + h / 2);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CountOf(host, CBN_SELCHANGE), 1);
    EXPECT_EQ(CountOf(host, CBN_CLOSEUP), 1);

    // Opened again, a click beside it closes it and keeps the choice.
    Click(cb, 100, 8);
    ASSERT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    Move(list, 20, h / 2);  // the pointer passes over another item
    Click(parent, 500, 300);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CountOf(host, CBN_SELCHANGE), 1);
    EXPECT_EQ(CountOf(host, CBN_SELENDCANCEL), 1);
    EXPECT_FALSE(IsWindowVisible(list));

    // Closed, the arrows change the choice at once; Alt+Down, F4 and Esc work the list.
    SetFocus(cb);
    Key(VK_DOWN);
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    Key(VK_DOWN);  // at the end: nothing
    EXPECT_EQ(CountOf(host, CBN_SELCHANGE), 2);
    Key(VK_F4);
    EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    Key(VK_UP);
    Key(VK_ESCAPE);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    Key(VK_F4);
    Key(VK_UP);
    Key(VK_RETURN);
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CountOf(host, CBN_SELCHANGE), 3);
    DestroyWindow(cb);
    EXPECT_FALSE(IsWindow(list));
}

}  // namespace
