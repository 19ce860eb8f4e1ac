// The program's compiled resources against the templates' tables, and the loader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"
#include "platform/kernel/kernel.h"
#include "platform/user/control_messages.h"
#include "platform/user/resources.h"
#include "res/resources.h"

namespace {

struct Control {
    int id;
    std::string cls;
    std::string text;
    int x, y, cx, cy;
    uint32_t style, exStyle;
};

struct Template {
    uint32_t style, exStyle;
    int cx, cy;
    std::string caption, face;
    int points;
    std::vector<Control> controls;
};

// An independent reader of the extended template layout.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    uint16_t Word() {
        EXPECT_LE(at_ + 2, n_);
        uint16_t v;
        std::memcpy(&v, p_ + at_, 2);
        at_ += 2;
        return v;
    }
    uint32_t Dword() {
        uint32_t lo = Word();
        return lo | static_cast<uint32_t>(Word()) << 16;
    }
    std::string Text() {
        std::string s;
        while (uint16_t c = Word()) s += static_cast<char>(c);
        return s;
    }
    std::string ClassOrText() {
        uint16_t first;
        std::memcpy(&first, p_ + at_, 2);
        if (first == 0xFFFF) {
            Word();
            switch (uint16_t atom = Word()) {
                case 0x80: return "Button";
                case 0x81: return "Edit";
                case 0x82: return "Static";
                default: return "#" + std::to_string(atom);
            }
        }
        return Text();
    }
    void Align() { at_ = (at_ + 3) & ~size_t{3}; }
    size_t at() const { return at_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

Template Load(int id) {
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCE(id), RT_DIALOG);
    EXPECT_TRUE(r) << id;
    Template t{};
    if (!r) return t;
    auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
    Reader rd(p, SizeofResource(nullptr, r));
    EXPECT_EQ(rd.Word(), 1);
    EXPECT_EQ(rd.Word(), 0xFFFF);
    rd.Dword();
    t.exStyle = rd.Dword();
    t.style = rd.Dword();
    int count = rd.Word();
    rd.Word(), rd.Word();
    t.cx = static_cast<int16_t>(rd.Word());
    t.cy = static_cast<int16_t>(rd.Word());
    EXPECT_EQ(rd.Word(), 0);  // menu
    EXPECT_EQ(rd.Word(), 0);  // class
    t.caption = rd.Text();
    t.points = rd.Word();
    EXPECT_EQ(rd.Word(), 0);  // weight
    rd.Word();                // italic, charset
    t.face = rd.Text();
    for (int i = 0; i < count; ++i) {
        rd.Align();
        Control c{};
        rd.Dword();
        c.exStyle = rd.Dword();
        c.style = rd.Dword();
        c.x = static_cast<int16_t>(rd.Word());
        c.y = static_cast<int16_t>(rd.Word());
        c.cx = static_cast<int16_t>(rd.Word());
        c.cy = static_cast<int16_t>(rd.Word());
        c.id = static_cast<int>(rd.Dword());
        c.cls = rd.ClassOrText();
        c.text = rd.ClassOrText();
        EXPECT_EQ(rd.Word(), 0);
        t.controls.push_back(c);
    }
    EXPECT_EQ(rd.at(), SizeofResource(nullptr, r));
    return t;
}

// The platform's values, written out here so that the test does not take them from
// the headers the compiler uses.
constexpr uint32_t kSetFont = 0x40, kUdsSetBuddyInt = 0x02, kUdsAlignRight = 0x04,
                   kUdsAutoBuddy = 0x10, kUdsArrowKeys = 0x20, kUdsHorz = 0x40, kTbsBoth = 0x08,
                   kTbsNoTicks = 0x10, kLvsReport = 0x01, kLvsSingleSel = 0x04,
                   kLvsEditLabels = 0x200, kLvsNoSortHeader = 0x8000, kDtsUpDown = 0x01,
                   kDtsTimeFormat = 0x09, kDtsRightAlign = 0x20;
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kFrame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | kSetFont;

class Resources : public ::testing::Test {
protected:
    void SetUp() override { pelmo::res::RegisterResources(); }
};

}  // namespace

TEST_F(Resources, TemplatesAreTheTables) {
    const struct {
        int id;
        uint32_t style, exStyle;
        int cx, cy;
        const char* caption;
        std::vector<Control> controls;
    } expected[] = {
        {102,
         DS_MODALFRAME | WS_POPUP | WS_CLIPCHILDREN | kSetFont,
         WS_EX_APPWINDOW,
         118,
         160,
         "",
         {
             {1004, "msctls_updown32", "Spin1", 4, 4, 24, 8, kChild | kUdsHorz | kUdsArrowKeys, 0},
             {1005, "msctls_updown32", "Spin2", 4, 15, 24, 8, kChild | kUdsHorz | kUdsArrowKeys, 0},
             {1007, "msctls_updown32", "Spin2", 4, 25, 24, 8, kChild | kUdsHorz | kUdsArrowKeys, 0},
             {1009, "Button", "New", 64, 4, 44, 12, kChild | BS_OWNERDRAW | WS_TABSTOP, 0},
             {1010, "Button", "Eject", 64, 18, 44, 12, kChild | BS_OWNERDRAW | WS_TABSTOP, 0},
             {1008, "Button", "Record", 64, 32, 44, 12, kChild | BS_OWNERDRAW | WS_TABSTOP, 0},
             {1020, "Button", "Close", 64, 60, 44, 12, kChild | BS_OWNERDRAW | WS_TABSTOP, 0},
             {1011, "Static", "H Adjust", 32, 4, 32, 8, kChild | SS_LEFT | WS_GROUP, 0},
             {1012, "Static", "V Adjust", 32, 15, 32, 8, kChild | SS_LEFT | WS_GROUP, 0},
             {1013, "Static", "V Step", 32, 25, 22, 8, kChild | SS_LEFT | WS_GROUP, 0},
             {1021, "msctls_trackbar32", "Slider1", 64, 78, 44, 40,
              kChild | WS_BORDER | WS_TABSTOP | kTbsNoTicks | kTbsBoth, WS_EX_TRANSPARENT},
             {1022, "Button", "PowerOff", 64, 127, 48, 10,
              kChild | BS_AUTOCHECKBOX | BS_FLAT | WS_TABSTOP, 0},
             {1023, "Button", "Timer", 64, 140, 48, 10,
              kChild | BS_AUTOCHECKBOX | BS_FLAT | WS_TABSTOP, 0},
             {1014, "Button", "Channels", 64, 46, 44, 12, kChild | BS_OWNERDRAW | WS_TABSTOP, 0},
         }},
        {131,
         kFrame | WS_SYSMENU,
         0,
         154,
         48,
         "Recording Timer",
         {
             {1, "Button", "OK", 108, 4, 44, 12, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
             {2, "Button", "Cancel", 108, 18, 44, 12, kChild | WS_TABSTOP, 0},
             {1024, "SysDateTimePick32", "", 32, 10, 64, 12,
              kChild | kDtsTimeFormat | kDtsUpDown | kDtsRightAlign | WS_TABSTOP, 0},
             {-1, "Static", "Time", 12, 12, 20, 8, kChild | SS_LEFT | WS_GROUP, 0},
             {-1, "Static", "Duration", 12, 28, 32, 8, kChild | SS_LEFT | WS_GROUP, 0},
             {1025, "Edit", "", 44, 26, 52, 12,
              kChild | ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
             {1004, "msctls_updown32", "", 96, 26, 13, 12,
              kChild | kUdsSetBuddyInt | kUdsArrowKeys | kUdsAlignRight | kUdsAutoBuddy, 0},
             {-1, "Button", "", 4, 0, 100, 44, kChild | BS_GROUPBOX, 0},
         }},
        {133,
         kFrame | WS_SYSMENU,
         WS_EX_TOOLWINDOW,
         238,
         134,
         "Channels",
         {
             {5, "Button", "Remove", 192, 4, 44, 12, kChild | BS_OWNERDRAW | WS_DISABLED, 0},
             {4, "Button", "Scan", 192, 18, 44, 12, kChild | BS_OWNERDRAW, 0},
             {3, "Button", "Manual", 192, 32, 44, 12, kChild | BS_OWNERDRAW, 0},
             {1, "Button", "OK", 192, 104, 44, 12, kChild | BS_OWNERDRAW, 0},
             {2, "Button", "Cancel", 192, 118, 44, 12, kChild | BS_OWNERDRAW, 0},
             {1029, "SysListView32", "", 4, 4, 184, 126,
              kChild | kLvsReport | kLvsSingleSel | kLvsEditLabels | kLvsNoSortHeader | WS_TABSTOP,
              0},
         }},
        {134,
         kFrame | WS_SYSMENU,
         WS_EX_TOOLWINDOW,
         142,
         36,
         "Manual",
         {
             {1030, "Edit", "", 52, 10, 32, 12,
              kChild | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, 0},
             {1, "Button", "OK", 96, 4, 44, 12, kChild | BS_OWNERDRAW, 0},
             {2, "Button", "Cancel", 96, 18, 44, 12, kChild | BS_OWNERDRAW, 0},
             {-1, "Static", "Frequency", 12, 13, 35, 8, kChild | SS_LEFT, 0},
             {-1, "Button", "", 4, 0, 88, 30, kChild | BS_GROUPBOX, 0},
         }},
        {135,
         kFrame,
         WS_EX_TOOLWINDOW,
         294,
         62,
         "Scan",
         {
             {2, "Button", "Cancel", 248, 20, 44, 14, kChild | BS_OWNERDRAW, 0},
             {1031, "Static", "", 4, 4, 240, 54, kChild | SS_BLACKFRAME, 0},
             {1, "Button", "Start", 248, 4, 44, 14, kChild | BS_OWNERDRAW, 0},
         }},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        Template t = Load(e.id);
        EXPECT_EQ(t.style, e.style);
        EXPECT_EQ(t.exStyle, e.exStyle);
        EXPECT_EQ(t.cx, e.cx);
        EXPECT_EQ(t.cy, e.cy);
        EXPECT_EQ(t.caption, e.caption);
        EXPECT_EQ(t.face, "Small Fonts");
        EXPECT_EQ(t.points, 7);
        ASSERT_EQ(t.controls.size(), e.controls.size());
        for (size_t i = 0; i < e.controls.size(); ++i) {
            const Control &a = t.controls[i], &b = e.controls[i];
            SCOPED_TRACE(b.text + " " + std::to_string(b.id));
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.cls, b.cls);
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ((std::vector<int>{a.x, a.y, a.cx, a.cy}),
                      (std::vector<int>{b.x, b.y, b.cx, b.cy}));
            EXPECT_EQ(a.style, b.style);
            EXPECT_EQ(a.exStyle, b.exStyle);
        }
    }
}

TEST_F(Resources, FindByNumberOrStringAndErrors) {
    EXPECT_EQ(FindResourceA(nullptr, "#131", RT_DIALOG),
              FindResourceA(nullptr, MAKEINTRESOURCE(131), RT_DIALOG));
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(131), "#5"),
              FindResourceA(nullptr, "#131", RT_DIALOG));
    pelmo::res::RegisterResources();  // a second registration adds nothing
    SetLastError(0);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(999), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(131), RT_MENU), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, "#x", RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, "#70000", RT_DIALOG), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
}

TEST_F(Resources, IconAtTheSystemSizes) {
    HICON big = LoadIconA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
    ASSERT_TRUE(big);
    EXPECT_EQ(big, LoadIconA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME)));  // shared
    SIZE s;
    ASSERT_TRUE(PelmoGetIconSize(big, &s));
    EXPECT_EQ(s.cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(s.cy, GetSystemMetrics(SM_CYICON));
    for (int size : {16, 64}) {
        HICON i = static_cast<HICON>(
            LoadImageA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME), IMAGE_ICON, size, size, 0));
        ASSERT_TRUE(i) << size;
        ASSERT_TRUE(PelmoGetIconSize(i, &s));
        EXPECT_EQ(s.cx, size);
        EXPECT_TRUE(DestroyIcon(i));
    }
    HICON own = static_cast<HICON>(
        LoadImageA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME), IMAGE_ICON, 0, 0, 0));
    ASSERT_TRUE(own);
    ASSERT_TRUE(PelmoGetIconSize(own, &s));
    EXPECT_EQ(s.cx, 64);  // the resource's one image
    DestroyIcon(own);

    // Drawn on white: the corner beside the aerial shows the background, the cabinet is
    // there at every size.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 32, 32);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, big, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_NE(GetPixel(dc, 16, 26), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);

    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(999)), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME), 7, 0, 0, 0), nullptr);
}

TEST_F(Resources, MonitorBitmap) {
    HBITMAP b = LoadBitmapA(nullptr, MAKEINTRESOURCE(IDB_MONITOR));
    ASSERT_TRUE(b);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(b, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 60);
    EXPECT_EQ(info.bmHeight, 60);
    // The group's directory says 256 colours; the resource itself is an 8-bit DIB.
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCE(IDB_MONITOR), RT_BITMAP);
    auto* h = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(nullptr, r)));
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biClrUsed, 256u);
    DeleteObject(b);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME)), nullptr);
}
