#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface_dc.h"

using pelmo::gdi::Region;

namespace {

// Every pixel of a small grid, inside or not, as a string picture.
std::string Picture(const Region& r, RECT area) {
    std::string s;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) s += r.Contains(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

bool BandsWellFormed(const Region& r) {
    const auto& v = r.Rects();
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].left >= v[i].right || v[i].top >= v[i].bottom) return false;
        if (i == 0) continue;
        const RECT &a = v[i - 1], &b = v[i];
        if (a.top == b.top) {
            if (a.bottom != b.bottom || a.right >= b.left)
                return false;  // sorted, disjoint, merged
        } else if (b.top < a.bottom) {
            return false;  // bands must not overlap
        }
    }
    return true;
}

}  // namespace

TEST(Region, CombineMatchesPerPixelTruthForEveryMode) {
    Region a(RECT{1, 1, 6, 5});
    Region b = Region::Combine(Region(RECT{4, 3, 9, 8}), Region(RECT{0, 6, 3, 8}), RGN_OR);
    struct Case {
        int mode;
        bool (*truth)(bool, bool);
    } cases[] = {
        {RGN_AND, [](bool x, bool y) { return x && y; }},
        {RGN_OR, [](bool x, bool y) { return x || y; }},
        {RGN_XOR, [](bool x, bool y) { return x != y; }},
        {RGN_DIFF, [](bool x, bool y) { return x && !y; }},
        {RGN_COPY, [](bool x, bool) { return x; }},
    };
    for (const auto& c : cases) {
        Region r = Region::Combine(a, b, c.mode);
        EXPECT_TRUE(BandsWellFormed(r)) << c.mode;
        for (LONG y = -1; y < 10; ++y)
            for (LONG x = -1; x < 10; ++x)
                ASSERT_EQ(r.Contains(x, y), c.truth(a.Contains(x, y), b.Contains(x, y)))
                    << "mode " << c.mode << " at " << x << "," << y;
    }
}

TEST(Region, XorOfClientAndPictureLeavesAFrame) {
    // The control panel's erase clip: the client area without the picture rectangle.
    HRGN client = CreateRectRgn(0, 0, 430, 313);
    HRGN picture = CreateRectRgn(5, 5, 365, 293);
    EXPECT_EQ(CombineRgn(client, client, picture, RGN_XOR), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(client, 5, 5));
    EXPECT_FALSE(PtInRegion(client, 364, 292));
    EXPECT_TRUE(PtInRegion(client, 4, 100));
    EXPECT_TRUE(PtInRegion(client, 365, 100));
    EXPECT_TRUE(PtInRegion(client, 100, 293));
    RECT box;
    EXPECT_EQ(GetRgnBox(client, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.bottom, 313);
    DeleteObject(client);
    DeleteObject(picture);
}

TEST(Region, EllipseIsSymmetricAndFillsItsBoxEdges) {
    Region e = Region::Ellipse(RECT{0, 0, 9, 7});
    EXPECT_EQ(Picture(e, RECT{0, 0, 9, 7}),
              "..#####..\n"
              ".#######.\n"
              "#########\n"
              "#########\n"
              "#########\n"
              ".#######.\n"
              "..#####..\n");
    EXPECT_TRUE(BandsWellFormed(e));
    EXPECT_TRUE(Region::Ellipse(RECT{3, 3, 3, 9}).IsEmpty());
}

TEST(Region, OffsetIntersectAndHandles) {
    HRGN r = CreateEllipticRgn(0, 0, 20, 20);
    EXPECT_TRUE(PtInRegion(r, 10, 10));
    EXPECT_EQ(OffsetRgn(r, 100, 50), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(r, 110, 60));
    EXPECT_FALSE(PtInRegion(r, 10, 10));
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 50);
    EXPECT_EQ(box.right, 120);
    EXPECT_EQ(box.bottom, 70);

    Region clipped = Region(RECT{0, 0, 10, 10}).Intersected(RECT{5, -5, 20, 7});
    EXPECT_EQ(clipped.Kind(), SIMPLEREGION);
    EXPECT_TRUE(clipped.Contains(5, 0));
    EXPECT_FALSE(clipped.Contains(5, 7));

    // Empty and reversed rectangles give an empty region; bad handles fail cleanly.
    HRGN empty = CreateRectRgn(10, 10, 10, 20);
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    HRGN reversed = CreateRectRgn(10, 10, 0, 0);
    EXPECT_TRUE(PtInRegion(reversed, 5, 5));
    EXPECT_EQ(CombineRgn(r, r, nullptr, RGN_AND), ERROR);
    EXPECT_EQ(CombineRgn(r, r, r, 99), ERROR);
    DeleteObject(r);
    EXPECT_FALSE(PtInRegion(r, 110, 60));
    EXPECT_EQ(OffsetRgn(r, 1, 1), ERROR);
    DeleteObject(empty);
    DeleteObject(reversed);
}

TEST(Region, BandsCoalesceAfterCombining) {
    // Two halves side by side and on top of each other make one rectangle again.
    Region left(RECT{0, 0, 5, 10}), right(RECT{5, 0, 10, 10});
    Region whole = Region::Combine(left, right, RGN_OR);
    EXPECT_EQ(whole.Kind(), SIMPLEREGION);
    Region top(RECT{0, 0, 10, 4}), bottom(RECT{0, 4, 10, 10});
    EXPECT_EQ(Region::Combine(top, bottom, RGN_OR), whole);
    EXPECT_EQ(Region::Combine(whole, top, RGN_DIFF), bottom);
}

TEST(Rect, HelpersFollowTheUsualRules) {
    RECT r;
    SetRect(&r, 5, 5, 365, 293);
    InflateRect(&r, -5, -5);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 288);
    OffsetRect(&r, 1, 2);
    EXPECT_EQ(r.top, 12);
    EXPECT_TRUE(PtInRect(&r, POINT{11, 12}));
    EXPECT_FALSE(PtInRect(&r, POINT{r.right, 12}));  // right and bottom are outside

    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, out;
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.right, 10);
    RECT far{30, 30, 40, 40};
    EXPECT_FALSE(IntersectRect(&out, &a, &far));
    EXPECT_TRUE(IsRectEmpty(&out));
    EXPECT_TRUE(UnionRect(&out, &a, &far));
    EXPECT_EQ(out.right, 40);
    RECT empty{3, 3, 3, 9};
    EXPECT_TRUE(UnionRect(&out, &empty, &a));  // empty rectangles add nothing
    EXPECT_TRUE(EqualRect(&out, &a));
    RECT left{0, 0, 4, 10};
    EXPECT_TRUE(SubtractRect(&out, &a, &left));
    EXPECT_EQ(out.left, 4);
    EXPECT_TRUE(SubtractRect(&out, &a, &b));  // a corner cut leaves the rectangle whole
    EXPECT_TRUE(EqualRect(&out, &a));
    EXPECT_FALSE(SubtractRect(&out, &a, &a));
}
