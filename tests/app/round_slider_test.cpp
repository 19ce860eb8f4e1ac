// PelmoRoundSliderCtrl over the real trackbar on the headless screen, driven by injected
// mouse and keys: the angle a click sets, wrap-around, the notices the parent gets, and
// the knob, rings and text it paints.
#include "app/round_slider.h"

#include <numbers>

#include "app/shaded_circle.h"
#include "tests/app/ui_fixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

class RoundSliderTest : public apptest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // 61 x 61: d 61, centre (30, 30); the default knob radius 7 gives a radius of 22.
        hwnd = Make(TRACKBAR_CLASS, "", WS_TABSTOP, 20, 20, 61, 61, 1021);
        ASSERT_TRUE(slider.SubclassWindow(hwnd));
        Pump();
    }
    void TearDown() override {
        slider.DestroyWindow();
        UiTest::TearDown();
    }
    // The control panel's set-up.
    void AsThePanel() {
        slider.SetFormat("%ld");
        slider.SetKnobInside(TRUE);
        slider.SetInverseDirection(FALSE);
        slider.SetFontName("Terminal");
        slider.SetFontHeight(12);
        slider.SetKnobRadius(4);
        slider.RecalcLayout();
        slider.Invalidate();  // the layout itself redraws nothing
        Pump();
    }
    void Click(int x, int y) {
        Mouse(hwnd, WM_LBUTTONDOWN, x, y);
        Mouse(hwnd, WM_LBUTTONUP, x, y);
    }
    void Press(UINT vk) {
        Key(vk, true);
        Key(vk, false);
    }
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const apptest::Scroll& s : parent.scrolls) codes.push_back(s.code);
        return codes;
    }

    HWND hwnd = nullptr;
    PelmoRoundSliderCtrl slider;
};

TEST_F(RoundSliderTest, AttachingSetsAFullCircleOfDegrees) {
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 359);
    EXPECT_EQ(slider.GetLineSize(), 1);
    EXPECT_EQ(slider.GetPageSize(), 10);
    EXPECT_STREQ(slider.GetRuntimeClass()->m_lpszClassName, "PelmoRoundSliderCtrl");
    slider.SetPos(42);
    EXPECT_EQ(slider.GetPositionText(), CString("42\xB0"));
    slider.SetFormat("%ld%% of %ld");  // one conversion only; the rest is text
    EXPECT_EQ(slider.GetPositionText(), CString("42% of %ld"));
    slider.SetFormat("%s%n");
    EXPECT_EQ(slider.GetPositionText(), CString("%s%n"));
}

TEST_F(RoundSliderTest, AClickSetsThePositionOfItsAngle) {
    struct Case {
        int min, max, x, y, expected;
    };
    const Case cases[] = {
        {0, 359, 50, 30, 90},   // right of the centre
        {0, 359, 30, 50, 180},  // below
        {0, 359, 10, 30, 270},  // left
        {0, 359, 30, 10, 0},    // above
        // Five positions: 300 degrees (up and to the left) is trunc(5 * 300 / 360) = 4.
        {0, 4, 13, 20, 4},
        {0, 4, 50, 30, 1},
        {0, 4, 30, 50, 2},
        {0, 4, 10, 30, 3},
        {0, 4, 30, 10, 0},
        {10, 13, 50, 30, 11},  // the minimum is added
    };
    for (const Case& c : cases) {
        slider.SetRange(c.min, c.max);
        slider.SetPos(c.expected == c.min ? c.min + 1 : c.min);
        Click(c.x, c.y);
        EXPECT_EQ(slider.GetPos(), c.expected) << c.x << "," << c.y << " of " << c.max;
    }
}

TEST_F(RoundSliderTest, DragNotifiesEveryChangeThenThePositionOnce) {
    Mouse(hwnd, WM_LBUTTONDOWN, 50, 30);
    EXPECT_EQ(GetCapture(), hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
    Mouse(hwnd, WM_MOUSEMOVE, 30, 50);
    Mouse(hwnd, WM_MOUSEMOVE, 30, 51);  // the same angle: no change, no notice
    Mouse(hwnd, WM_MOUSEMOVE, 10, 30);
    Mouse(hwnd, WM_LBUTTONUP, 10, 30);
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(parent.scrolls.size(), 4u);
    const std::vector<std::pair<UINT, int>> want = {
        {TB_THUMBTRACK, 90}, {TB_THUMBTRACK, 180}, {TB_THUMBTRACK, 270}, {TB_THUMBPOSITION, 270}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(parent.scrolls[i].code, want[i].first) << i;
        EXPECT_EQ(parent.scrolls[i].pos, want[i].second) << i;
        EXPECT_EQ(parent.scrolls[i].from, hwnd) << i;
    }

    // A press and release that change nothing tell the parent nothing.
    parent.scrolls.clear();
    Click(10, 30);
    EXPECT_TRUE(parent.scrolls.empty());

    // A change made by the release itself is tracked, then the position follows.
    Mouse(hwnd, WM_LBUTTONDOWN, 10, 30);
    Mouse(hwnd, WM_LBUTTONUP, 30, 10);
    EXPECT_EQ(Codes(), (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBPOSITION}));
    EXPECT_EQ(slider.GetPos(), 0);
}

TEST_F(RoundSliderTest, APressOutsideTheCircleDragsButOnlyInsidePointsCount) {
    Mouse(hwnd, WM_LBUTTONDOWN, 1, 1);  // the square's corner, outside the circle
    EXPECT_EQ(GetCapture(), hwnd);
    EXPECT_EQ(slider.GetPos(), 0);
    Mouse(hwnd, WM_MOUSEMOVE, 60, 60);  // still outside
    EXPECT_TRUE(parent.scrolls.empty());
    Mouse(hwnd, WM_MOUSEMOVE, 50, 30);
    EXPECT_EQ(slider.GetPos(), 90);
    Mouse(hwnd, WM_LBUTTONUP, 200, 30);  // released far outside: kept
    EXPECT_EQ(slider.GetPos(), 90);
    EXPECT_EQ(Codes(), (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBPOSITION}));
}

TEST_F(RoundSliderTest, KeysStepRoundBothEndsAndTellTheirCodeThenTheEnd) {
    struct Case {
        UINT vk;
        int from, to;
        UINT code;
    };
    const Case cases[] = {
        {VK_NEXT, 359, 9, TB_PAGEDOWN},  // the first plus (page size - 1)
        {VK_NEXT, 100, 110, TB_PAGEDOWN}, {VK_PRIOR, 5, 355, TB_PAGEUP},
        {VK_LEFT, 0, 359, TB_LINEUP},     {VK_UP, 7, 6, TB_LINEUP},
        {VK_RIGHT, 359, 0, TB_LINEDOWN},  {VK_DOWN, 7, 8, TB_LINEDOWN},
    };
    slider.SetFocus();
    for (const Case& c : cases) {
        slider.SetPos(c.from);
        parent.scrolls.clear();
        Key(c.vk, true);
        EXPECT_EQ(slider.GetPos(), c.to) << c.vk << " from " << c.from;
        ASSERT_EQ(parent.scrolls.size(), 1u) << c.vk;
        EXPECT_EQ(parent.scrolls[0].code, c.code) << c.vk;
        EXPECT_EQ(parent.scrolls[0].pos, c.to) << c.vk;
        Key(c.vk, false);
        EXPECT_EQ(Codes(), (std::vector<UINT>{c.code, TB_ENDTRACK})) << c.vk;
    }
    // Home and End neither move the knob nor say anything.
    for (UINT vk : {VK_HOME, VK_END}) {
        slider.SetPos(50);
        parent.scrolls.clear();
        Press(vk);
        EXPECT_EQ(slider.GetPos(), 50);
        EXPECT_TRUE(parent.scrolls.empty());
    }
    // A larger page and the five-position range wrap the same way.
    slider.SetRange(0, 4);
    slider.SetPos(3);
    Press(VK_NEXT);
    EXPECT_EQ(slider.GetPos(), 3);  // 3 + 10 - 2 * 5
}

TEST_F(RoundSliderTest, ResizingRecomputesTheDialAndResetsThePosition) {
    slider.SetPos(90);
    slider.MoveWindow(20, 20, 101, 81);  // d 81, centre (40, 40)
    Pump();
    EXPECT_EQ(slider.GetPos(), 0);
    Click(70, 40);
    EXPECT_EQ(slider.GetPos(), 90);
    Click(40, 70);
    EXPECT_EQ(slider.GetPos(), 180);
    Click(95, 40);  // right of the square: outside the circle
    EXPECT_EQ(slider.GetPos(), 180);
}

TEST_F(RoundSliderTest, PaintsTheDialEdgeKnobAndTextAsThePanelSetsItUp) {
    AsThePanel();
    // radius 61 / 2 - 4 - 1 = 25; the raised edge at 27 and 26; knob track 21, knob
    // m = trunc(4 * 0.8) = 3 with its sunken edge at 2 and 1.
    const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), dk = GetSysColor(COLOR_3DDKSHADOW),
                   lt = GetSysColor(COLOR_3DLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    struct Ring {
        int r;
        COLORREF tl, br;
    };
    const Ring rings[] = {{27, hi, dk}, {26, lt, sh}};
    for (const Ring& ring : rings) {
        EXPECT_EQ(Pixel(hwnd, 30, 30 - ring.r), ShadeColour(-kPi / 2, ring.tl, ring.br));
        EXPECT_EQ(Pixel(hwnd, 30 + ring.r, 30), ShadeColour(0, ring.tl, ring.br));
        EXPECT_EQ(Pixel(hwnd, 30, 30 + ring.r), ShadeColour(kPi / 2, ring.tl, ring.br));
        // The left point is plotted twice, last at -pi.
        EXPECT_EQ(Pixel(hwnd, 30 - ring.r, 30), ShadeColour(-kPi, ring.tl, ring.br));
    }
    EXPECT_EQ(Pixel(hwnd, 30, 1), face);  // outside the dial
    EXPECT_EQ(Pixel(hwnd, 60, 60), face);

    struct Knob {
        int pos;
        int x, y;  // its centre: trunc(30 + sin * 21), trunc(30 - cos * 21)
    };
    const Knob knobs[] = {{0, 30, 9}, {45, 44, 15}, {90, 51, 30}, {180, 30, 51}, {270, 9, 30}};
    for (const Knob& k : knobs) {
        slider.SetPos(k.pos);
        Pump();
        EXPECT_EQ(Pixel(hwnd, k.x, k.y - 2), ShadeColour(-kPi / 2, dk, hi)) << k.pos;
        EXPECT_EQ(Pixel(hwnd, k.x + 2, k.y), ShadeColour(0, dk, hi)) << k.pos;
        EXPECT_EQ(Pixel(hwnd, k.x, k.y + 2), ShadeColour(kPi / 2, dk, hi)) << k.pos;
        EXPECT_EQ(Pixel(hwnd, k.x - 1, k.y), ShadeColour(-kPi, sh, lt)) << k.pos;
        EXPECT_EQ(Pixel(hwnd, k.x, k.y), face) << k.pos;
    }
    // The knob left its old place (position 0) behind.
    EXPECT_EQ(Pixel(hwnd, 30, 7), face);

    const RECT middle{18, 22, 43, 39};
    EXPECT_GT(CountColour(hwnd, middle, GetSysColor(COLOR_WINDOWTEXT)), 5);
    Shot("round_slider_270");
}

TEST_F(RoundSliderTest, WithoutTheKnobInsideARingIsSunkAndTheKnobRaisedUntilDragged) {
    slider.SetKnobInside(FALSE);
    slider.SetKnobRadius(4);
    slider.RecalcLayout();  // radius 30, rims at 30/29 and the edge at 31/30
    slider.SetPos(90);      // knob at (30 + 29, 30), m = 4; redraws
    Pump();
    const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), dk = GetSysColor(COLOR_3DDKSHADOW),
                   lt = GetSysColor(COLOR_3DLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    // The sunken rim's inner ring at 29; at 30 the dial edge's inner ring, drawn last.
    EXPECT_EQ(Pixel(hwnd, 30, 1), ShadeColour(-kPi / 2, sh, lt));
    EXPECT_EQ(Pixel(hwnd, 30, 59), ShadeColour(kPi / 2, sh, lt));
    EXPECT_EQ(Pixel(hwnd, 30, 0), ShadeColour(-kPi / 2, lt, sh));
    EXPECT_EQ(Pixel(hwnd, 59, 27), ShadeColour(-kPi / 2, hi, dk));  // raised knob, edge m - 1
    Mouse(hwnd, WM_LBUTTONDOWN, 59, 30);
    EXPECT_EQ(Pixel(hwnd, 59, 27), ShadeColour(-kPi / 2, dk, hi));  // sunken while held
    Mouse(hwnd, WM_LBUTTONUP, 59, 30);
    EXPECT_EQ(Pixel(hwnd, 59, 27), ShadeColour(-kPi / 2, hi, dk));
}

TEST_F(RoundSliderTest, ADisabledControlEmbossesItsText) {
    AsThePanel();
    slider.SetPos(123);
    slider.EnableWindow(FALSE);
    Pump();
    const RECT middle{12, 22, 49, 39};
    EXPECT_EQ(CountColour(hwnd, middle, GetSysColor(COLOR_WINDOWTEXT)), 0);
    EXPECT_GT(CountColour(hwnd, middle, GetSysColor(COLOR_BTNSHADOW)), 5);
    EXPECT_GT(CountColour(hwnd, middle, GetSysColor(COLOR_BTNHIGHLIGHT)), 5);
    Shot("round_slider_disabled");
}

}  // namespace
