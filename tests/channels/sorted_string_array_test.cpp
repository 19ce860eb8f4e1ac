#include "channels/sorted_string_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/channels/channel_test_util.h"

namespace {

std::vector<std::string> Entries(const PelmoSortedStringArray& array, BOOL visibleOnly) {
    std::vector<std::string> out;
    for (int i = 0; i < array.GetSize(); ++i) out.push_back(array.GetEntry(i, visibleOnly).Str());
    return out;
}

void Fill(PelmoSortedStringArray& array, const std::vector<std::string>& entries) {
    for (const auto& e : entries) array.Add(CString(std::string_view(e)));
}

std::string Store(PelmoSortedStringArray& array, const TempFolder& folder) {
    const std::string path = folder.File("store.bin");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        array.Serialize(ar);
        ar.Close();
    }
    return ReadBytes(path);
}

// Loads bytes into array; true when the archive ended with end of file.
bool LoadHitEnd(PelmoSortedStringArray& array, const std::string& bytes, const TempFolder& folder) {
    const std::string path = folder.File("load.bin");
    WriteBytes(path, bytes);
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    try {
        array.Serialize(ar);
    } catch (CArchiveException* e) {
        const bool end = e->m_cause == CArchiveException::endOfFile;
        e->Delete();
        return end;
    }
    return false;
}

}  // namespace

TEST(SortedStringArray, SortMergesIdenticalEntriesIntoSeparatorForm) {
    PelmoSortedStringArray array;
    Fill(array, {"b", "a", "b"});
    array.Sort(1);
    EXPECT_EQ(Entries(array, TRUE), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Entries(array, FALSE), (std::vector<std::string>{kSep + "a", kSep + "b"}));
    EXPECT_EQ(array.m_sortTree, nullptr);

    PelmoSortedStringArray empty;
    empty.Sort(1);
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_STREQ(empty.GetRuntimeClass()->m_lpszClassName, "CStringArray");
}

TEST(SortedStringArray, ModesDifferInHowCaseOrders) {
    struct Case {
        int mode;
        std::vector<std::string> in, out;
    } cases[] = {
        // Mode 0 orders by the raw bytes; mode 1 by lowercase first, upper case first among
        // equal lowercase text, and keeps case variants apart.
        {0, {"a", "B"}, {"B", "a"}},
        {1, {"a", "B"}, {"a", "B"}},
        {1, {"55\tabc", "55\tABC", "55\tabc"}, {"55\tABC", "55\tabc"}},
        {1, {"a\xC4", "a"}, {"a\xC4", "a"}},  // high bytes order before the end of the text
    };
    for (const auto& c : cases) {
        PelmoSortedStringArray array;
        Fill(array, c.in);
        array.Sort(c.mode);
        EXPECT_EQ(Entries(array, TRUE), c.out) << "mode " << c.mode << ", first " << c.in.front();
    }
}

TEST(SortedStringArray, MixedFormsSortSeparatorEntriesFirst) {
    // Plain entries appended to a sorted array follow the sorted ones until the next sort.
    struct Case {
        std::string appended;
        std::vector<std::string> first, second;
    } cases[] = {
        {"60", {"175", "48", "60"}, {"175", "48", "60"}},
        {"100", {"175", "48", "100"}, {"100", "175", "48"}},
    };
    for (const auto& c : cases) {
        PelmoSortedStringArray array;
        Fill(array, {kSep + "175", kSep + "48", c.appended});
        array.Sort(1);
        EXPECT_EQ(Entries(array, TRUE), c.first) << c.appended;
        array.Sort(1);
        EXPECT_EQ(Entries(array, TRUE), c.second) << c.appended;
    }
}

TEST(SortedStringArray, GetEntryVisiblePart) {
    PelmoSortedStringArray array;
    Fill(array, {"plain", "key" + kSep + "shown" + kSep + "more", ""});
    EXPECT_EQ(array.GetEntry(0, TRUE).Str(), "plain");
    EXPECT_EQ(array.GetEntry(1, TRUE).Str(), "shown" + kSep + "more");
    EXPECT_EQ(array.GetEntry(1, FALSE).Str(), "key" + kSep + "shown" + kSep + "more");
    EXPECT_EQ(array.GetEntry(2, TRUE).Str(), "");
    EXPECT_EQ(array.GetEntry(3, TRUE).Str(), "");
    EXPECT_EQ(array.GetEntry(-1, FALSE).Str(), "");
}

TEST(SortedStringArray, StoreWritesVisibleParts) {
    TempFolder folder;
    PelmoSortedStringArray array;
    Fill(array, {"b", "a"});
    array.Sort(1);
    EXPECT_EQ(Store(array, folder), Hex("02 00 00 00 01 61 01 62"));
}

TEST(SortedStringArray, StoreAndLoadEveryLengthForm) {
    TempFolder folder;
    for (std::size_t length : {0u, 254u, 255u, 65533u, 65534u, 70000u}) {
        PelmoSortedStringArray array;
        const std::string text(length, 'x');
        Fill(array, {text, "y"});
        const std::string bytes = Store(array, folder);
        std::string prefix;
        if (length < 255)
            prefix = std::string(1, static_cast<char>(length));
        else if (length < 65534)
            prefix = "\xFF" + std::string(1, static_cast<char>(length & 0xFF)) +
                     static_cast<char>(length >> 8);
        else
            prefix = Hex("FF FF FF") + Le32(static_cast<unsigned>(length));
        EXPECT_EQ(bytes, Le32(2) + prefix + text + Short("y")) << length;

        PelmoSortedStringArray loaded;
        EXPECT_FALSE(LoadHitEnd(loaded, bytes, folder));
        EXPECT_EQ(Entries(loaded, FALSE), (std::vector<std::string>{text, "y"})) << length;
    }
}

TEST(SortedStringArray, LoadAppendsAndStopsAtTheEnd) {
    TempFolder folder;
    PelmoSortedStringArray array;
    Fill(array, {"kept"});
    // Count 3, two strings: both are appended, then the end of the file is reported.
    EXPECT_TRUE(LoadHitEnd(array, Le32(3) + Short("one") + Short("two"), folder));
    EXPECT_EQ(Entries(array, FALSE), (std::vector<std::string>{"kept", "one", "two"}));

    // A string cut short is not appended.
    PelmoSortedStringArray cut;
    EXPECT_TRUE(LoadHitEnd(cut,
                           Le32(2) + Short("one") +
                               "\x05"
                               "ab",
                           folder));
    EXPECT_EQ(Entries(cut, FALSE), (std::vector<std::string>{"one"}));

    PelmoSortedStringArray noCount;
    EXPECT_TRUE(LoadHitEnd(noCount, Hex("01 00"), folder));
    EXPECT_EQ(noCount.GetSize(), 0);
}

TEST(SortedStringArray, LoadConvertsSixteenBitEntries) {
    TempFolder folder;
    // 0xFF 0xFFFE announces 16-bit units: "48<TAB>Zü" and a plain entry after it.
    const std::string wide = Hex("FF FE FF") + Hex("05") + Hex("34 00 38 00 09 00 5A 00 FC 00");
    PelmoSortedStringArray array;
    EXPECT_FALSE(LoadHitEnd(array, Le32(2) + wide + Short("60\tX"), folder));
    EXPECT_EQ(Entries(array, FALSE), (std::vector<std::string>{"48\tZ\xC3\xBC", "60\tX"}));
}
