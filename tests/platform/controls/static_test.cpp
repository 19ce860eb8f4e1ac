#include <cstring>

#include "tests/platform/controls/controls_fixture.h"
#include "res/compiler/rc_compiler.h"
#include "platform/user/resources.h"
#include "res/resources.h"

using ctltest::ControlTest;

namespace {

class StaticTest : public ControlTest {
protected:
    // Rows of the control that hold any pixel other than the background.
    std::vector<int> InkedRows(HWND c, int w, int h) {
        std::vector<int> rows;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Pixel(c, x, y) != Sys(COLOR_BTNFACE)) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
};

}  // namespace

TEST_F(StaticTest, LeftTextWrapsAtWords) {
    HWND one = Make("Static", "Frequency", SS_LEFT, 10, 10, 100, 40);
    HWND wrapped = Make("Static", "Frequency of the channel", SS_LEFT, 120, 10, 60, 40);
    HWND nowrap = Make("Static", "Frequency of the channel", SS_LEFTNOWORDWRAP, 200, 10, 60, 40);
    auto rows1 = InkedRows(one, 100, 40), rows2 = InkedRows(wrapped, 60, 40),
         rows3 = InkedRows(nowrap, 60, 40);
    ASSERT_FALSE(rows1.empty());
    ASSERT_FALSE(rows2.empty());
    EXPECT_LT(rows1.back(), 14);  // one line
    EXPECT_GT(rows2.back(), 14);  // a second line
    EXPECT_LT(rows3.back(), 14);  // cut, not wrapped
    EXPECT_EQ(SendMessageA(one, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    SetWindowTextA(one, "");
    Pump();
    EXPECT_TRUE(InkedRows(one, 100, 40).empty());
}

TEST_F(StaticTest, DisabledTextIsEmbossed) {
    HWND s = Make("Static", "V Adjust", SS_LEFT | WS_DISABLED, 10, 10, 80, 16);
    int light = 0, shadow = 0, black = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x) {
            light += Pixel(s, x, y) == Sys(COLOR_BTNHIGHLIGHT);
            shadow += Pixel(s, x, y) == Sys(COLOR_BTNSHADOW);
            black += Pixel(s, x, y) == Sys(COLOR_WINDOWTEXT);
        }
    EXPECT_GT(light, 5);
    EXPECT_GT(shadow, 5);
    EXPECT_EQ(black, 0);
}

TEST_F(StaticTest, BlackFrameDrawsOnlyItsLine) {
    HWND f = Make("Static", "", SS_BLACKFRAME, 10, 10, 100, 50, 1031);
    EXPECT_EQ(Pixel(f, 0, 0), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(Pixel(f, 99, 49), Sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(Pixel(f, 50, 25), Sys(COLOR_BTNFACE));  // the parent's background shows
}

TEST_F(StaticTest, IconFromTheTemplatesOrdinal) {
    pelmo::res::RegisterResources();
    std::string ordinal = "\xFF\x80";
    ordinal.push_back('\0');
    for (const char* name : {"#128", ordinal.c_str()}) {
        HWND s = Make("Static", name, SS_ICON, 10, 10, 5, 5);
        HICON icon = reinterpret_cast<HICON>(SendMessageA(s, STM_GETICON, 0, 0));
        EXPECT_EQ(icon, LoadIconA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME)));
        RECT r;
        GetClientRect(s, &r);
        EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));  // sized to its icon
        EXPECT_EQ(Text(s), "");
        EXPECT_NE(Pixel(s, 16, 26), Sys(COLOR_BTNFACE));
        EXPECT_EQ(SendMessageA(s, STM_SETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
        DestroyWindow(s);
    }
}

// The whole road of an icon control: the script's ICON statement, the compiler's
// ordinal title, the dialog manager's window name, the static's LoadIcon.
TEST_F(StaticTest, IconControlOfACompiledTemplate) {
    pelmo::res::RegisterResources();
    std::vector<pelmo::rc::Resource> out;
    std::string error;
    ASSERT_TRUE(pelmo::rc::Compile(
        "1 DIALOGEX 0, 0, 100, 60\nSTYLE WS_POPUP | WS_VISIBLE\nFONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n    ICON 128, 7, 10, 10, 0, 0\nEND\n",
        "t.rc", [](const std::string&, std::string*) { return false; }, &out, &error))
        << error;
    std::vector<DWORD> aligned((out[0].data.size() + 3) / 4);
    std::memcpy(aligned.data(), out[0].data.data(), out[0].data.size());
    HWND dlg = CreateDialogIndirectParamA(
        nullptr, reinterpret_cast<const DLGTEMPLATE*>(aligned.data()), nullptr, nullptr, 0);
    ASSERT_TRUE(dlg);
    HWND icon = GetDlgItem(dlg, 7);
    ASSERT_TRUE(icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)),
              LoadIconA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME)));
    RECT r;
    GetClientRect(icon, &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));
    DestroyWindow(dlg);
}
