#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/gdi/gdi_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

}  // namespace

class Text : public GdiFixture {
protected:
    HFONT Font(const char* face, int height, int weight = 0, int charset = ANSI_CHARSET) {
        HFONT f = CreateFont(height, 0, 0, 0, weight, 0, 0, 0, charset, 0, 0, 0, 0, face);
        fonts_.push_back(f);
        return f;
    }
    void TearDown() override {
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        for (HFONT f : fonts_) DeleteObject(f);
        GdiFixture::TearDown();
    }
    std::vector<HFONT> fonts_;
};

TEST_F(Text, FacesResolveWithMetricsThatAddUp) {
    struct Case {
        const char* face;
        int height;
        int cell;  // expected tmHeight, 0 = don't care
        bool fixed;
    } cases[] = {
        {"Terminal", -11, 12, true},  // the classic terminal's 12-pixel cell
        {"Terminal", -12, 12, true},
        {"MS Sans Serif", -11, 13, false},
        {"Small Fonts", -9, 0, false},
        {"WebDings", -16, 16, true},
        {"No Such Face At All", -14, 0, false},
        {"MS Sans Serif", 20, 20, false},   // positive: the cell height
        {"WebDings", -100000, 1024, true},  // absurd heights are capped, not allocated
    };
    for (const Case& c : cases) {
        SelectObject(dc, Font(c.face, c.height));
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(dc, &tm)) << c.face;
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << c.face;
        if (c.cell) {
            EXPECT_EQ(tm.tmHeight, c.cell) << c.face << " " << c.height;
        }
        // Outline faces: a negative height is the character height (cell less leading).
        // The pixel face for "Terminal" has its nearest strike instead.
        if (c.height < 0 && c.height > -1024 && std::strcmp(c.face, "Terminal") != 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << c.face;
        }
        EXPECT_GT(tm.tmAveCharWidth, 0) << c.face;
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth) << c.face;
        // The pitch bit is set for variable pitch, as on the classic platform.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, c.fixed) << c.face;
        SIZE s;
        ASSERT_TRUE(GetTextExtentPoint32(dc, "Mm", 2, &s));
        EXPECT_EQ(s.cy, tm.tmHeight) << c.face;
        if (c.fixed) {
            EXPECT_EQ(s.cx, 2 * tm.tmAveCharWidth) << c.face;
        }
        char face[LF_FACESIZE];
        EXPECT_GT(GetTextFace(dc, sizeof face, face), 0);
        EXPECT_STREQ(face, c.face);
    }
    // The terminal face keeps the classic 8 x 12 cell at the sizes the system asks for.
    for (int h : {-11, -12, 12}) {
        SelectObject(dc, Font("Terminal", h));
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        EXPECT_EQ(tm.tmAveCharWidth, 8) << h;
        EXPECT_EQ(tm.tmHeight, 12) << h;
        SIZE s;
        GetTextExtentPoint32(dc, "Fps 1", 5, &s);
        EXPECT_EQ(s.cx, 40) << h;
    }
    // Dialog base units come from the dialog font's average width and height.
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_GE(tm.tmAveCharWidth, 5);
    EXPECT_LE(tm.tmAveCharWidth, 7);
}

TEST_F(Text, TextOutInksWithinItsExtentAndPaintsTheBackgroundWhenOpaque) {
    SelectObject(dc, Font("Terminal", -11));
    SIZE s;
    GetTextExtentPoint32(dc, "Hello", 5, &s);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 20, 30, "Hello", 5);
    RECT ink = Ink();
    EXPECT_GE(ink.left, 20);
    EXPECT_GE(ink.top, 30);
    EXPECT_LE(ink.right, 20 + s.cx);
    EXPECT_LE(ink.bottom, 30 + s.cy);
    EXPECT_GT(CountNot(ink, kWhite), 10);

    Clear();
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextColor(dc, RGB(0, 255, 0));
    TextOut(dc, 20, 30, "Hello", 5);
    EXPECT_EQ(Ink(), (RECT{20, 30, 20 + s.cx, 30 + s.cy}));
    EXPECT_GT(CountNot(RECT{20, 30, 20 + s.cx, 30 + s.cy}, RGB(0, 0, 255)), 10);

    // Alignment: right/bottom puts the text's cell to the left of and above the point.
    Clear();
    SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
    TextOut(dc, 100, 80, "Hello", 5);
    EXPECT_EQ(Ink(), (RECT{100 - s.cx, 80 - s.cy, 100, 80}));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
}

TEST_F(Text, DrawTextAlignsWithinItsRectangle) {
    SelectObject(dc, Font("Terminal", -11));
    SetBkColor(dc, kBlack);  // opaque cells show exactly where the text went
    SIZE s;
    GetTextExtentPoint32(dc, "abc", 3, &s);
    const RECT box{20, 10, 120, 60};
    struct Case {
        UINT format;
        LONG left, top;
    } cases[] = {
        {DT_LEFT | DT_TOP | DT_SINGLELINE, 20, 10},
        {DT_CENTER | DT_SINGLELINE, 20 + (100 - s.cx) / 2, 10},
        {DT_RIGHT | DT_SINGLELINE, 120 - s.cx, 10},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, 20 + (100 - s.cx) / 2, 10 + (50 - s.cy) / 2},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 120 - s.cx, 60 - s.cy},
        {DT_VCENTER, 20, 10},  // vertical centring needs a single line
    };
    for (const Case& c : cases) {
        Clear();
        RECT r = box;
        int h = DrawText(dc, "abc", -1, &r, c.format);
        EXPECT_EQ(Ink(), (RECT{c.left, c.top, c.left + s.cx, c.top + s.cy}))
            << std::hex << c.format;
        EXPECT_EQ(h, c.top - 10 + s.cy) << std::hex << c.format;
    }
    // Text is clipped to the rectangle unless DT_NOCLIP.
    Clear();
    RECT narrow{20, 10, 25, 60};
    DrawText(dc, "abc", -1, &narrow, DT_SINGLELINE);
    EXPECT_EQ(Ink().right, 25);
    Clear();
    DrawText(dc, "abc", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(Ink().right, 20 + s.cx);
}

TEST_F(Text, TheTextRectangleAndAClipWithAHoleBothClip) {
    SelectObject(dc, Font("Terminal", -11));
    SetBkColor(dc, kBlack);
    SetTextColor(dc, RGB(255, 0, 0));
    HRGN clip = CreateRectRgn(0, 0, 40, kH), right = CreateRectRgn(60, 0, kW, kH);
    CombineRgn(clip, clip, right, RGN_OR);
    RECT box{10, 10, 90, 30};
    auto untouchedOutside = [&](const char* what) {
        SelectClipRgn(dc, nullptr);  // reading pixels is clipped too
        EXPECT_EQ(CountNot(RECT{40, 0, 60, kH}, kWhite), 0) << what << ": the hole";
        EXPECT_EQ(CountNot(RECT{90, 0, kW, kH}, kWhite), 0) << what << ": right of the box";
        EXPECT_EQ(CountNot(RECT{0, 30, kW, kH}, kWhite), 0) << what << ": below the box";
        EXPECT_EQ(CountNot(RECT{0, 0, 10, kH}, kWhite), 0) << what << ": left of the box";
    };
    RECT r = box;
    SelectClipRgn(dc, clip);
    DrawText(dc, "WWWWWWWWWWWWWWWWWWWW", -1, &r, DT_SINGLELINE);
    untouchedOutside("DrawText");
    EXPECT_GT(CountNot(RECT{10, 10, 40, 30}, kWhite), 0);
    EXPECT_GT(CountNot(RECT{60, 10, 90, 30}, kWhite), 0);
    Clear();
    SelectClipRgn(dc, clip);
    ExtTextOut(dc, 10, 10, ETO_CLIPPED | ETO_OPAQUE, &box, "WWWWWWWWWWWWWWWWWWWW", 20, nullptr);
    untouchedOutside("ExtTextOut");
    EXPECT_EQ(Px(12, 28), kBlack);
    EXPECT_EQ(Px(88, 28), kBlack);
    DeleteObject(clip);
    DeleteObject(right);
}

TEST_F(Text, FormatZeroBreaksOnlyAtLineFeedsAndCalcRectMeasures) {
    SelectObject(dc, Font("Terminal", -11));
    SetBkColor(dc, kBlack);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    const char* banner =
        "PelmoTV CCD+VCR (Build 1763, Oct 24 1999)\n\n!!! No TV hardware found !!!";
    SIZE first, third;
    GetTextExtentPoint32(dc, banner, 41, &first);
    GetTextExtentPoint32(dc, "!!! No TV hardware found !!!", 28, &third);
    RECT calc{10, 10, 360, 288};
    int h = DrawText(dc, banner, -1, &calc, DT_CALCRECT);
    EXPECT_EQ(h, 3 * tm.tmHeight);
    EXPECT_EQ(calc.right, 10 + first.cx);
    EXPECT_EQ(calc.bottom, 10 + 3 * tm.tmHeight);

    RECT r{10, 10, 190, 110};  // narrower than the first line: no wrapping without DT_WORDBREAK
    EXPECT_EQ(DrawText(dc, banner, -1, &r, 0), 3 * tm.tmHeight);
    EXPECT_EQ(Ink(kWhite, RECT{0, 10, kW, 10 + tm.tmHeight}),
              (RECT{10, 10, 190, 10 + tm.tmHeight}));
    EXPECT_EQ(Ink(kWhite, RECT{0, 10 + tm.tmHeight, kW, 10 + 2 * tm.tmHeight}),
              (RECT{0, 0, 0, 0}));  // empty line
    EXPECT_EQ(
        Ink(kWhite, RECT{0, 10 + 2 * tm.tmHeight, kW, kH}),
        (RECT{10, 10 + 2 * tm.tmHeight, std::min<LONG>(190, 10 + third.cx), 10 + 3 * tm.tmHeight}));

    // A table of lines with CR LF and a trailing line feed.
    Clear();
    RECT t{0, 0, kW, kH};
    EXPECT_EQ(DrawText(dc, "a\r\nbb\nccc\n", -1, &t, DT_CALCRECT), 4 * tm.tmHeight);
    EXPECT_EQ(t.right, 3 * tm.tmAveCharWidth);
    // DT_SINGLELINE ignores the line feeds.
    RECT one{0, 0, kW, kH};
    EXPECT_EQ(DrawText(dc, "a\nb", -1, &one, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
    EXPECT_EQ(one.right, 2 * tm.tmAveCharWidth);
    // Word breaking wraps at spaces to the width of the rectangle.
    RECT wrap{0, 0, 6 * tm.tmAveCharWidth, kH};
    EXPECT_EQ(DrawText(dc, "one two three", -1, &wrap, DT_WORDBREAK | DT_CALCRECT),
              3 * tm.tmHeight);
    // Tabs expand to stops of eight average characters.
    RECT tab{0, 0, kW, kH};
    DrawText(dc, "a\tb", -1, &tab, DT_EXPANDTABS | DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(tab.right, 9 * tm.tmAveCharWidth);
}

TEST_F(Text, PrefixesUnderlineOrStayLiteral) {
    SelectObject(dc, Font("Terminal", -11));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    RECT calc{0, 0, kW, kH};
    DrawText(dc, "&Save", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, 4 * tm.tmAveCharWidth);  // the '&' takes no room
    RECT lit{0, 0, kW, kH};
    DrawText(dc, "&Save", -1, &lit, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(lit.right, 5 * tm.tmAveCharWidth);
    RECT amp{0, 0, kW, kH};
    DrawText(dc, "a&&b", -1, &amp, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(amp.right, 3 * tm.tmAveCharWidth);

    // The underline of "&Save" sits under the S only, below the baseline.
    RECT r{10, 10, 150, 40};
    DrawText(dc, "&Save", -1, &r, DT_SINGLELINE);
    int underlineRow = -1;
    for (int y = 10 + tm.tmAscent; y < 10 + tm.tmHeight; ++y)
        if (CountNot(RECT{10, y, 10 + tm.tmAveCharWidth, y + 1}, kWhite) == tm.tmAveCharWidth)
            underlineRow = y;
    ASSERT_GE(underlineRow, 0);
    EXPECT_EQ(CountNot(RECT{10 + tm.tmAveCharWidth, underlineRow, 150, underlineRow + 1}, kWhite),
              0);
}

TEST_F(Text, InvalidUtf8IsShownAsWindows1252) {
    // "é" and "€" as Windows-1252 bytes draw exactly as their UTF-8 forms.
    struct Case {
        const char* cp1252;
        const char* utf8;
    } cases[] = {
        {"caf\xe9", "caf\xc3\xa9"},
        {"\x80 5", "\xe2\x82\xac 5"},
        {"\xc3(", "\xc3\x83("},                            // a lead byte without its continuation
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},  // an encoded surrogate is not UTF-8
    };
    HFONT f = Font("MS Sans Serif", -11);
    SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    auto surface = PelmoGetDCSurface(dc);
    for (const Case& c : cases) {
        Clear();
        TextOut(dc, 5, 5, c.cp1252, static_cast<int>(std::strlen(c.cp1252)));
        auto a = surface->Copy(surface->bounds());
        Clear();
        TextOut(dc, 5, 5, c.utf8, static_cast<int>(std::strlen(c.utf8)));
        auto b = surface->Copy(surface->bounds());
        EXPECT_EQ(a, b) << c.utf8;
        SIZE sa, sb;
        GetTextExtentPoint32(dc, c.cp1252, static_cast<int>(std::strlen(c.cp1252)), &sa);
        GetTextExtentPoint32(dc, c.utf8, static_cast<int>(std::strlen(c.utf8)), &sb);
        EXPECT_EQ(sa.cx, sb.cx) << c.utf8;
    }
}

TEST_F(Text, WebDingsDrawsTheRecordDotAndThePauseBars) {
    SelectObject(dc, Font("WebDings", -16, FW_BOLD, SYMBOL_CHARSET));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    const COLORREF red = RGB(255, 0, 0);
    TextOut(dc, 10, 10, "=", 1);
    RECT dot = Ink();
    // A filled disc: about as wide as high, solid at the centre, empty at the corners.
    LONG w = dot.right - dot.left, h = dot.bottom - dot.top;
    EXPECT_GE(w, 10);
    EXPECT_LE(std::abs(w - h), 1);
    LONG cx = (dot.left + dot.right) / 2, cy = (dot.top + dot.bottom) / 2;
    EXPECT_EQ(Px(cx, cy), red);
    EXPECT_EQ(Px(cx - w / 3, cy), red);
    EXPECT_EQ(Px(dot.left, dot.top), kWhite);
    EXPECT_EQ(Px(dot.right - 1, dot.bottom - 1), kWhite);

    Clear();
    TextOut(dc, 10, 10, ";", 1);
    RECT bars = Ink();
    EXPECT_GT(bars.bottom - bars.top, bars.right - bars.left);  // taller than wide
    // Two solid vertical bars with a gap between them along the middle row.
    LONG mid = (bars.top + bars.bottom) / 2;
    int runs = 0;
    bool in = false;
    for (LONG x = bars.left; x < bars.right; ++x) {
        bool on = Px(x, mid) == red;
        if (on && !in) ++runs;
        in = on;
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Px((bars.left + bars.right) / 2, mid), kWhite);

    // The symbol scales with the requested height, and DT_RIGHT puts it at the right edge.
    Clear();
    SelectObject(dc, Font("WebDings", -32, FW_BOLD, SYMBOL_CHARSET));
    RECT r{0, 0, 150, 50};
    DrawText(dc, "=", 1, &r, DT_RIGHT);
    RECT big = Ink();
    EXPECT_GE(big.right - big.left, 2 * w - 2);
    EXPECT_GT(big.right, 140);
    EXPECT_LE(big.right, 150);
}

TEST_F(Text, DrawStateDisabledIsEmbossedInHighlightAndShadow) {
    Clear(PelmoSysColor(15));
    SelectObject(dc, Font("MS Sans Serif", -11));
    SetTextColor(dc, RGB(255, 0, 0));  // not used for the disabled look
    const char* label = "&Channels";
    EXPECT_TRUE(DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(label), 0, 10, 10, 0, 0,
                          DST_PREFIXTEXT | DSS_DISABLED));
    int shadow = 0, hilight = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            COLORREF c = Px(x, y);
            if (c == PelmoSysColor(15)) continue;
            if (c == PelmoSysColor(16))
                ++shadow;
            else if (c == PelmoSysColor(20))
                ++hilight;
            else
                ++other;  // no text colour, no blended edges: drawn as through a one-bit mask
        }
    EXPECT_GT(shadow, 20);
    EXPECT_GT(hilight, 5);
    EXPECT_EQ(other, 0);
    // The highlight lies one pixel below and right of the shadow: the lowest, rightmost
    // inked row is highlight only.
    RECT ink = Ink(PelmoSysColor(15), RECT{0, 0, 120, 40});
    for (LONG x = ink.left; x < ink.right; ++x)
        EXPECT_NE(Px(x, ink.bottom - 1), PelmoSysColor(16)) << x;

    // Enabled text through DrawState uses the text colour.
    Clear();
    SetTextColor(dc, kBlack);
    DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(label), 0, 10, 10, 0, 0,
              DST_PREFIXTEXT);
    EXPECT_GT(CountNot(RECT{0, 0, 120, 40}, kWhite), 20);
}

TEST_F(Text, GlyphsComeFromTheCacheTheSecondTime) {
    // Same text, same font object recreated: identical pixels, and fast enough to be
    // cached (not timed here; the benchmark measures it).
    HFONT a = Font("Terminal", -11);
    SelectObject(dc, a);
    TextOut(dc, 0, 0, "25 Fps", 6);
    auto surface = PelmoGetDCSurface(dc);
    auto first = surface->Copy(surface->bounds());
    Clear();
    HFONT b = Font("Terminal", -11);
    SelectObject(dc, b);
    TextOut(dc, 0, 0, "25 Fps", 6);
    EXPECT_EQ(surface->Copy(surface->bounds()), first);
}

TEST_F(Text, EllipsisAndPerCharacterExtents) {
    SelectObject(dc, Font("Terminal", -11));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    const int cw = tm.tmAveCharWidth;
    RECT r{0, 0, 10 * cw, 20};
    DrawText(dc, "abcdefghijklmnop", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(r.right, 10 * cw);  // seven letters and "..."
    RECT p{0, 0, 12 * cw, 20};
    DrawText(dc, "C:\\long\\path\\file.avi", -1, &p,
             DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(p.right, 12 * cw);
    RECT fits{0, 0, 10 * cw, 20};
    DrawText(dc, "short", -1, &fits, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(fits.right, 5 * cw);

    // Extents per byte: a two-byte character ends at the same place for both its bytes.
    const char* text = "a\xc3\xa9z";
    int dx[4] = {};
    int fit = 0;
    SIZE s;
    ASSERT_TRUE(GetTextExtentExPoint(dc, text, 4, 2 * cw, &fit, dx, &s));
    EXPECT_EQ(dx[0], cw);
    EXPECT_EQ(dx[1], 2 * cw);
    EXPECT_EQ(dx[2], 2 * cw);
    EXPECT_EQ(dx[3], 3 * cw);
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(s.cx, 3 * cw);
}

TEST_F(Text, ExtTextOutFillsAndClipsToItsRectangle) {
    // The solid-fill idiom: no text, an opaque rectangle in the background colour.
    SetBkColor(dc, RGB(10, 20, 30));
    RECT r{5, 6, 25, 16};
    EXPECT_TRUE(ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    EXPECT_EQ(Ink(), r);
    EXPECT_EQ(CountNot(r, RGB(10, 20, 30)), 0);

    Clear();
    SelectObject(dc, Font("Terminal", -11));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SetBkMode(dc, TRANSPARENT);
    RECT clip{10, 10, 10 + 2 * tm.tmAveCharWidth, 40};
    ExtTextOut(dc, 10, 10, ETO_CLIPPED, &clip, "WWWW", 4, nullptr);
    RECT ink = Ink();
    EXPECT_LE(ink.right, clip.right);
    EXPECT_GT(ink.right, clip.left);
    // Explicit advances spread the characters out.
    Clear();
    int dx[] = {20, 20, 20};
    ExtTextOut(dc, 10, 10, 0, nullptr, "III", 3, dx);
    EXPECT_GE(Ink().right - Ink().left, 41);
}

TEST_F(Text, WeightItalicUnderlineAndStrikeOutChangeTheInk) {
    auto ink = [&](int weight, BYTE italic, BYTE underline, BYTE strike, RECT* box) {
        Clear();
        LOGFONTA lf{};
        lf.lfHeight = -11;
        lf.lfWeight = weight;
        lf.lfItalic = italic;
        lf.lfUnderline = underline;
        lf.lfStrikeOut = strike;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        HFONT f = CreateFontIndirect(&lf);
        fonts_.push_back(f);
        SelectObject(dc, f);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, 10, 10, "Hlll", 4);
        *box = Ink();
        return CountNot(RECT{0, 0, kW, kH}, kWhite);
    };
    RECT plain, bold, italic, under, strike;
    int nPlain = ink(FW_NORMAL, 0, 0, 0, &plain);
    int nBold = ink(FW_BOLD, 0, 0, 0, &bold);
    ink(FW_NORMAL, 1, 0, 0, &italic);
    ink(FW_NORMAL, 0, 1, 0, &under);
    int nStrike = ink(FW_NORMAL, 0, 0, 1, &strike);
    EXPECT_GT(nBold, nPlain + 4);
    EXPECT_GT(under.bottom, plain.bottom);  // a line below the baseline
    EXPECT_GT(nStrike, nPlain + 4);         // a line through the letters (crossing the H bar)
    EXPECT_EQ(strike.bottom, plain.bottom);
    // Slanted: the letters' tops lean right, so the ink reaches further right.
    EXPECT_GT(italic.right, plain.right);
}
