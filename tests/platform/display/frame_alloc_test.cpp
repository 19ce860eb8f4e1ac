// The capture thread's per-frame drawing (GetDC, SetDIBitsToDevice, the on-screen
// display's text and shapes, ReleaseDC) makes no heap allocation once warm, and the
// reuse behind that changes nothing a program can see: a DC comes back in its
// default state, its clip follows the windows, a released handle stays dead.
// A program of its own: it replaces the global allocator to count.
#include <gtest/gtest.h>

#include <thread>

#include "platform/display/display.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/frame_sequence.h"

namespace {

class FrameTest : public ::testing::Test {
protected:
    pelmo::display::ScopedHeadlessDisplay screen{640, 480};
    frametest::Panel panel;

    COLORREF At(int x, int y) { return pelmo::gdi::FromPixel(screen.desktop().PixelAt(x, y)); }
    // Fills the panel's client area through a fresh GetDC.
    void FillClient(COLORREF c) {
        HDC dc = GetDC(panel.window);
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, 1000, 1000};
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(panel.window, dc);
    }
    POINT ClientToScreenPt(HWND w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        return p;
    }
};

TEST_F(FrameTest, FramesFromTheCaptureThreadAllocateNothingOnceWarm) {
    long allocs = -1;
    std::thread capture([&] {
        for (int i = 0; i < 10; ++i) panel.Draw(i);  // fonts, glyphs, DC and clip storage
        alloc_counter::Scope count;
        for (int i = 0; i < 200; ++i) panel.Draw(10 + i);
        allocs = count.Count();
    });
    capture.join();
    EXPECT_EQ(allocs, 0) << (alloc_counter::CountsMalloc() ? "operator new and malloc"
                                                           : "operator new")
                         << " counted";
    // The frames did reach the window: the grey picture, the box, the text's colour.
    POINT pic = ClientToScreenPt(panel.window, 100, 150);
    EXPECT_EQ(At(pic.x, pic.y), RGB(128, 128, 128));
    POINT box = ClientToScreenPt(panel.window, 310, 270);
    EXPECT_EQ(At(box.x, box.y), RGB(0, 0, 160));
    bool yellow = false;
    for (int y = 10; y < 30 && !yellow; ++y)
        for (int x = 10; x < 60 && !yellow; ++x) {
            POINT p = ClientToScreenPt(panel.window, x, y);
            yellow = At(p.x, p.y) == RGB(255, 255, 0);
        }
    EXPECT_TRUE(yellow);
}

TEST_F(FrameTest, AReusedDCStartsInTheDefaultState) {
    HDC first = GetDC(panel.window);
    const HGDIOBJ pen = GetCurrentObject(first, OBJ_PEN),
                  brush = GetCurrentObject(first, OBJ_BRUSH),
                  font = GetCurrentObject(first, OBJ_FONT);
    RECT clip0;
    GetClipBox(first, &clip0);
    // Everything a frame may change.
    SelectObject(first, panel.pen);
    SelectObject(first, panel.brush);
    SelectObject(first, panel.font);
    SetTextColor(first, RGB(1, 2, 3));
    SetBkColor(first, RGB(4, 5, 6));
    SetBkMode(first, TRANSPARENT);
    SetTextAlign(first, TA_BASELINE | TA_CENTER);
    SetViewportOrgEx(first, 7, 8, nullptr);
    SetWindowOrgEx(first, 1, 1, nullptr);
    MoveToEx(first, 9, 9, nullptr);
    SetROP2(first, R2_XORPEN);
    HRGN small = CreateRectRgn(0, 0, 3, 3);
    SelectClipRgn(first, small);
    DeleteObject(small);
    SaveDC(first);
    ASSERT_EQ(ReleaseDC(panel.window, first), 1);

    HDC again = GetDC(panel.window);
    EXPECT_EQ(GetCurrentObject(again, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(again, OBJ_BRUSH), brush);
    EXPECT_EQ(GetCurrentObject(again, OBJ_FONT), font);
    EXPECT_EQ(pen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(brush, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(font, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetTextColor(again), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(again), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(again), OPAQUE);
    EXPECT_EQ(GetTextAlign(again), static_cast<UINT>(TA_LEFT | TA_TOP));
    EXPECT_EQ(GetROP2(again), R2_COPYPEN);
    POINT org{-1, -1}, pos{-1, -1};
    GetViewportOrgEx(again, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(org.y, 0);
    GetWindowOrgEx(again, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(org.y, 0);
    GetCurrentPositionEx(again, &pos);
    EXPECT_EQ(pos.x, 0);
    EXPECT_EQ(pos.y, 0);
    RECT clip;
    GetClipBox(again, &clip);
    EXPECT_TRUE(EqualRect(&clip, &clip0));
    EXPECT_FALSE(RestoreDC(again, -1));  // nothing saved
    EXPECT_EQ(WindowFromDC(again), panel.window);
    ReleaseDC(panel.window, again);
}

TEST_F(FrameTest, AReleasedHandleStaysDeadUntilHandedOutAgain) {
    HDC dc = GetDC(panel.window);
    ASSERT_EQ(ReleaseDC(panel.window, dc), 1);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    EXPECT_EQ(WindowFromDC(dc), nullptr);
    EXPECT_EQ(ReleaseDC(panel.window, dc), 0);
    EXPECT_FALSE(DeleteDC(dc));
}

TEST_F(FrameTest, TheClipFollowsTheWindowsBetweenFrames) {
    // The panel clips its children: the button's area is left alone...
    RECT br;
    GetWindowRect(panel.button, &br);
    FillClient(RGB(255, 0, 0));
    POINT c = ClientToScreenPt(panel.window, 100, 100);
    EXPECT_EQ(At(c.x, c.y), RGB(255, 0, 0));
    EXPECT_NE(At(br.left + 2, br.top + 2), RGB(255, 0, 0));
    // ...until it hides,
    ShowWindow(panel.button, SW_HIDE);
    FillClient(RGB(0, 255, 0));
    EXPECT_EQ(At(br.left + 2, br.top + 2), RGB(0, 255, 0));
    // shows again somewhere else,
    ShowWindow(panel.button, SW_SHOWNA);
    SetWindowPos(panel.button, nullptr, 100, 100, 50, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    FillClient(RGB(0, 0, 255));
    EXPECT_EQ(At(br.left + 2, br.top + 2), RGB(0, 0, 255));
    EXPECT_NE(At(c.x + 2, c.y + 2), RGB(0, 0, 255));
    // or the window is locked.
    ASSERT_TRUE(LockWindowUpdate(panel.window));
    HDC dc = GetDC(panel.window);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
    ReleaseDC(panel.window, dc);
    LockWindowUpdate(nullptr);
    dc = GetDC(panel.window);
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    ReleaseDC(panel.window, dc);
}

}  // namespace
