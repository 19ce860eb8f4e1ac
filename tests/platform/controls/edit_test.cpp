#include "tests/platform/controls/controls_fixture.h"

using ctltest::ControlTest;

namespace {

class EditTest : public ControlTest {
protected:
    HWND MakeEdit(DWORD style, int width = 120) {
        HWND e = Make("Edit", "", style | WS_BORDER, 10, 10, width, 21, 1025);
        SetFocus(e);
        Pump();
        log = {};
        return e;
    }
    static std::pair<DWORD, DWORD> Sel(HWND e) {
        DWORD a = 0, b = 0;
        SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }
};

}  // namespace

TEST_F(EditTest, TypingEditingAndKeyboardSelection) {
    HWND e = MakeEdit(ES_AUTOHSCROLL);
    EXPECT_EQ(GetWindowLongA(e, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);  // sunk in, 3-D
    Type("Hello world");
    EXPECT_EQ(Text(e), "Hello world");
    EXPECT_EQ(Count(EN_CHANGE), 11);
    EXPECT_EQ(SendMessageA(e, WM_GETTEXTLENGTH, 0, 0), 11);
    Press(VK_HOME);
    WithKey(VK_SHIFT, VK_RIGHT);
    WithKey(VK_SHIFT, VK_RIGHT);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{0}, DWORD{2}));
    Press(VK_DELETE);
    EXPECT_EQ(Text(e), "llo world");
    Press(VK_END);
    Press(VK_BACK);
    Press(VK_LEFT);
    Press(VK_BACK);
    EXPECT_EQ(Text(e), "llo wol");
    WithKey(VK_CONTROL, VK_LEFT);  // a word at a time
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{4}, DWORD{4}));
    SendMessageA(e, EM_SETSEL, 0, -1);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{0}, DWORD{7}));
    SendMessageA(e, EM_SETSEL, -1, 0);  // -1 takes the selection away
    EXPECT_EQ(Sel(e).first, Sel(e).second);
    EXPECT_EQ(SendMessageA(e, EM_GETSEL, 0, 0), MAKELRESULT(7, 7));
    char small[4];
    EXPECT_EQ(SendMessageA(e, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_STREQ(small, "llo");
}

TEST_F(EditTest, DigitsOnlyFieldIgnoresOtherKeys) {
    HWND e = MakeEdit(ES_NUMBER | ES_AUTOHSCROLL);
    Type("1a2 B3");
    EXPECT_EQ(Text(e), "123");
    EXPECT_EQ(Count(EN_CHANGE), 3);  // the refused keys change nothing
    // A paste with anything but digits is refused whole, as a key would be.
    SetWindowTextA(e, "");
    HWND other = Make("Edit", "x7", ES_AUTOHSCROLL, 10, 50, 100, 21, 7);
    SendMessageA(other, EM_SETSEL, 0, -1);
    SendMessageA(other, WM_COPY, 0, 0);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), "");
    SendMessageA(other, EM_SETSEL, 1, 2);
    SendMessageA(other, WM_COPY, 0, 0);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), "7");
}

TEST_F(EditTest, LimitStopsTypingButNotTheProgram) {
    HWND e = MakeEdit(ES_NUMBER | ES_AUTOHSCROLL);
    SendMessageA(e, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 3);
    Type("12345");
    EXPECT_EQ(Text(e), "123");
    EXPECT_EQ(Count(EN_CHANGE), 3);
    EXPECT_EQ(Count(EN_MAXTEXT), 2);
    // Over a selection the limit counts what stays.
    SendMessageA(e, EM_SETSEL, 1, 3);
    Type("9");
    EXPECT_EQ(Text(e), "19");
    // The program may set a longer text (the data exchange then finds it too long).
    SetWindowTextA(e, "123456");
    EXPECT_EQ(Text(e), "123456");
    EXPECT_EQ(log.notices.back().code, static_cast<UINT>(EN_CHANGE));
    SendMessageA(e, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
}

TEST_F(EditTest, ClipboardAndUndoWithinTheProcess) {
    HWND e = MakeEdit(ES_AUTOHSCROLL);
    Type("abc");
    SendMessageA(e, EM_SETSEL, 0, 2);
    WithKey(VK_CONTROL, 'X');
    EXPECT_EQ(Text(e), "c");
    Press(VK_END);
    WithKey(VK_CONTROL, 'V');
    EXPECT_EQ(Text(e), "cab");
    WithKey(VK_CONTROL, 'Z');
    EXPECT_EQ(Text(e), "c");
    EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
    SendMessageA(e, EM_SETSEL, 0, -1);
    WithKey(VK_SHIFT, VK_DELETE);  // cut
    EXPECT_EQ(Text(e), "");
    WithKey(VK_SHIFT, VK_INSERT);  // paste
    EXPECT_EQ(Text(e), "c");
    // Read-only: selecting and copying work, changing does not.
    SendMessageA(e, EM_SETREADONLY, TRUE, 0);
    Type("zz");
    Press(VK_BACK);
    EXPECT_EQ(Text(e), "c");
    // A password never reaches the clipboard.
    HWND pw = Make("Edit", "secret", ES_PASSWORD | ES_AUTOHSCROLL, 10, 50, 100, 21, 8);
    SendMessageA(pw, EM_SETSEL, 0, -1);
    SendMessageA(pw, WM_COPY, 0, 0);
    SendMessageA(e, EM_SETREADONLY, FALSE, 0);
    SetWindowTextA(e, "");
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), "c");
    EXPECT_EQ(SendMessageA(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
}

TEST_F(EditTest, MouseSelectsAndTheCaretFollows) {
    HWND e = MakeEdit(ES_AUTOHSCROLL, 200);
    SetWindowTextA(e, "one two three");
    LRESULT p3 = SendMessageA(e, EM_POSFROMCHAR, 3, 0), p7 = SendMessageA(e, EM_POSFROMCHAR, 7, 0);
    int x3 = static_cast<short>(LOWORD(p3)), x7 = static_cast<short>(LOWORD(p7));
    ASSERT_LT(x3, x7);
    Mouse(e, WM_LBUTTONDOWN, x3, 8);
    Mouse(e, WM_MOUSEMOVE, x7, 8);
    Mouse(e, WM_LBUTTONUP, x7, 8);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{3}, DWORD{7}));
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, x7);
    // The selection shows in the highlight colour while the field has the focus.
    Pump();
    int lit = 0, litOutside = 0;
    for (int x = 0; x < 190; ++x)
        for (int y = 0; y < 15; ++y)
            (x >= x3 && x < x7 ? lit : litOutside) += Pixel(e, x, y) == Sys(COLOR_HIGHLIGHT);
    EXPECT_GT(lit, (x7 - x3) * 5);
    EXPECT_EQ(litOutside, 0);
    EXPECT_EQ(SendMessageA(e, EM_CHARFROMPOS, 0, MAKELPARAM(x7, 8)), 7);
}

TEST_F(EditTest, ScrollingKeepsTheCaretInsideAndNoScrollStopsAtTheEdge) {
    HWND scrolls = MakeEdit(ES_AUTOHSCROLL, 60);
    Type("abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(Text(scrolls).size(), 36u);
    RECT fr;
    SendMessageA(scrolls, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fr));
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_GE(caret.x, fr.left);
    EXPECT_LE(caret.x, fr.right);
    Press(VK_HOME);
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, fr.left);

    HWND fixed = MakeEdit(0, 60);
    Type("abcdefghijklmnopqrstuvwxyz0123456789");
    std::string t = Text(fixed);
    EXPECT_GT(t.size(), 3u);
    EXPECT_LT(t.size(), 36u);  // what does not fit is refused
    EXPECT_GT(Count(EN_MAXTEXT), 0);
}

TEST_F(EditTest, DisabledAndDialogCodes) {
    HWND e = MakeEdit(ES_AUTOHSCROLL);
    EXPECT_EQ(SendMessageA(e, WM_GETDLGCODE, 0, 0),
              DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    SetWindowTextA(e, "WWWW");
    EnableWindow(e, FALSE);
    Pump();
    // Grey face, grey text.
    EXPECT_EQ(Pixel(e, 1, 1), Sys(COLOR_BTNFACE));
    int inked = 0, black = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 15; ++y) {
            inked += Pixel(e, x, y) != Sys(COLOR_BTNFACE);
            black += Pixel(e, x, y) == Sys(COLOR_WINDOWTEXT);
        }
    EXPECT_GT(inked, 10);
    EXPECT_EQ(black, 0);
}
