#include "tests/platform/controls/controls_fixture.h"

using ctltest::ControlTest;

using ButtonTest = ControlTest;

TEST_F(ButtonTest, MouseClickNeedsPressAndReleaseInside) {
    HWND b = Make("Button", "OK", BS_PUSHBUTTON, 10, 10, 75, 23);
    Mouse(b, WM_LBUTTONDOWN, 5, 5);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetCapture(), b);
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    Mouse(b, WM_MOUSEMOVE, 200, 5);  // out: drawn up again
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    Mouse(b, WM_MOUSEMOVE, 20, 5);
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    Mouse(b, WM_LBUTTONUP, 20, 5);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Count(BN_CLICKED), 1);
    EXPECT_EQ(log.notices.back().id, 100);

    // Released outside: nothing.
    Mouse(b, WM_LBUTTONDOWN, 5, 5);
    Mouse(b, WM_LBUTTONUP, 200, 5);
    EXPECT_EQ(Count(BN_CLICKED), 1);
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST_F(ButtonTest, SpaceClicksButtonsAndTogglesCheckBoxes) {
    HWND push = Make("Button", "Go", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 75, 23, 1);
    HWND check = Make("Button", "Timer", BS_AUTOCHECKBOX | BS_FLAT, 10, 40, 80, 16, 2);
    HWND plain = Make("Button", "Plain", BS_CHECKBOX, 10, 60, 80, 16, 3);
    SetFocus(push);
    Key(VK_SPACE, true);
    EXPECT_TRUE(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(Count(BN_CLICKED), 0);  // on release, not on press
    Key(VK_SPACE, false);
    ASSERT_EQ(Count(BN_CLICKED), 1);
    EXPECT_EQ(log.notices.back().id, 1);

    SetFocus(check);
    Press(VK_SPACE);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(log.notices.back().id, 2);
    Click(check, 5, 8);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(Count(BN_CLICKED), 3);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);  // no notification
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Count(BN_CLICKED), 3);

    // A plain check box tells its owner and leaves the check to it.
    SetFocus(plain);
    Press(VK_SPACE);
    EXPECT_EQ(SendMessageA(plain, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(Count(BN_CLICKED), 4);
    // A push button has no check.
    SendMessageA(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ButtonTest, OwnerDrawnClickSendsItsStatesThenTheClick) {
    HWND b = Make("Button", "New", BS_OWNERDRAW, 10, 10, 66, 18, 1009);
    ASSERT_FALSE(log.draws.empty());
    EXPECT_EQ(log.draws.back().action, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(log.draws.back().state, 0u);
    log = {};
    Mouse(b, WM_LBUTTONDOWN, 5, 5);
    Mouse(b, WM_LBUTTONUP, 5, 5);
    const std::vector<std::pair<UINT, UINT>> want = {
        {ODA_FOCUS, ODS_FOCUS},
        {ODA_SELECT, ODS_SELECTED | ODS_FOCUS},
        {ODA_SELECT, ODS_FOCUS},
    };
    ASSERT_EQ(log.draws.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(log.draws[i].action, want[i].first) << i;
        EXPECT_EQ(log.draws[i].state, want[i].second) << i;
    }
    ASSERT_EQ(log.order.back(), static_cast<UINT>(WM_COMMAND));  // the click after the drawing
    EXPECT_EQ(log.notices.back().code, static_cast<UINT>(BN_CLICKED));
    EXPECT_EQ(log.notices.back().id, 1009);

    log = {};
    EnableWindow(b, FALSE);
    UpdateWindow(b);
    ASSERT_FALSE(log.draws.empty());
    EXPECT_EQ(log.draws.back().state & ODS_DISABLED, static_cast<UINT>(ODS_DISABLED));
    Click(b, 5, 5);  // a disabled button gets no mouse input
    EXPECT_EQ(Count(BN_CLICKED), 0);
}

TEST_F(ButtonTest, ClassicLook) {
    HWND normal = Make("Button", "Cancel", BS_PUSHBUTTON, 10, 10, 75, 23);
    HWND def = Make("Button", "OK", BS_DEFPUSHBUTTON, 100, 10, 75, 23);
    HWND group = Make("Button", "Group", BS_GROUPBOX, 10, 50, 120, 60);
    HWND flat = Make("Button", "Flat", BS_AUTOCHECKBOX | BS_FLAT, 200, 10, 80, 16);
    HWND off = Make("Button", "Off", BS_PUSHBUTTON | WS_DISABLED, 200, 40, 75, 23);
    Pump();
    // A raised edge: white and light at the top left, dark shadow and shadow at the bottom right.
    EXPECT_EQ(Pixel(normal, 0, 0), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Pixel(normal, 74, 22), Sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(Pixel(normal, 73, 21), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(normal, 5, 5), Sys(COLOR_BTNFACE));
    // The default one has its black frame outside the edge.
    EXPECT_EQ(Pixel(def, 0, 0), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(Pixel(def, 1, 1), Sys(COLOR_BTNHIGHLIGHT));
    // Pressed: frame, a shadow line, flat face.
    SendMessageA(normal, BM_SETSTATE, TRUE, 0);
    Pump();
    EXPECT_EQ(Pixel(normal, 0, 0), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(Pixel(normal, 1, 1), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(normal, 2, 2), Sys(COLOR_BTNFACE));
    SendMessageA(normal, BM_SETSTATE, FALSE, 0);
    Pump();
    // The group box's etched line: shadow over highlight, below the caption's middle.
    int found = 0;
    for (int y = 0; y < 20; ++y)
        if (Pixel(group, 2, y) == Sys(COLOR_BTNSHADOW) &&
            Pixel(group, 2, y + 1) == Sys(COLOR_BTNHIGHLIGHT))
            ++found;
    EXPECT_EQ(found, 1);
    // A flat check box: a one-pixel frame around a white box.
    RECT fr;
    GetClientRect(flat, &fr);
    int top = (fr.bottom - 13) / 2;
    EXPECT_EQ(Pixel(flat, 0, top), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(Pixel(flat, 1, top + 1), Sys(COLOR_WINDOW));
    // Disabled text is embossed: highlight and shadow both show in it, no button text colour.
    int light = 0, dark = 0, text = 0;
    for (int y = 4; y < 19; ++y)
        for (int x = 10; x < 65; ++x) {
            uint32_t p = Pixel(off, x, y);
            light += p == Sys(COLOR_BTNHIGHLIGHT);
            dark += p == Sys(COLOR_BTNSHADOW);
            text += p == Sys(COLOR_BTNTEXT);
        }
    EXPECT_GT(light, 5);
    EXPECT_GT(dark, 5);
    EXPECT_EQ(text, 0);
    // The focused push button shows a dotted rectangle inside its edge.
    SetFocus(normal);
    Pump();
    EXPECT_NE(Pixel(normal, 4, 4), Sys(COLOR_BTNFACE));
}

TEST_F(ButtonTest, StateStyleAndImageMessages) {
    HWND b = Make("Button", "OK", BS_PUSHBUTTON, 10, 10, 75, 23);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(GetWindowLongA(b, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    Pump();
    EXPECT_EQ(Pixel(b, 0, 0), Sys(COLOR_WINDOWFRAME));
    SendMessageA(b, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    SendMessageA(b, BM_SETSTATE, FALSE, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);

    HDC dc = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 8, 8);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(SendMessageA(b, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendMessageA(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bm)), 0);
    EXPECT_EQ(SendMessageA(b, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bm));
    EXPECT_EQ(SendMessageA(b, BM_GETIMAGE, IMAGE_ICON, 0), 0);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(Count(BN_CLICKED), 1);
    DestroyWindow(b);
    DeleteObject(bm);
}
