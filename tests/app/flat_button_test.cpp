// PelmoFlatButton on the headless screen, driven by injected mouse input: the flat, hot
// and pressed looks, the hover timer, the disabled caption and new system colours.
#include "app/flat_button.h"

#include "tests/app/ui_fixture.h"

namespace {

class FlatButtonTest : public apptest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        hwnd = Make("Button", "Record", BS_OWNERDRAW, 20, 20, 66, 18, 1011);
        ASSERT_TRUE(button.SubclassWindow(hwnd));
        button.Invalidate();
        Pump();
    }
    void TearDown() override {
        button.DestroyWindow();
        UiTest::TearDown();
    }

    // The one-pixel edge: top-left and bottom-right corners.
    COLORREF TopLeft() { return Pixel(hwnd, 0, 0); }
    COLORREF BottomRight() { return Pixel(hwnd, 65, 17); }
    // Pixels of the caption's area in colour.
    int Caption(COLORREF colour) { return CountColour(hwnd, RECT{2, 2, 64, 16}, colour); }

    HWND hwnd = nullptr;
    PelmoFlatButton button;
};

TEST_F(FlatButtonTest, FlatThenRaisedOnHoverAndFlatAgainWhenTheMouseLeaves) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(TopLeft(), face);
    EXPECT_EQ(BottomRight(), face);
    EXPECT_GT(Caption(GetSysColor(COLOR_BTNTEXT)), 20);

    // The first move over the button raises the edge at once, not a tick later.
    Mouse(hwnd, WM_MOUSEMOVE, 30, 9);
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(BottomRight(), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_GT(Caption(GetSysColor(COLOR_BTNTEXT)), 20);
    Shot("flat_button_hot");
    // A tick with the cursor still inside keeps it raised and the timer running.
    ASSERT_TRUE(WaitForTimer(hwnd, 1));
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNHIGHLIGHT));

    // Off the button: the button hears no more moves, the next tick flattens it.
    Mouse(parent, WM_MOUSEMOVE, 200, 150);
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNHIGHLIGHT));
    ASSERT_TRUE(WaitForTimer(hwnd, 1));
    EXPECT_EQ(TopLeft(), face);
    EXPECT_EQ(BottomRight(), face);
    // That tick stopped the timer.
    EXPECT_FALSE(KillTimer(hwnd, 1));
}

TEST_F(FlatButtonTest, PressingShowsTheSunkenEdgeAndDropsTheRaisedOne) {
    Mouse(hwnd, WM_MOUSEMOVE, 30, 9);
    ASSERT_EQ(TopLeft(), GetSysColor(COLOR_BTNHIGHLIGHT));
    Mouse(hwnd, WM_LBUTTONDOWN, 30, 9);
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(BottomRight(), GetSysColor(COLOR_BTNHIGHLIGHT));
    Shot("flat_button_pressed");
    // While held, the tick stops hovering; the full redraw keeps the sunken look.
    ASSERT_TRUE(WaitForTimer(hwnd, 1));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    Mouse(hwnd, WM_MOUSEMOVE, 31, 9);
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(BottomRight(), GetSysColor(COLOR_BTNHIGHLIGHT));

    // Released: flat, then raised again by the next move over it.
    Mouse(hwnd, WM_LBUTTONUP, 31, 9);
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNFACE));
    Mouse(hwnd, WM_MOUSEMOVE, 32, 9);
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(FlatButtonTest, ADisabledButtonShowsItsCaptionInGreyText) {
    button.EnableWindow(FALSE);
    Pump();
    EXPECT_GT(Caption(GetSysColor(COLOR_GRAYTEXT)), 20);
    EXPECT_EQ(Caption(GetSysColor(COLOR_BTNTEXT)), 0);
    Shot("flat_button_disabled");
    button.EnableWindow(TRUE);
    Pump();
    EXPECT_GT(Caption(GetSysColor(COLOR_BTNTEXT)), 20);
}

TEST_F(FlatButtonTest, NewSystemColoursShowAtTheNextDrawing) {
    const int indices[] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
    const COLORREF colours[] = {RGB(40, 60, 90), RGB(250, 240, 0), RGB(0, 200, 0), RGB(200, 0, 0)};
    ASSERT_TRUE(SetSysColors(4, indices, colours));
    Pump();
    button.Invalidate();
    Pump();
    EXPECT_EQ(TopLeft(), colours[0]);
    EXPECT_EQ(Pixel(hwnd, 3, 3), colours[0]);
    EXPECT_GT(Caption(colours[1]), 20);
    Mouse(hwnd, WM_MOUSEMOVE, 30, 9);
    EXPECT_EQ(TopLeft(), colours[2]);
    EXPECT_EQ(BottomRight(), colours[3]);
}

TEST_F(FlatButtonTest, ADrawRequestWithoutDeviceContextIsIgnored) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = hwnd;
    item.rcItem = {0, 0, 66, 18};
    item.itemState = ODS_SELECTED;
    button.DrawItem(&item);
    Pump();
    EXPECT_EQ(TopLeft(), GetSysColor(COLOR_BTNFACE));
}

}  // namespace
