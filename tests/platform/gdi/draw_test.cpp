#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/gdi/gdi_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

}  // namespace

class Draw : public GdiFixture {};

TEST_F(Draw, FillRectCoversExactlyItsRectangleAndHonoursViewport) {
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{10, 20, 30, 25};
    EXPECT_EQ(FillRect(dc, &r, red), 1);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 20 * 5);
    EXPECT_EQ(Px(10, 20), kRed);
    EXPECT_EQ(Px(29, 24), kRed);
    EXPECT_EQ(Px(30, 24), kWhite);
    EXPECT_EQ(Px(29, 25), kWhite);

    // The viewport origin moves logical coordinates; the window origin moves them back.
    Clear();
    SetViewportOrgEx(dc, 50, 40, nullptr);
    RECT small{0, 0, 2, 2};
    FillRect(dc, &small, red);
    SetWindowOrgEx(dc, 10, 10, nullptr);
    RECT moved{10, 10, 11, 11};
    FillRect(dc, &moved, red);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(Px(50, 40), kRed);
    EXPECT_EQ(Px(51, 41), kRed);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 4);
    // A system-colour brush (COLOR_BTNFACE + 1) paints that colour.
    RECT face{0, 0, 1, 1};
    FillRect(dc, &face, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(15 + 1)));
    EXPECT_EQ(Px(0, 0), PelmoSysColor(15));
    DeleteObject(red);
}

TEST_F(Draw, XorClipRegionKeepsThePictureAreaUntouched) {
    // A "picture" first, then an erase of the whole area through client XOR picture.
    HBRUSH blue = CreateSolidBrush(kBlue), red = CreateSolidBrush(kRed);
    RECT picture{20, 10, 120, 90};
    FillRect(dc, &picture, blue);
    HRGN client = CreateRectRgn(0, 0, kW, kH);
    HRGN pic = CreateRectRgnIndirect(&picture);
    CombineRgn(client, client, pic, RGN_XOR);
    EXPECT_EQ(SelectClipRgn(dc, client), COMPLEXREGION);
    DeleteObject(client);  // the DC keeps its own copy
    DeleteObject(pic);
    RECT all{0, 0, kW, kH};
    FillRect(dc, &all, red);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(CountNot(picture, kBlue), 0);
    EXPECT_EQ(Px(19, 10), kRed);
    EXPECT_EQ(Px(120, 89), kRed);
    EXPECT_EQ(Px(50, 90), kRed);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kRed), 100 * 80);
    DeleteObject(blue);
    DeleteObject(red);
}

TEST_F(Draw, RectangleOutlinesWithPenAndFillsWithBrush) {
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kBlue);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, 10, 10, 20, 16);
    EXPECT_EQ(Px(10, 10), kRed);
    EXPECT_EQ(Px(19, 15), kRed);
    EXPECT_EQ(Px(20, 15), kWhite);
    EXPECT_EQ(Px(11, 11), kBlue);
    EXPECT_EQ(Px(18, 14), kBlue);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 10 * 6);

    // Null pen: the filled rectangle is one pixel smaller to the right and bottom.
    Clear();
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 10, 10, 20, 16);
    EXPECT_EQ(Ink(), (RECT{10, 10, 19, 15}));
    // Null brush: outline only.
    Clear();
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 10, 10, 20, 16);
    EXPECT_EQ(Px(15, 12), kWhite);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 2 * 10 + 2 * 4);

    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    // Deleting objects that were selected before leaves the DC working.
    DeleteObject(pen);
    DeleteObject(brush);
    EXPECT_TRUE(Rectangle(dc, 0, 0, 3, 3));
}

TEST_F(Draw, EllipseFillsTheSamePixelsAsItsRegionAndOutlinesWithThePen) {
    HBRUSH brush = CreateSolidBrush(kBlue);
    HPEN pen = CreatePen(PS_SOLID, 2, kRed);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
    Ellipse(dc, 20, 10, 61, 41);
    HRGN rgn = CreateEllipticRgn(20, 10, 61, 41);
    int inside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool in = PtInRegion(rgn, x, y);
            ASSERT_EQ(in, Px(x, y) != kWhite) << x << "," << y;
            inside += in;
        }
    EXPECT_EQ(Px(40, 25), kBlue);  // centre
    EXPECT_EQ(Px(20, 25), kRed);   // left edge
    EXPECT_EQ(Px(21, 25), kRed);   // two pixels of pen
    EXPECT_EQ(Px(22, 25), kBlue);
    EXPECT_EQ(Px(40, 40), kRed);    // bottom edge
    EXPECT_EQ(Px(20, 10), kWhite);  // corner of the box
    // Symmetric left to right and top to bottom.
    for (int y = 10; y < 41; ++y)
        for (int x = 20; x < 61; ++x) ASSERT_EQ(Px(x, y), Px(80 - x, y)) << x << "," << y;
    for (int y = 10; y < 41; ++y)
        for (int x = 20; x < 61; ++x) ASSERT_EQ(Px(x, y), Px(x, 50 - y)) << x << "," << y;
    // An elliptic clip region limits a fill to the same pixels.
    Clear();
    SelectClipRgn(dc, rgn);
    RECT all{0, 0, kW, kH};
    FillRect(dc, &all, brush);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), inside);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(rgn);
    DeleteObject(brush);
    DeleteObject(pen);
}

TEST_F(Draw, LinesLeaveOutTheirEndPointAndUseThePenWidth) {
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(dc, pen);
    POINT old;
    MoveToEx(dc, 10, 10, &old);
    EXPECT_EQ(old.x, 0);
    LineTo(dc, 20, 10);
    EXPECT_EQ(Px(10, 10), kRed);
    EXPECT_EQ(Px(19, 10), kRed);
    EXPECT_EQ(Px(20, 10), kWhite);
    LineTo(dc, 20, 15);  // continues from the end point
    EXPECT_EQ(Px(20, 10), kRed);
    EXPECT_EQ(Px(20, 14), kRed);
    EXPECT_EQ(Px(20, 15), kWhite);
    POINT pos;
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(pos.x, 20);
    EXPECT_EQ(pos.y, 15);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 15);

    Clear();
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 10, 10);  // a diagonal: one pixel per step
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 10);
    EXPECT_EQ(Px(9, 9), kRed);

    Clear();
    HPEN wide = CreatePen(PS_SOLID, 3, kBlue);
    SelectObject(dc, wide);
    MoveToEx(dc, 10, 50, nullptr);
    LineTo(dc, 30, 50);
    EXPECT_EQ(Ink(), (RECT{9, 49, 31, 52}));  // square ends half a pen wide
    POINT pts[] = {{50, 50}, {60, 50}, {60, 60}};
    Clear();
    SelectObject(dc, pen);
    Polyline(dc, pts, 3);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 20);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    DeleteObject(wide);
}

TEST_F(Draw, PixelsClipAndSaveRestore) {
    EXPECT_TRUE(SetPixelV(dc, 3, 4, kRed));
    EXPECT_EQ(Px(3, 4), kRed);
    EXPECT_EQ(SetPixel(dc, kW, 0, kRed), CLR_INVALID);  // outside the bitmap
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);

    int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    SetTextColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    SetViewportOrgEx(dc, 5, 5, nullptr);
    IntersectClipRect(dc, 0, 0, 10, 10);  // device 5..15
    EXPECT_FALSE(SetPixelV(dc, 12, 0, kBlue));
    EXPECT_TRUE(SetPixelV(dc, 9, 9, kBlue));
    EXPECT_EQ(Px(9, 9), kBlue);  // read back in logical coordinates
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(Px(14, 14), kBlue);
    EXPECT_TRUE(SetPixelV(dc, 100, 100, kBlue));  // clip is gone again
    EXPECT_FALSE(RestoreDC(dc, -1));              // nothing left to restore
}

TEST_F(Draw, DrawEdgeUsesTheClassicThreeDColours) {
    const COLORREF hilight = PelmoSysColor(20), light = PelmoSysColor(22),
                   shadow = PelmoSysColor(16), dark = PelmoSysColor(21), face = PelmoSysColor(15);
    struct Case {
        UINT edge;
        COLORREF outerTL, outerBR, innerTL, innerBR;
    } cases[] = {
        {EDGE_RAISED, light, dark, hilight, shadow},
        {EDGE_SUNKEN, shadow, hilight, dark, light},
        {EDGE_ETCHED, shadow, hilight, hilight, shadow},
        {EDGE_BUMP, light, dark, dark, light},
    };
    for (const Case& c : cases) {
        Clear();
        RECT r{10, 10, 30, 25};
        EXPECT_TRUE(DrawEdge(dc, &r, c.edge, BF_RECT | BF_MIDDLE | BF_ADJUST));
        EXPECT_EQ(r.left, 12);
        EXPECT_EQ(r.bottom, 23);
        EXPECT_EQ(Px(10, 15), c.outerTL) << c.edge;
        EXPECT_EQ(Px(15, 10), c.outerTL) << c.edge;
        EXPECT_EQ(Px(29, 15), c.outerBR) << c.edge;
        EXPECT_EQ(Px(15, 24), c.outerBR) << c.edge;
        EXPECT_EQ(Px(29, 10), c.outerBR)
            << c.edge;  // the top-right corner belongs to the right side
        EXPECT_EQ(Px(10, 24), c.outerBR) << c.edge;
        EXPECT_EQ(Px(11, 15), c.innerTL) << c.edge;
        EXPECT_EQ(Px(28, 15), c.innerBR) << c.edge;
        EXPECT_EQ(Px(20, 17), face) << c.edge;
        EXPECT_EQ(Px(30, 15), kWhite);
    }
    // Only the sides asked for.
    Clear();
    RECT r{10, 10, 30, 25};
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_TOP);
    EXPECT_EQ(Ink(), (RECT{10, 10, 29, 11}));

    // The colours follow the system colours as they are changed.
    const int lightIndex = 22;
    const COLORREF changed = RGB(1, 2, 3);
    PelmoSetSysColors(1, &lightIndex, &changed);
    Clear();
    RECT q{0, 0, 5, 5};
    DrawEdge(dc, &q, EDGE_RAISED, BF_RECT);
    EXPECT_EQ(Px(0, 2), RGB(1, 2, 3));
    PelmoResetSysColors();
}

TEST_F(Draw, BitBltCopiesBetweenMemoryDCsWithClippingAndRops) {
    HDC src = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, 10, 10);
    HGDIOBJ old = SelectObject(src, bm);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) SetPixelV(src, x, y, RGB(x * 20, y * 20, 7));
    EXPECT_TRUE(BitBlt(dc, 50, 60, 10, 10, src, 0, 0, SRCCOPY));
    EXPECT_EQ(Px(50, 60), RGB(0, 0, 7));
    EXPECT_EQ(Px(59, 69), RGB(180, 180, 7));
    // Source reaching past its bitmap copies only what exists.
    Clear();
    BitBlt(dc, 0, 0, 20, 20, src, 5, 5, SRCCOPY);
    EXPECT_EQ(Ink(), (RECT{0, 0, 5, 5}));
    EXPECT_EQ(Px(0, 0), RGB(100, 100, 7));
    // The destination clip holds.
    Clear();
    IntersectClipRect(dc, 0, 0, 3, 100);
    BitBlt(dc, 0, 0, 10, 10, src, 0, 0, SRCCOPY);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Ink(), (RECT{0, 0, 3, 10}));
    // Overlapping copy within one bitmap reads the original pixels.
    BitBlt(src, 1, 0, 9, 10, src, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(src, 1, 0), RGB(0, 0, 7));
    EXPECT_EQ(GetPixel(src, 9, 0), RGB(160, 0, 7));
    // Pattern and constant rops need no source.
    EXPECT_TRUE(PatBlt(dc, 100, 100, 2, 2, BLACKNESS));
    EXPECT_EQ(Px(101, 101), RGB(0, 0, 0));
    EXPECT_TRUE(BitBlt(dc, 100, 100, 1, 1, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(Px(100, 100), kWhite);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    // A stretched copy doubles each pixel.
    Clear();
    StretchBlt(dc, 0, 0, 20, 20, src, 0, 0, 10, 10, SRCCOPY);
    EXPECT_EQ(Px(0, 0), Px(1, 1));
    EXPECT_EQ(Px(19, 19), GetPixel(src, 9, 9));

    // A bitmap selected into one DC cannot be selected into another, nor deleted.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, bm), nullptr);
    EXPECT_FALSE(DeleteObject(bm));
    SelectObject(src, old);
    EXPECT_NE(SelectObject(other, bm), nullptr);
    DeleteDC(other);
    DeleteDC(src);
    EXPECT_TRUE(DeleteObject(bm));
}

namespace {

// A BITMAPINFO with a 256-entry palette followed by the pixels, as the frame buffer is laid out.
struct Dib {
    Dib(int w, int h)
        : bytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) +
                static_cast<size_t>(w) * std::abs(h)) {
        auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
        hdr->biSize = sizeof(BITMAPINFOHEADER);
        hdr->biWidth = w;
        hdr->biHeight = h;
        hdr->biPlanes = 1;
        hdr->biBitCount = 8;
        hdr->biCompression = BI_RGB;
        auto* pal = reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < 256; ++i)
            pal[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 9, 0};
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    BYTE* pixels() { return bytes.data() + sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD); }
    std::vector<BYTE> bytes;
};

}  // namespace

TEST_F(Draw, SetDIBitsToDeviceHonoursOrientationPaletteAndClip) {
    // Width 6 makes the stored rows padded to 8 bytes.
    for (int sign : {1, -1}) {
        Clear();
        Dib dib(6, 4 * sign);
        const size_t stride = 8;
        dib.bytes.resize(sizeof(BITMAPINFOHEADER) + 1024 + stride * 4);
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 6; ++x)
                dib.pixels()[row * stride + x] = static_cast<BYTE>(row * 10 + x);
        EXPECT_EQ(
            SetDIBitsToDevice(dc, 5, 5, 6, 4, 0, 0, 0, 4, dib.pixels(), dib.info(), DIB_RGB_COLORS),
            4);
        // Bottom-up: the first stored row is the bottom one; top-down: the top one.
        int topStored = sign > 0 ? 3 : 0;
        BYTE v = static_cast<BYTE>(topStored * 10 + 2);
        EXPECT_EQ(Px(7, 5), RGB(9, 255 - v, v)) << sign;  // palette is blue=i, green=255-i, red=9
        int bottomStored = sign > 0 ? 0 : 3;
        BYTE w = static_cast<BYTE>(bottomStored * 10 + 5);
        EXPECT_EQ(Px(10, 8), RGB(9, 255 - w, w)) << sign;
        EXPECT_EQ(Ink(), (RECT{5, 5, 11, 9})) << sign;
    }
    // The system's frame: 360 x 288 bottom-up into a clipped area.
    Dib frame(360, 288);
    std::memset(frame.pixels(), 200, 360 * 288);
    frame.pixels()[0] = 0;  // bottom-left pixel
    Clear();
    IntersectClipRect(dc, 0, 0, 100, 100);
    EXPECT_EQ(SetDIBitsToDevice(dc, -10, -200, 360, 288, 0, 0, 0, 288, frame.pixels(), frame.info(),
                                DIB_RGB_COLORS),
              288);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Ink(), (RECT{0, 0, 100, 88}));
    EXPECT_EQ(Px(99, 87), RGB(9, 55, 200));
    Clear();
    SetDIBitsToDevice(dc, 0, 0, 360, 288, 0, 0, 0, 288, frame.pixels(), frame.info(),
                      DIB_RGB_COLORS);
    EXPECT_EQ(Px(0, 119), RGB(9, 55, 200));  // the bottom row lies outside our 120-row bitmap
    // Bad input draws nothing and says so.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 6, 4, 0, 0, 0, 4, nullptr, frame.info(), DIB_RGB_COLORS),
              0);
    EXPECT_EQ(
        SetDIBitsToDevice(dc, 0, 0, 6, 4, 0, 0, 0, 4, frame.pixels(), nullptr, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 6, 4, 0, 0, 300, 4, frame.pixels(), frame.info(),
                                DIB_RGB_COLORS),
              0);
}

TEST_F(Draw, IconsDrawThroughTheirMask) {
    std::vector<uint32_t> px(4 * 4, 0xFF00FF00u);  // opaque green
    px[0] = 0x00FF0000u;                           // transparent corner
    HICON icon = PelmoCreateIcon(4, 4, px);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(DrawIconEx(dc, 10, 10, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(Px(10, 10), kWhite);
    EXPECT_EQ(Px(11, 10), RGB(0, 255, 0));
    EXPECT_EQ(Ink(), (RECT{10, 10, 14, 14}));
    EXPECT_TRUE(DrawIconEx(dc, 50, 50, icon, 8, 8, 0, nullptr, DI_NORMAL));  // scaled
    EXPECT_EQ(Ink(kWhite, RECT{40, 40, 70, 70}), (RECT{50, 50, 58, 58}));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));

    // An icon resource image: 8-bit, 2 x 2, with its AND mask.
    std::vector<BYTE> res(sizeof(BITMAPINFOHEADER) + 1024 + 2 * 4 + 2 * 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(res.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 2;
    h->biHeight = 4;  // colour + mask
    h->biPlanes = 1;
    h->biBitCount = 8;
    auto* pal = reinterpret_cast<RGBQUAD*>(res.data() + sizeof(BITMAPINFOHEADER));
    pal[1] = RGBQUAD{0, 0, 255, 0};  // red
    BYTE* colour = res.data() + sizeof(BITMAPINFOHEADER) + 1024;
    colour[0] = 1;
    colour[1] = 1;  // bottom row
    colour[4] = 1;
    colour[5] = 1;  // top row
    BYTE* mask = colour + 8;
    mask[4] = 0x40;  // top row, right pixel transparent
    HICON fromRes = CreateIconFromResourceEx(res.data(), static_cast<DWORD>(res.size()), TRUE,
                                             0x30000, 0, 0, 0);
    ASSERT_NE(fromRes, nullptr);
    Clear();
    DrawIcon(dc, 0, 0, fromRes);
    EXPECT_EQ(Px(0, 0), kRed);
    EXPECT_EQ(Px(1, 0), kWhite);
    EXPECT_EQ(Px(1, 1), kRed);
    DestroyIcon(fromRes);
    EXPECT_EQ(CreateIconFromResourceEx(res.data(), 20, TRUE, 0x30000, 0, 0, 0),
              nullptr);  // truncated
}

TEST_F(Draw, DeviceCapsObjectsAndPrinting) {
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
    EXPECT_FALSE(PelmoIsPrinting(dc));
    HDC printer = PelmoCreatePrintingDC(50, 40);
    EXPECT_TRUE(PelmoIsPrinting(printer));
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 50);
    DeleteDC(printer);

    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    BITMAP bm;
    EXPECT_EQ(GetObject(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, kW);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    HPEN pen = CreatePen(PS_SOLID, 3, kRed);
    LOGPEN lp;
    GetObject(pen, sizeof lp, &lp);
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, kRed);
    DeleteObject(pen);
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(SelectObject(dc, pen), nullptr);              // deleted handles are refused
    EXPECT_TRUE(DeleteObject(GetStockObject(NULL_BRUSH)));  // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(pen)));
}

TEST_F(Draw, PolygonFillsByCentresAndMixModesCombineWithTheDestination) {
    HBRUSH blue = CreateSolidBrush(kBlue);
    SelectObject(dc, blue);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // A right triangle: the diagonal's pixels are in when their centre is.
    POINT tri[] = {{10, 10}, {20, 10}, {10, 20}};
    EXPECT_TRUE(Polygon(dc, tri, 3));
    EXPECT_EQ(Px(10, 10), kBlue);
    EXPECT_EQ(Px(18, 10), kBlue);  // centre 18.5 lies left of the diagonal at 19.5
    EXPECT_EQ(Px(19, 10), kWhite);
    EXPECT_EQ(Px(10, 18), kBlue);
    EXPECT_EQ(Px(10, 19), kWhite);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 9 + 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1);
    // A self-overlapping star: the middle is empty with ALTERNATE, filled with WINDING.
    POINT star[] = {{50, 10}, {62, 45}, {32, 23}, {68, 23}, {38, 45}};
    Clear();
    Polygon(dc, star, 5);
    EXPECT_EQ(Px(50, 28), kWhite);
    EXPECT_EQ(Px(50, 14), kBlue);
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    EXPECT_EQ(Px(50, 28), kBlue);
    // R2_NOT inverts what lies under a line, twice restores it.
    Clear();
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(dc, pen);
    EXPECT_EQ(SetROP2(dc, R2_NOT), R2_COPYPEN);
    MoveToEx(dc, 0, 5, nullptr);
    LineTo(dc, 10, 5);
    EXPECT_EQ(Px(3, 5), RGB(0, 0, 0));
    MoveToEx(dc, 0, 5, nullptr);
    LineTo(dc, 10, 5);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), 0);
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(blue);
}

TEST_F(Draw, FrameControlsDrawTheClassicPieces) {
    Clear(PelmoSysColor(15));
    const COLORREF face = PelmoSysColor(15), text = PelmoSysColor(8), window = PelmoSysColor(5);
    // A check box: sunken box, window-coloured inside, the mark only when checked.
    RECT box{10, 10, 23, 23};
    EXPECT_TRUE(DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK));
    EXPECT_EQ(Px(10, 10), PelmoSysColor(16));
    EXPECT_EQ(CountNot(RECT{12, 12, 21, 21}, window), 0);
    EXPECT_TRUE(DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    EXPECT_GT(CountNot(RECT{12, 12, 21, 21}, window), 12);
    // A scroll arrow: raised button with a dark triangle in the middle, pointing up.
    RECT arrow{40, 10, 56, 24};
    EXPECT_TRUE(DrawFrameControl(dc, &arrow, DFC_SCROLL, DFCS_SCROLLUP));
    int top = -1, bottom = -1;
    for (int y = 12; y < 22; ++y)
        for (int x = 42; x < 54; ++x)
            if (Px(x, y) == text) {
                if (top < 0) top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0);
    int topWidth = 0, bottomWidth = 0;
    for (int x = 42; x < 54; ++x) {
        topWidth += Px(x, top) == text;
        bottomWidth += Px(x, bottom) == text;
    }
    EXPECT_LT(topWidth, bottomWidth);  // narrow at the top
    // A push button, up and pushed: the outer corner's colour flips.
    RECT push{70, 10, 120, 33};
    DrawFrameControl(dc, &push, DFC_BUTTON, DFCS_BUTTONPUSH);
    COLORREF upCorner = Px(70, 10), upFace = Px(95, 20);
    DrawFrameControl(dc, &push, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    EXPECT_NE(Px(70, 10), upCorner);
    EXPECT_EQ(upFace, face);
    EXPECT_FALSE(DrawFrameControl(dc, &push, 99, 0));
}

TEST_F(Draw, FarOffCoordinatesAreClippedQuicklyAndSafely) {
    HBRUSH red = CreateSolidBrush(kRed);
    RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    FillRect(dc, &huge, red);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kRed), 0);
    Clear();
    SelectObject(dc, red);
    Ellipse(dc, -1000000000, -1000000000, 1000000000, 1000000000);  // covers the bitmap
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kRed), 0);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Clear();
    // A far-off diagonal through the bitmap hits the same pixels as the short one.
    MoveToEx(dc, -2000000000, -2000000000, nullptr);
    LineTo(dc, 2000000000, 2000000000);
    int onDiagonal = 0;
    for (int i = 0; i < kH; ++i) onDiagonal += Px(i, i) == RGB(0, 0, 0);
    EXPECT_EQ(onDiagonal, kH);
    EXPECT_EQ(CountNot(RECT{0, 0, kW, kH}, kWhite), kH);
    EXPECT_TRUE(TextOut(dc, INT32_MAX, INT32_MAX, "x", 1));
    EXPECT_TRUE(BitBlt(dc, INT32_MIN, 0, INT32_MAX, 10, dc, INT32_MAX, 0, SRCCOPY));
    SetViewportOrgEx(dc, INT32_MAX, INT32_MAX, nullptr);
    EXPECT_TRUE(Rectangle(dc, INT32_MAX - 5, 0, INT32_MAX, 5));
    SetViewportOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 100000), nullptr);
    DeleteObject(red);
}

TEST_F(Draw, ClipOperationsCombineWithTheCurrentClip) {
    HBRUSH red = CreateSolidBrush(kRed);
    RECT all{0, 0, kW, kH};
    HRGN a = CreateRectRgn(0, 0, 50, 50), b = CreateRectRgn(25, 25, 75, 75),
         got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, got), 0);  // no application clip yet
    // AND with no clip yet combines with the whole bitmap.
    EXPECT_EQ(ExtSelectClipRgn(dc, a, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(ExtSelectClipRgn(dc, b, RGN_OR), COMPLEXREGION);
    ExcludeClipRect(dc, 0, 0, 10, 10);
    FillRect(dc, &all, red);
    EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);  // reading outside the clip fails
    EXPECT_EQ(GetClipRgn(dc, got), 1);
    EXPECT_TRUE(PtInRegion(got, 70, 70));
    EXPECT_FALSE(PtInRegion(got, 5, 5));
    EXPECT_EQ(ExtSelectClipRgn(dc, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_AND), ERROR);  // only RGN_COPY may drop the clip
    EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_EQ(Px(5, 5), kWhite);
    EXPECT_EQ(Px(15, 5), kRed);
    EXPECT_EQ(Px(70, 70), kRed);
    EXPECT_EQ(Px(70, 10), kWhite);
    // Clip regions are in device units: the viewport origin does not move them.
    Clear();
    SelectClipRgn(dc, a);
    SetViewportOrgEx(dc, -20, 0, nullptr);
    FillRect(dc, &all, red);  // device -20 ... 180, of which the clip keeps 0 ... 50
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Ink(), (RECT{0, 0, 50, 50}));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(got);
    DeleteObject(red);
}

TEST_F(Draw, PatternBrushesTileFromTheDeviceOrigin) {
    // The classic scroll-bar dither: an 8 x 8 one-bit checkerboard (rows of one WORD).
    WORD rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = (i & 1) ? 0x5555 : 0xAAAA;  // leftmost pixel is the top bit
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
    ASSERT_NE(bits, nullptr);
    HBRUSH dither = CreatePatternBrush(bits);
    ASSERT_NE(dither, nullptr);
    DeleteObject(bits);      // the brush keeps its own copy
    SetTextColor(dc, kRed);  // 0 bits
    SetBkColor(dc, kBlue);   // 1 bits
    RECT r{3, 3, 19, 11};
    FillRect(dc, &r, dither);
    for (int y = 3; y < 11; ++y)
        for (int x = 3; x < 19; ++x)
            ASSERT_EQ(Px(x, y), ((x + y) & 1) ? kRed : kBlue) << x << "," << y;
    EXPECT_EQ(Px(2, 3), kWhite);
    // Shapes fill with it too, and PatBlt copies it.
    SelectObject(dc, dither);
    PatBlt(dc, 40, 40, 4, 4, PATCOPY);
    EXPECT_EQ(Px(40, 40), kBlue);
    EXPECT_EQ(Px(41, 40), kRed);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 60, 60, 70, 70);
    EXPECT_EQ(Px(60, 60), kBlue);
    EXPECT_EQ(Px(61, 60), kRed);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(dither);
}
