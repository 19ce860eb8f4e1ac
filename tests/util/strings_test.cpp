#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/pelmo_string.h"
#include "util/percent.h"
#include "util/tokenize.h"
#include "tests/support/temp_folder.h"

namespace {

struct ReplaceCase {
    const char* text;
    const char* find;
    const char* with;
    const char* all;
    const char* first;
};

TEST(PelmoStringTest, ReplaceAllAndFirst) {
    const ReplaceCase cases[] = {
        // Four backslashes in a row leave two after one pass: replaced text is not rescanned.
        {"a\\\\\\\\b", "\\\\", "\\", "a\\\\b", "a\\\\\\b"},
        {"D:\\\\x\\\\y", "\\\\", "\\", "D:\\x\\y", "D:\\x\\\\y"},
        {"aaa", "a", "aa", "aaaaaa", "aaaa"},
        {"one two one", "one", nullptr, " two ", " two one"},
        {"one two one", "one", "", " two ", " two one"},
        {"abc", "x", "y", "abc", "abc"},
        {"abc", "", "y", "abc", "abc"},
        {"abc", nullptr, "y", "abc", "abc"},
        {"", "a", "b", "", ""},
        {"abab", "ab", "ba", "baba", "baab"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.text);
        PelmoString all(c.text);
        const PelmoString allCopy = all.ReplaceAll(c.find, c.with);
        EXPECT_STREQ(all, c.all);
        EXPECT_STREQ(allCopy, c.all);

        PelmoString first(c.text);
        const PelmoString firstCopy = first.ReplaceFirst(c.find, c.with);
        EXPECT_STREQ(first, c.first);
        EXPECT_STREQ(firstCopy, c.first);
    }
}

TEST(PelmoStringTest, ReturnedCopyIsIndependent) {
    PelmoString text("a-b");
    PelmoString copy = text.ReplaceAll("-", "+");
    copy.ReplaceAll("+", "*");
    EXPECT_STREQ(text, "a+b");
    EXPECT_STREQ(copy, "a*b");
}

TEST(PelmoStringTest, LeftRightMidWrapTheStringOperations) {
    const PelmoString text("PelmoCCD");
    EXPECT_STREQ(text.Left(5), "Pelmo");
    EXPECT_STREQ(text.Left(0), "");
    EXPECT_STREQ(text.Left(99), "PelmoCCD");
    EXPECT_STREQ(text.Right(3), "CCD");
    EXPECT_STREQ(text.Right(99), "PelmoCCD");
    EXPECT_STREQ(text.Mid(5), "CCD");
    EXPECT_STREQ(text.Mid(0), "PelmoCCD");
    EXPECT_STREQ(text.Mid(99), "");
}

TEST(PelmoStringTest, SerializeRoundTripsTheText) {
    TempFolder folder("pelmo-util");
    const std::string file = folder.File("text.bin");
    const std::string longText(300, 'x');  // beyond the one-byte length prefix
    {
        CFile out(file.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&out, CArchive::store);
        PelmoString("Das Erste").Serialize(ar);
        PelmoString("").Serialize(ar);
        PelmoString(longText.c_str()).Serialize(ar);
        ar.Close();
    }
    {
        CFile in(file.c_str(), CFile::modeRead);
        CArchive ar(&in, CArchive::load);
        PelmoString first("stale"), empty("stale"), last;
        first.Serialize(ar);
        empty.Serialize(ar);
        last.Serialize(ar);
        EXPECT_STREQ(first, "Das Erste");
        EXPECT_STREQ(empty, "");
        EXPECT_EQ(last.GetText().Str(), longText);
        ar.Close();
    }
}

TEST(PercentTest, RoundsHalfUp) {
    const struct {
        int total, part, expected;
    } cases[] = {
        {839, 419, 50}, {839, 0, 0}, {839, 839, 100},
        {839, 4, 0},    {839, 5, 1}, {200, 1, 1},  // 0.5 rounds up
        {3, 1, 33},     {3, 2, 67},  {0, 5, 0},    // no total, no share
    };
    for (const auto& c : cases)
        EXPECT_EQ(Percent(c.total, c.part), c.expected) << c.total << " " << c.part;
}

struct Piece {
    std::string text;
    std::string separators;
    bool operator==(const Piece&) const = default;
};

std::vector<Piece> Split(const char* text, const char* separators, int limit,
                         std::string* leadingOut = nullptr) {
    PelmoTokenArray tokens;
    CString leading("stale");
    Tokenize(CString(text), separators, limit, tokens, leading);
    if (leadingOut) *leadingOut = static_cast<LPCTSTR>(leading);
    std::vector<Piece> pieces;
    for (const auto& token : tokens)
        pieces.push_back(
            {static_cast<LPCTSTR>(token->m_text), static_cast<LPCTSTR>(token->m_separators)});
    return pieces;
}

TEST(TokenizeTest, SplitsAtRunsOfSeparators) {
    std::string leading;
    EXPECT_EQ(Split(";;a;b;;c;", ";", -1, &leading),
              (std::vector<Piece>{{"a", ";"}, {"b", ";;"}, {"c", ";"}}));
    EXPECT_EQ(leading, ";;");

    // Any character of a longer separator string separates; a run mixes them.
    EXPECT_EQ(Split("D:\\Video/\\news.avi", "\\/", -1, &leading),
              (std::vector<Piece>{{"D:", "\\"}, {"Video", "/\\"}, {"news.avi", ""}}));
    EXPECT_EQ(leading, "");

    EXPECT_EQ(Split("abc", ";", -1), (std::vector<Piece>{{"abc", ""}}));
    EXPECT_EQ(Split("", ";", -1, &leading), (std::vector<Piece>{}));
    EXPECT_EQ(leading, "");
    EXPECT_EQ(Split(";;;", ";", -1, &leading), (std::vector<Piece>{}));
    EXPECT_EQ(leading, ";;;");
    EXPECT_EQ(Split("a;b", nullptr, -1), (std::vector<Piece>{{"a;b", ""}}));
}

TEST(TokenizeTest, LimitStopsTheSplit) {
    EXPECT_EQ(Split("a;b;c;d", ";", 2), (std::vector<Piece>{{"a", ";"}, {"b", ";"}}));
    EXPECT_EQ(Split("a;b", ";", 5), (std::vector<Piece>{{"a", ";"}, {"b", ""}}));
    EXPECT_EQ(Split("a;b", ";", 0), (std::vector<Piece>{}));
}

TEST(TokenizeTest, AppendsToWhatTheArrayHolds) {
    PelmoTokenArray tokens;
    CString leading;
    Tokenize(CString("a b"), " ", -1, tokens, leading);
    Tokenize(CString("c d e"), " ", 3, tokens, leading);
    ASSERT_EQ(tokens.size(), 3u);  // the limit counts every entry of the array
    EXPECT_STREQ(tokens[2]->m_text, "c");
}

TEST(GetTokenTest, Examples) {
    const struct {
        const char* text;
        int index;
        const char* separators;
        const char* expected;
    } cases[] = {
        {"a;;b", 2, ";", "b"},  // a doubled separator takes the general path
        {"a;;b", 1, ";", "a"}, {"a;;b", 3, ";", ""},        {"a;b;c", 2, ";", "b"},
        {";a;b", 1, ";", "a"},  // leading separators are stripped
        {"a;b;c", 4, ";", ""}, {"a;b;c", 0, ";", ""},       {"a;b;c", -1, ";", ""},
        {"a;b;", 3, ";", ""},  {"12\tZDF", 2, "\t", "ZDF"}, {"x, y,,z", 3, ", ", "z"},
        {"", 1, ";", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetToken(PelmoString(c.text), c.index, c.separators), c.expected)
            << c.text << " #" << c.index;
}

}  // namespace
