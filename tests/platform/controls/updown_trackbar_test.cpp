// Up-down and trackbar under injected mouse and keyboard input: the UDN_DELTAPOS
// deltas (click, hold, acceleration, a refusing parent), the buddy rules, the
// trackbar's TB_* codes for keys, page clicks and drags, and a subclass that replaces
// the trackbar's painting and input while using its range and steps.
#include "platform/kernel/time_source.h"
#include "tests/platform/controls/common_test_support.h"

using namespace cctest;

namespace {

class UpDownTest : public ControlTest {};

TEST_F(UpDownTest, DefaultRangeAndArrowDeltasWhateverTheRange) {
    struct Case {
        DWORD style;
        int upX, upY, downX, downY;  // points on the +1 and -1 arrows
        UINT scrollMsg;
    };
    const Case cases[] = {
        {0, 8, 3, 8, 17, WM_VSCROLL},
        {UDS_HORZ, 30, 5, 5, 5, WM_HSCROLL},
    };
    for (const Case& c : cases) {
        host.events.clear();
        HWND ud = Make(UPDOWN_CLASSA, c.style, 10, 10, c.style & UDS_HORZ ? 40 : 16, 20, 1004);
        LRESULT range = SendMessageA(ud, UDM_GETRANGE, 0, 0);
        EXPECT_EQ(LOWORD(range), 0);    // upper
        EXPECT_EQ(HIWORD(range), 100);  // lower
        EXPECT_EQ(SendMessageA(ud, UDM_GETPOS, 0, 0), 0);

        Click(ud, c.downX, c.downY);  // toward the lower end, 100: the position grows
        Click(ud, c.downX, c.downY);
        Click(ud, c.upX, c.upY);
        auto d = host.Of(WM_NOTIFY, UDN_DELTAPOS);
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d[0].b, -1);
        EXPECT_EQ(d[0].a, 0);
        EXPECT_EQ(d[1].a, 1);
        EXPECT_EQ(d[2].b, +1);
        EXPECT_EQ(d[2].a, 2);
        EXPECT_EQ(d[0].id, 1004);
        EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 1);
        // The scroll message follows each accepted step, and the release ends it.
        auto s = host.Of(c.scrollMsg, SB_THUMBPOSITION);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[2].a, 1);
        EXPECT_EQ(host.Of(c.scrollMsg, SB_ENDSCROLL).size(), 3u);
        // At the upper end the parent is still asked: a program that only reads the
        // delta (the panel's adjustments) works in both directions for ever.
        SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(0, 0));
        host.events.clear();
        Click(ud, c.upX, c.upY);
        ASSERT_EQ(host.Of(WM_NOTIFY, UDN_DELTAPOS).size(), 1u);
        EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);
        DestroyWindow(ud);
    }
}

TEST_F(UpDownTest, ParentRefusesAStep) {
    HWND ud = Make(UPDOWN_CLASSA, 0, 10, 10, 16, 20, 7);
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(10, 0));
    host.onNotify = [](NMHDR* h) -> LRESULT { return h->code == UDN_DELTAPOS ? 1 : 0; };
    Click(ud, 8, 3);
    EXPECT_EQ(host.Of(WM_NOTIFY, UDN_DELTAPOS).size(), 1u);
    EXPECT_TRUE(host.Of(WM_VSCROLL, SB_THUMBPOSITION).empty());
    EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);
    host.onNotify = nullptr;
    Click(ud, 8, 3);
    EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 1);
}

TEST_F(UpDownTest, HoldRepeatsAndAccelerates) {
    PelmoSimulatedTime clock;
    PelmoScopedTimeSource use(&clock);
    HWND ud = Make(UPDOWN_CLASSA, 0, 10, 10, 16, 20, 9);
    SendMessageA(ud, UDM_SETRANGE32, 0, 1000);
    Down(ud, 8, 3);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(100);
        SendMessageA(ud, WM_TIMER, 1, 0);  // the control's repeat timer
    }
    clock.Advance(2000);  // held two seconds: the second step of the acceleration table
    SendMessageA(ud, WM_TIMER, 1, 0);
    // Leaving the arrow pauses the repeat without ending the press.
    Move(ud, 8, 40);
    SendMessageA(ud, WM_TIMER, 1, 0);
    Up(ud, 8, 40);
    SendMessageA(ud, WM_TIMER, 1, 0);  // a late tick after the release does nothing
    auto d = host.Of(WM_NOTIFY, UDN_DELTAPOS);
    ASSERT_EQ(d.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i].b, 1) << i;
    EXPECT_EQ(d[4].b, 5);
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 9);
    EXPECT_EQ(host.Of(WM_VSCROLL, SB_ENDSCROLL).size(), 1u);
}

TEST_F(UpDownTest, AutoBuddyTakesThePreviousControlItsTextAndArrowKeys) {
    HWND edit = Make("Edit", WS_BORDER, 40, 40, 80, 20, 1025);
    RECT before;
    GetWindowRect(edit, &before);
    HWND ud = Make(UPDOWN_CLASSA, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                   120, 40, 16, 20, 1004);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(ud, UDM_GETBUDDY, 0, 0)), edit);
    // Right-aligned: the arrows take the right end of the buddy's place, over its border.
    RECT e, u;
    GetWindowRect(edit, &e);
    GetWindowRect(ud, &u);
    EXPECT_EQ(u.right, before.right);
    EXPECT_EQ(u.right - u.left, 16);
    int overlap = e.right - u.left;
    EXPECT_TRUE(overlap == 1 || overlap == 2) << overlap;  // border or client edge
    EXPECT_EQ(u.top, e.top);
    EXPECT_EQ(u.bottom, e.bottom);
    char text[32];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "0");
    Make(UPDOWN_CLASSA, UDS_HORZ, 160, 40, 36, 14, 1005);
    Make(TRACKBAR_CLASSA, TBS_AUTOTICKS, 40, 80, 160, 30, 3);
    Make(TRACKBAR_CLASSA, TBS_NOTICKS | TBS_BOTH, 40, 120, 160, 24, 4);
    Shot("updown-trackbar");

    SetWindowTextA(edit, "1,250");
    SendMessageA(ud, UDM_SETRANGE32, 0, 5000);
    Click(ud, 8, 15);  // down arrow: -1
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "1,249");
    auto d = host.Of(WM_NOTIFY, UDN_DELTAPOS);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].a, 1250);

    SetFocus(edit);
    Key(VK_UP);
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "1,250");
    d = host.Of(WM_NOTIFY, UDN_DELTAPOS);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].b, 1);
    // A buddy text that is no number reports an error in the high word.
    SetWindowTextA(edit, "abc");
    EXPECT_NE(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);
    // The buddy outlives the control with its own procedure back.
    DestroyWindow(ud);
    Key(VK_UP);
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abc");
}

class TrackbarTest : public ControlTest {};

TEST_F(TrackbarTest, KeysSendTheirCodesAndEndTrackOnRelease) {
    HWND tb = Make(TRACKBAR_CLASSA, TBS_NOTICKS | TBS_BOTH, 10, 10, 200, 30, 1021);
    SendMessageA(tb, TBM_SETRANGE, FALSE, MAKELONG(0, 10));
    SendMessageA(tb, TBM_SETPAGESIZE, 0, 3);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPAGESIZE, 0, 0), 3);
    EXPECT_EQ(SendMessageA(tb, TBM_GETLINESIZE, 0, 0), 1);
    SetFocus(tb);
    struct Step {
        UINT vk;
        UINT code;
        int pos;
    };
    const Step steps[] = {{VK_RIGHT, TB_LINEDOWN, 1}, {VK_NEXT, TB_PAGEDOWN, 4},
                          {VK_DOWN, TB_LINEDOWN, 5},  {VK_PRIOR, TB_PAGEUP, 2},
                          {VK_END, TB_BOTTOM, 10},    {VK_RIGHT, TB_LINEDOWN, 10},
                          {VK_HOME, TB_TOP, 0},       {VK_LEFT, TB_LINEUP, 0}};
    for (const Step& s : steps) {
        host.events.clear();
        Key(s.vk);
        EXPECT_EQ(host.ScrollCodes(), (std::vector<UINT>{s.code, TB_ENDTRACK})) << s.vk;
        EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), s.pos) << s.vk;
    }
}

TEST_F(TrackbarTest, PageClicksAndThumbDrag) {
    HWND tb = Make(TRACKBAR_CLASSA, 0, 10, 10, 220, 34, 5);
    SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
    SendMessageA(tb, TBM_SETPOS, TRUE, 50);
    RECT thumb;
    SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    int cy = (thumb.top + thumb.bottom) / 2;
    Click(tb, 200, cy);  // right of the thumb: a page down
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 70);
    EXPECT_EQ(host.ScrollCodes(), (std::vector<UINT>{TB_PAGEDOWN, TB_ENDTRACK}));
    host.events.clear();
    Click(tb, 12, cy);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(host.ScrollCodes(), (std::vector<UINT>{TB_PAGEUP, TB_ENDTRACK}));

    host.events.clear();
    SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    int cx = (thumb.left + thumb.right) / 2;
    Down(tb, cx, cy);
    Move(tb, cx + 30, cy);
    Move(tb, 400, cy);  // beyond the end: the maximum
    Up(tb, 400, cy);
    auto codes = host.ScrollCodes();
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0], static_cast<UINT>(TB_THUMBTRACK));
    EXPECT_EQ(codes[1], static_cast<UINT>(TB_THUMBTRACK));
    EXPECT_EQ(codes[2], static_cast<UINT>(TB_THUMBPOSITION));
    EXPECT_EQ(codes[3], static_cast<UINT>(TB_ENDTRACK));
    EXPECT_EQ(host.events[1].a, 100);  // the track code carries the position
    EXPECT_GT(host.events[0].a, 50);
    EXPECT_LT(host.events[0].a, 100);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 100);
}

TEST_F(TrackbarTest, RangeMessagesClampThePosition) {
    HWND tb = Make(TRACKBAR_CLASSA, TBS_AUTOTICKS, 10, 10, 200, 30, 5);
    EXPECT_EQ(SendMessageA(tb, TBM_GETRANGEMAX, 0, 0), 100);
    SendMessageA(tb, TBM_SETPOS, FALSE, 80);
    SendMessageA(tb, TBM_SETRANGEMAX, TRUE, 40);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 40);
    SendMessageA(tb, TBM_SETRANGEMIN, FALSE, 45);
    EXPECT_EQ(SendMessageA(tb, TBM_GETRANGEMIN, 0, 0), 45);
    SendMessageA(tb, TBM_SETRANGE, FALSE, MAKELONG(0, 359));
    SendMessageA(tb, TBM_SETPOS, FALSE, -5);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 0);
    SendMessageA(tb, TBM_SETTICFREQ, 90, 0);
    EXPECT_EQ(SendMessageA(tb, TBM_GETNUMTICS, 0, 0), 5);  // 0, 90, 180, 270, 359
}

// A round knob in the manner of the panel's: its own painting, mouse and keys; the
// base keeps range, position and steps and still answers everything else.
struct Knob {
    WNDPROC base = nullptr;
    int clicks = 0, keys = 0, paints = 0;
};
Knob* g_knob = nullptr;

LRESULT CALLBACK KnobProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            ++g_knob->paints;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT c;
            GetClientRect(hwnd, &c);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dc, &c, red);
            DeleteObject(red);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return TRUE;
        case WM_NCPAINT: return 0;
        case WM_LBUTTONDOWN: {
            ++g_knob->clicks;
            int pos = static_cast<int>(CallWindowProcA(g_knob->base, hwnd, TBM_GETPOS, 0, 0));
            CallWindowProcA(g_knob->base, hwnd, TBM_SETPOS, TRUE, pos + 7);
            PostMessageA(GetParent(hwnd), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos + 7),
                         reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        case WM_KEYDOWN:
            if (wp == VK_HOME || wp == VK_END) return 0;  // swallowed
            ++g_knob->keys;
            return 0;
    }
    return CallWindowProcA(g_knob->base, hwnd, msg, wp, lp);
}

TEST_F(TrackbarTest, SubclassReplacesPaintingAndInput) {
    Knob knob;
    g_knob = &knob;
    HWND tb = Make(TRACKBAR_CLASSA, TBS_NOTICKS | TBS_BOTH | WS_BORDER | WS_TABSTOP, 40, 40, 66, 65,
                   1021, "Slider1", WS_EX_TRANSPARENT);
    knob.base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tb, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KnobProc)));
    // What the knob's attachment does to its base.
    SendMessageA(tb, TBM_SETRANGE, FALSE, MAKELONG(0, 359));
    EXPECT_EQ(SendMessageA(tb, TBM_SETLINESIZE, 0, 1), 1);
    EXPECT_EQ(SendMessageA(tb, TBM_SETPAGESIZE, 0, 10), 20);
    SetWindowRgn(tb, nullptr, FALSE);
    SendMessageA(tb, TBM_SETPOS, FALSE, 0);
    SendMessageA(tb, TBM_SETPOS, TRUE, 90);
    Pump();
    EXPECT_GT(knob.paints, 0);
    EXPECT_EQ(Pixel(tb, 30, 30), 0xFF0000u);
    EXPECT_EQ(SendMessageA(tb, TBM_GETRANGEMAX, 0, 0), 359);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPAGESIZE, 0, 0), 10);

    host.events.clear();
    Click(tb, 30, 30);
    EXPECT_EQ(knob.clicks, 1);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 97);
    // Only the knob's own posted notification: the base saw no press.
    EXPECT_EQ(host.ScrollCodes(), (std::vector<UINT>{TB_THUMBTRACK}));
    host.events.clear();
    SetFocus(tb);
    Key(VK_HOME);
    Key(VK_RIGHT);
    EXPECT_EQ(knob.keys, 1);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 97);
    // Key releases still reach the base, which ends the track as it always does.
    EXPECT_EQ(host.ScrollCodes(), (std::vector<UINT>{TB_ENDTRACK, TB_ENDTRACK}));
    DestroyWindow(tb);
    g_knob = nullptr;
}

}  // namespace
