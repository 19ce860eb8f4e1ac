#include "platform/fw/cstring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

TEST(CStringTest, ConstructionAndComparison) {
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(static_cast<LPCTSTR>(empty), "");
    EXPECT_TRUE(CString(static_cast<LPCTSTR>(nullptr)).IsEmpty());
    EXPECT_EQ(CString("abcdef", 3), "abc");
    EXPECT_EQ(CString('x', 3), "xxx");

    CString a("abc");
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(a != CString("abd"));
    EXPECT_TRUE(a < "abd");
    EXPECT_TRUE("ab" < a);
    EXPECT_EQ(a.Compare("abc"), 0);
    EXPECT_LT(a.Compare("b"), 0);
    EXPECT_EQ(CString("HeLLo").CompareNoCase("hello"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);

    CString s = a + "-" + CString("d") + 'e';
    s += 'f';
    s += "gh";
    EXPECT_EQ(s, "abc-defgh");
    EXPECT_EQ(s.GetLength(), 9);
    EXPECT_EQ('<' + a, "<abc");
    s = s;  // self-assignment keeps the text
    EXPECT_EQ(s, "abc-defgh");
    s = static_cast<LPCTSTR>(s) + 4;  // assigning a pointer into itself
    EXPECT_EQ(s, "defgh");
}

TEST(CStringTest, IndexAccessOutOfRangeIsHarmless) {
    CString s("abc");
    EXPECT_EQ(s[1], 'b');
    EXPECT_EQ(s[size_t{2}], 'c');
    EXPECT_EQ(s[3u], '\0');
    EXPECT_EQ(s[-1], '\0');
    EXPECT_EQ(s.GetAt(3), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
    s.SetAt(0, 'X');
    s.SetAt(5, 'Y');
    EXPECT_EQ(s, "Xbc");
}

TEST(CStringTest, PartsClampTheirArguments) {
    struct Case {
        const char* what;
        CString got;
        const char* want;
    };
    CString s("Hello");
    const Case cases[] = {
        {"Left 2", s.Left(2), "He"},
        {"Left -1", s.Left(-1), ""},
        {"Left 99", s.Left(99), "Hello"},
        {"Right 3", s.Right(3), "llo"},
        {"Right 99", s.Right(99), "Hello"},
        {"Right -2", s.Right(-2), ""},
        {"Mid 1", s.Mid(1), "ello"},
        {"Mid 5", s.Mid(5), ""},
        {"Mid 9", s.Mid(9), ""},
        {"Mid -3", s.Mid(-3), "Hello"},
        {"Mid 1,2", s.Mid(1, 2), "el"},
        {"Mid 3,99", s.Mid(3, 99), "lo"},
        {"Mid 1,-1", s.Mid(1, -1), ""},
        {"SpanIncl", s.SpanIncluding("Hel"), "Hell"},
        {"SpanExcl", s.SpanExcluding("lo"), "He"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(CStringTest, FindAndReverseFind) {
    CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 4), -1);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("b.c", 3), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find("", 5), 5);
    EXPECT_EQ(s.Find("", 6), -1);
    EXPECT_EQ(s.Find("a.b.c.d"), -1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('a'), 0);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(CString().ReverseFind('a'), -1);
    EXPECT_EQ(s.FindOneOf("cb"), 2);
}

TEST(CStringTest, ReplaceCountsAndDoesNotRescan) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        int count;
        const char* want;
    };
    const Case cases[] = {
        {"a\\\\\\\\b", "\\\\", "\\", 2, "a\\\\b"},  // four backslashes become two in one pass
        {"aaa", "a", "aa", 3, "aaaaaa"},
        {"abcabc", "bc", "", 2, "aa"},
        {"abcabc", "bc", nullptr, 2, "aa"},
        {"abc", "", "x", 0, "abc"},
        {"abc", "zz", "x", 0, "abc"},
        {"", "a", "b", 0, ""},
        {"xyx", "x", "yy", 2, "yyyyy"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text << " " << c.from;
        EXPECT_EQ(s, c.want) << c.text << " " << c.from;
    }
    CString s("a-b-c");
    EXPECT_EQ(s.Replace('-', '+'), 2);
    EXPECT_EQ(s, "a+b+c");
    EXPECT_EQ(s.Replace('+', '+'), 0);
    EXPECT_EQ(s.Remove('+'), 2);
    EXPECT_EQ(s, "abc");
    // Arguments that point into the string itself.
    CString self("abab");
    EXPECT_EQ(self.Replace(static_cast<LPCTSTR>(self) + 2, "x"), 2);
    EXPECT_EQ(self, "xx");
}

TEST(CStringTest, InsertDeleteCaseAndTrim) {
    CString s("ace");
    EXPECT_EQ(s.Insert(1, 'b'), 4);
    EXPECT_EQ(s.Insert(3, "d"), 5);
    EXPECT_EQ(s.Insert(99, "!"), 6);
    EXPECT_EQ(s.Insert(-5, '<'), 7);
    EXPECT_EQ(s, "<abcde!");
    EXPECT_EQ(s.Delete(0), 6);
    EXPECT_EQ(s.Delete(4, 99), 4);
    EXPECT_EQ(s.Delete(9, 1), 4);
    EXPECT_EQ(s, "abcd");

    CString u("Grüße AbC");
    u.MakeUpper();
    EXPECT_EQ(u, "GRüßE ABC");  // non-ASCII bytes are left alone
    u.MakeLower();
    EXPECT_EQ(u, "grüße abc");

    CString t(" \t x y \r\n");
    t.TrimLeft();
    EXPECT_EQ(t, "x y \r\n");
    t.TrimRight();
    EXPECT_EQ(t, "x y");
    CString d("..;x;..");
    d.TrimLeft('.');
    EXPECT_EQ(d, ";x;..");
    d.TrimRight(".;");
    EXPECT_EQ(d, ";x");
    CString all("....");
    all.TrimRight(".");
    EXPECT_TRUE(all.IsEmpty());
}

TEST(CStringTest, Format) {
    CString s;
    s.Format("%d\t%s", 175, "News");
    EXPECT_EQ(s, "175\tNews");
    EXPECT_EQ(s.GetLength(), 8);
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
    std::string big(1000, 'z');
    s.Format("[%s]%05.1f", big.c_str(), 3.14159);
    EXPECT_EQ(s.GetLength(), 1002 + 5);
    EXPECT_EQ(s.Right(6), "]003.1");
    s.AppendFormat("%c", '!');
    EXPECT_EQ(s.Right(2), "1!");
}

TEST(CStringTest, GetBufferAndReleaseBuffer) {
    CString s("abc");
    char* p = s.GetBuffer(10);
    EXPECT_STREQ(p, "abc");
    std::snprintf(p, 11, "%s", "0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "0123456789");

    p = s.GetBuffer(0);  // smaller than the text: the text stays whole
    EXPECT_STREQ(p, "0123456789");
    p[2] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "01");

    p = s.GetBuffer(4);
    std::memcpy(p, "wxyz", 4);
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, "wxy");

    p = s.GetBufferSetLength(2);
    EXPECT_EQ(s.GetLength(), 2);
    p[0] = 'Q';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "Qx");

    // A buffer that is released untouched keeps the old text.
    s.GetBuffer(100);
    s.ReleaseBuffer();
    EXPECT_EQ(s, "Qx");
    s.FreeExtra();
    EXPECT_EQ(s, "Qx");
}

TEST(CStringTest, LoadStringAndResourceIds) {
    CString s("keep");
    EXPECT_FALSE(s.LoadString(0xE000));
    // A resource id where a text is expected reads as empty, not as a wild pointer.
    CString r(reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(0xE000)));
    EXPECT_TRUE(r.IsEmpty());
}

TEST(CStringTest, ExtractSubString) {
    struct Case {
        const char* full;
        int index;
        char sep;
        BOOL ok;
        const char* want;
    };
    const Case cases[] = {
        {"a;b;c", 0, ';', TRUE, "a"}, {"a;b;c", 2, ';', TRUE, "c"}, {"a;b;c", 3, ';', FALSE, ""},
        {"a;;c", 1, ';', TRUE, ""},   {"", 0, ';', TRUE, ""},       {"abc", 0, ';', TRUE, "abc"},
        {"a\nb", 1, '\n', TRUE, "b"}, {"abc", -1, ';', FALSE, ""},
    };
    for (const Case& c : cases) {
        CString out("junk");
        EXPECT_EQ(AfxExtractSubString(out, c.full, c.index, c.sep), c.ok)
            << c.full << " " << c.index;
        EXPECT_EQ(out, c.want) << c.full << " " << c.index;
    }
    CString out("junk");
    EXPECT_FALSE(AfxExtractSubString(out, nullptr, 0, ';'));
    EXPECT_TRUE(out.IsEmpty());
}
