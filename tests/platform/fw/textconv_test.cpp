#include "platform/fw/textconv.h"

#include <gtest/gtest.h>

using pelmo::fw::IsValidUtf8;
using pelmo::fw::ToDisplayUtf8;
using pelmo::fw::Utf16ToAnsi;

TEST(TextConvTest, ValidUtf8PassesUnchanged) {
    for (const char* s : {"", "plain", "Grüße", "€ 5", "\xF0\x9F\x93\xBA tv"}) {
        EXPECT_TRUE(IsValidUtf8(s)) << s;
        EXPECT_EQ(ToDisplayUtf8(s), s);
    }
}

TEST(TextConvTest, MalformedUtf8IsRejected) {
    const char* bad[] = {
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xC3",              // truncated
        "\x80",              // stray continuation
        "\xFF",
    };
    for (const char* s : bad)
        EXPECT_FALSE(IsValidUtf8(s)) << static_cast<int>(static_cast<unsigned char>(s[0]));
}

TEST(TextConvTest, OtherBytesReadAsWindows1252) {
    // "Grüße" as the classic platform wrote it, plus the euro sign and curly quotes.
    EXPECT_EQ(ToDisplayUtf8("Gr\xFC\xDF"
                            "e"),
              "Grüße");
    EXPECT_EQ(ToDisplayUtf8("\x80 \x93x\x94"), "€ “x”");
    EXPECT_EQ(ToDisplayUtf8("\x81"), "\xC2\x81");  // unassigned byte: the C1 control
    EXPECT_EQ(ToDisplayUtf8("a\x9F"), "aŸ");
}

TEST(TextConvTest, Utf16ToAnsi) {
    EXPECT_EQ(Utf16ToAnsi(u"News"), "News");
    EXPECT_EQ(Utf16ToAnsi(u"Grüße €"), "Grüße €");
    EXPECT_EQ(Utf16ToAnsi(u"\U0001F4FA"), "\xF0\x9F\x93\xBA");
    const char16_t loneHigh[] = {u'a', 0xD83D, u'b'};
    EXPECT_EQ(Utf16ToAnsi(std::u16string_view(loneHigh, 3)),
              "a\xEF\xBF\xBD"
              "b");
    const char16_t loneLow[] = {0xDCFA};
    EXPECT_EQ(Utf16ToAnsi(std::u16string_view(loneLow, 1)), "\xEF\xBF\xBD");
    const char16_t highAtEnd[] = {u'x', 0xD800};
    EXPECT_EQ(Utf16ToAnsi(std::u16string_view(highAtEnd, 2)), "x\xEF\xBF\xBD");
    const char16_t withNul[] = {u'a', 0, u'b'};
    EXPECT_EQ(Utf16ToAnsi(std::u16string_view(withNul, 3)), std::string("a\0b", 3));
}
