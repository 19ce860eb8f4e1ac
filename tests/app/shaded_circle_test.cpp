// The knob's shaded rims: the shade at each angle and the pixels of one circle.
#include "app/shaded_circle.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

TEST(ShadeColourTest, LightFromTheTopLeft) {
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    struct Case {
        double angle;
        COLORREF expected;
    };
    const Case cases[] = {
        {-2.356, white},               // upper left: all top-left colour
        {0.785, black},                // lower right: all bottom-right colour
        {-0.785, RGB(127, 127, 127)},  // upper right, half way: f = 0.4999...
        {1.0, RGB(2, 2, 2)},           // t = -3.356 wraps to 2.937
        {-6.0, RGB(15, 15, 15)},       // t = 3.644 folds to 2.649
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadeColour(c.angle, white, black), c.expected) << c.angle;
    // Each channel mixes on its own.
    EXPECT_EQ(ShadeColour(-2.356, RGB(10, 20, 30), RGB(200, 100, 0)), RGB(10, 20, 30));
}

TEST(DrawShadedCircleTest, MidpointPixelsEachInItsShade) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    HBITMAP bitmap = CreateCompatibleBitmap(dc.GetSafeHdc(), 21, 21);
    HGDIOBJ old = SelectObject(dc.GetSafeHdc(), bitmap);
    const COLORREF background = RGB(1, 2, 3);
    RECT all{0, 0, 21, 21};
    dc.FillSolidRect(&all, background);

    DrawShadedCircle(&dc, 10, 10, 5, RGB(255, 255, 255), RGB(0, 0, 0));

    // The midpoint method's octant for r = 5 is (5,0) (5,1) (5,2) (4,3), mirrored 8 ways.
    std::set<std::pair<int, int>> expected;
    for (auto [a, b] : {std::pair{5, 0}, {5, 1}, {5, 2}, {4, 3}})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                expected.insert({sx * a, sy * b});
                expected.insert({sx * b, sy * a});
            }
    ASSERT_EQ(expected.size(), 28u);
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            if (dc.GetPixel(x, y) != background) drawn.insert({x - 10, y - 10});
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(dc.GetPixel(10 - 4, 10 - 3), RGB(253, 253, 253));  // upper left, near TL
    EXPECT_EQ(dc.GetPixel(10 + 4, 10 + 3), RGB(1, 1, 1));        // lower right, near BR

    SelectObject(dc.GetSafeHdc(), old);
    DeleteObject(bitmap);
}

}  // namespace
