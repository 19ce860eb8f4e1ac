// A memory DC over a fresh bitmap, pixel readers, and a PNG of the picture when a test fails.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/png_writer.h"
#include "platform/gdi/surface_dc.h"

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

class GdiFixture : public ::testing::Test {
protected:
    static constexpr int kW = 200, kH = 120;

    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
        bitmap = CreateCompatibleBitmap(dc, kW, kH);
        ASSERT_NE(bitmap, nullptr);
        oldBitmap = SelectObject(dc, bitmap);
        RECT all{0, 0, kW, kH};
        HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        FillRect(dc, &all, white);
    }

    void TearDown() override {
        if (HasFailure()) SavePicture();
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    void SavePicture() {
        char dir[] = "/tmp/pelmo-gdi-XXXXXX";
        if (!mkdtemp(dir)) return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        std::string path = std::string(dir) + "/" + name + ".png";
        auto surface = PelmoGetDCSurface(dc);
        if (surface && pelmo::gdi::SavePng(*surface, path))
            std::fprintf(stderr, "picture: %s\n", path.c_str());
    }

    COLORREF Px(int x, int y) { return GetPixel(dc, x, y); }

    // Pixels in r that differ from `background`.
    int CountNot(RECT r, COLORREF background) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Px(x, y) != background) ++n;
        return n;
    }

    // Bounding box of pixels that differ from `background` (empty when none).
    RECT Ink(COLORREF background = RGB(255, 255, 255), RECT area = RECT{0, 0, kW, kH}) {
        RECT b{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (Px(x, y) != background) {
                    b.left = std::min<LONG>(b.left, x);
                    b.top = std::min<LONG>(b.top, y);
                    b.right = std::max<LONG>(b.right, x + 1);
                    b.bottom = std::max<LONG>(b.bottom, y + 1);
                }
        if (b.left >= b.right) return RECT{0, 0, 0, 0};
        return b;
    }

    void Clear(COLORREF c = RGB(255, 255, 255)) {
        SelectClipRgn(dc, nullptr);
        HBRUSH b = CreateSolidBrush(c);
        RECT all{0, 0, kW, kH};
        FillRect(dc, &all, b);
        DeleteObject(b);
    }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
};
