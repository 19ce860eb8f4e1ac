#include "channels/channel_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "util/lock_pumping.h"
#include "tests/channels/channel_test_util.h"

namespace {

std::vector<std::string> Lines(PelmoChannelList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(std::to_string(list.GetFrequency(i)) + "\t" + list.GetName(i).Str());
    return out;
}

std::vector<int> Frequencies(PelmoChannelList& list) {
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetFrequency(i));
    return out;
}

// A channel file holding the given entry texts.
std::string ChannelFile(const std::vector<std::string>& entries) {
    std::string bytes = Le32(static_cast<unsigned>(entries.size()));
    for (const auto& e : entries) bytes += Short(e);
    return bytes;
}

}  // namespace

TEST(FormatThousands, GroupsOfThreeFromTheRight) {
    const std::pair<DWORD, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {4294967295u, "4,294,967,295"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatThousands(value), text) << value;
}

TEST(ChannelList, SetChannelTakesHertzOrMegahertz) {
    const std::pair<DWORD, int> cases[] = {
        {1000000, 1000000}, {1000001, 1}, {175250000, 175}, {55, 55}, {0, 0},
    };
    for (const auto& [given, stored] : cases) {
        PelmoChannelList list;
        EXPECT_TRUE(list.SetChannel(given, nullptr)) << given;
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetFrequency(0), stored) << given;
        EXPECT_EQ(list.GetName(0), "?");
        EXPECT_EQ(list.FindChannel(given), 0) << given;
    }
}

TEST(ChannelList, SetChannelWithoutNameKeepsAnExistingChannel) {
    PelmoChannelList list;
    ASSERT_TRUE(list.SetChannel(55, "Old"));
    ASSERT_TRUE(list.SetChannel(203, "Other"));
    EXPECT_FALSE(list.SetChannel(55000000, nullptr));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"203\tOther", "55\tOld"}));
    EXPECT_TRUE(list.SetChannel(55, "New"));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"203\tOther", "55\tNew"}));
    EXPECT_TRUE(list.SetChannel(55, ""));  // an empty name is still a name
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"203\tOther", "55\t"}));
}

TEST(ChannelList, OrderIsTextualNotNumeric) {
    // Each channel takes its place by text as it is added, not at the end.
    PelmoChannelList list;
    for (DWORD mhz : {48u, 55u, 175u, 203u, 479u}) list.SetChannel(mhz, "x");
    EXPECT_EQ(Frequencies(list), (std::vector<int>{175, 203, 479, 48, 55}));
    EXPECT_EQ(list.FindChannel(479000000), 2);
    EXPECT_EQ(list.FindChannel(480), -1);
    list.SetChannel(550, "x");
    list.SetChannel(1, "x");
    EXPECT_EQ(Frequencies(list), (std::vector<int>{1, 175, 203, 479, 48, 55, 550}));

    // A file's plain entries, cut short and so unsorted, join the order at the next sort.
    TempFolder folder;
    const std::string path = folder.File("cut.cnl");
    WriteBytes(path, Le32(3) + Short("55\tB") + Short("175\tA"));
    ASSERT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadDamaged);
    list.SetChannel(48, "C");
    EXPECT_EQ(Frequencies(list), (std::vector<int>{175, 48, 55}));
}

TEST(ChannelList, OutOfRangeIndexes) {
    PelmoChannelList list;
    list.SetChannel(175, "News");
    for (int index : {-1, 1, 1000}) {
        EXPECT_EQ(list.GetFrequency(index), 0);
        EXPECT_EQ(list.GetName(index), "");
        EXPECT_EQ(list.GetFrequencyText(index), "0");
        list.RenameChannel(index, "X");  // renames nothing, adds nothing
        EXPECT_FALSE(list.RemoveChannel(index));
    }
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"175\tNews"}));
    EXPECT_EQ(list.GetFrequencyText(0), "175,000,000");
}

TEST(ChannelList, FrequencyTextBeyondThirtyTwoBits) {
    PelmoChannelList list;
    list.SetChannel(1000000, nullptr);
    list.SetChannel(4295, nullptr);
    EXPECT_EQ(list.GetFrequencyText(list.FindChannel(1000000)), "1,000,000,000,000");
    EXPECT_EQ(list.GetFrequencyText(list.FindChannel(4295)), "4,295,000,000");
}

TEST(ChannelList, RenameAndRemove) {
    PelmoChannelList list;
    list.SetChannel(48, "B");
    list.SetChannel(175, "A");
    list.RenameChannel(0, "Zed");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"175\tZed", "48\tB"}));
    list.RenameChannel(0, nullptr);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"175\tZed", "48\tB"}));
    EXPECT_TRUE(list.RemoveChannel(0));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"48\tB"}));
}

TEST(ChannelList, NamesAndFrequenciesFromOddTexts) {
    TempFolder folder;
    const std::string path = folder.File("odd.cnl");
    WriteBytes(path, ChannelFile({"  +61\tsix", "7x\tseven", "none", "-3\tminus",
                                  "99999999999\tbig", "8\ta\tb"}));
    PelmoChannelList list;
    ASSERT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadComplete);
    std::vector<std::string> lines = Lines(list);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"-3\tminus", "0\t", "2147483647\tbig", "61\tsix",
                                               "7\tseven", "8\ta"}));
}

TEST(ChannelList, LoadMergesDuplicatesAndKeepsSharedFrequencies) {
    TempFolder folder;
    const std::string path = folder.File("dups.cnl");
    WriteBytes(path, ChannelFile({"55\tZulu", "175\tNews", "55\tAlpha", "175\tNews"}));
    PelmoChannelList list;
    EXPECT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadComplete);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"175\tNews", "55\tAlpha", "55\tZulu"}));
    EXPECT_EQ(list.FindChannel(55), 1);  // the one whose text orders first

    // Renaming the second of two channels on one frequency renames that one.
    list.RenameChannel(2, "Yankee");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"175\tNews", "55\tAlpha", "55\tYankee"}));
}

TEST(ChannelList, SaveWritesTheKnownBytes) {
    TempFolder folder;
    const std::string path = folder.File("one.cnl");
    PelmoChannelList list;
    list.SetChannel(175, "News");
    ASSERT_TRUE(list.SaveTo(path.c_str()));
    EXPECT_EQ(ReadBytes(path), Hex("01 00 00 00 08 31 37 35 09 4E 65 77 73"));

    // A name with a tab goes to the file whole; only its first part is the name.
    list.SetChannel(175, "News\tLate");
    ASSERT_TRUE(list.SaveTo(path.c_str()));
    EXPECT_EQ(ReadBytes(path), Le32(1) + Short("175\tNews\tLate"));
    PelmoChannelList again;
    again.LoadFrom(path.c_str());
    EXPECT_EQ(again.GetName(0), "News");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"one.cnl"}));
}

TEST(ChannelList, ShortAndEmptyFiles) {
    TempFolder folder;
    const std::string path = folder.File("short.cnl");
    struct Case {
        std::string bytes;
        PelmoChannelList::LoadResult result;
        std::vector<std::string> lines;
    } cases[] = {
        {"", PelmoChannelList::loadComplete, {}},
        {Le32(0), PelmoChannelList::loadComplete, {}},
        // Entries before the end stay in file order, unsorted.
        {Le32(3) + Short("48\tB") + Short("175\tA"),
         PelmoChannelList::loadDamaged,
         {"48\tB", "175\tA"}},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.bytes);
        PelmoChannelList list;
        list.SetChannel(1, "replaced by the load");
        EXPECT_EQ(list.LoadFrom(path.c_str()), c.result) << c.bytes.size();
        EXPECT_EQ(Lines(list), c.lines) << c.bytes.size();
    }
    PelmoChannelList list;
    EXPECT_EQ(list.LoadFrom(folder.File("missing.cnl").c_str()), PelmoChannelList::loadNoFile);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ChannelList, LoadConvertsSixteenBitEntries) {
    TempFolder folder;
    const std::string path = folder.File("wide.cnl");
    const std::string wide = Hex("FF FE FF 05 34 00 38 00 09 00 5A 00 FC 00");  // 48<TAB>Zü
    WriteBytes(path, Le32(1) + wide);
    PelmoChannelList list;
    ASSERT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadComplete);
    EXPECT_EQ(list.GetFrequency(0), 48);
    EXPECT_EQ(list.GetName(0), "Z\xC3\xBC");
    // Saved again, it is an ordinary entry.
    ASSERT_TRUE(list.SaveTo(path.c_str()));
    EXPECT_EQ(ReadBytes(path), Le32(1) + Short("48\tZ\xC3\xBC"));
}

TEST(ChannelList, HostileCountsAndLengthsEndQuietly) {
    TempFolder folder;
    const std::string path = folder.File("hostile.cnl");
    // Claimed counts and lengths far beyond the file: no huge allocation, no endless loop.
    const std::string cases[] = {
        Le32(0xFFFFFFFFu) + Short("48\tA"),
        Le32(2) + Short("48\tA") + Hex("FF FF FF") + Le32(0xFFFFFFF0u) + "abc",
        Le32(1) + Hex("FF FF FF") + Le32(0x7FFFFFFFu),
        Le32(1) + Hex("FF FE FF FF FF FF") + Le32(0xFFFFFFFFu) + "ab",
        Le32(1) + Hex("FF FE FF FF FE FF 01"),
    };
    for (const auto& bytes : cases) {
        WriteBytes(path, bytes);
        PelmoChannelList list;
        EXPECT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadDamaged);
        EXPECT_LE(list.GetCount(), 1);
        if (list.GetCount() == 1) {
            EXPECT_EQ(Lines(list), (std::vector<std::string>{"48\tA"}));
        }
    }
}

// What the store cannot keep as it stands: a NUL (two names would merge in the sort),
// the sort key's separator (the name would be cut at it), an entry beyond the length
// bound. Each ends the readable part of a file, and is refused by SetChannel and
// RenameChannel.
TEST(ChannelList, EntriesTheStoreCannotKeepAreDamage) {
    TempFolder folder;
    const std::string path = folder.File("odd.cnl");
    const std::string longest = "1\t" + std::string(PelmoChannelList::kMaxEntryLength - 2, 'x');
    struct Case {
        std::string bytes;
        PelmoChannelList::LoadResult result;
        std::vector<std::string> lines;
    } cases[] = {
        {Le32(3) + Short("60\tB") + Short(std::string("55\tA\0x", 6)) + Short("48\tC"),
         PelmoChannelList::loadDamaged,
         {"60\tB"}},
        {Le32(2) + Short("60\tB") +
             Short("55\tfoo\xFF\xFE\xFF"
                   "bar"),
         PelmoChannelList::loadDamaged,
         {"60\tB"}},
        {Le32(2) + Short("60\tB") + Long(longest + "x"), PelmoChannelList::loadDamaged, {"60\tB"}},
        {Le32(1) + Long(longest), PelmoChannelList::loadComplete, {longest}},
        // Beyond the file bound: what lies before it stays, the rest is damage.
        {Le32(0xFFFFFFFFu) + Short("48\tA") + std::string(PelmoChannelList::kMaxFileBytes, '\0'),
         PelmoChannelList::loadDamaged,
         {}},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        PelmoChannelList list;
        EXPECT_EQ(list.LoadFrom(path.c_str()), c.result) << c.bytes.size();
        if (!c.lines.empty() || c.result == PelmoChannelList::loadComplete) {
            EXPECT_EQ(Lines(list), c.lines) << c.bytes.size();
        }
    }
    // The count says more than the bound allows: the entries within it are read, no more.
    PelmoChannelList list;
    EXPECT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadDamaged);
    EXPECT_EQ(list.GetCount(), PelmoChannelList::kMaxEntries);

    PelmoChannelList edit;
    ASSERT_TRUE(edit.SetChannel(175, "News"));
    const std::string cut =
        "foo\xFF\xFE\xFF"
        "bar";
    EXPECT_FALSE(edit.SetChannel(203, cut.c_str()));
    EXPECT_FALSE(edit.SetChannel(175, cut.c_str()));
    EXPECT_FALSE(edit.RenameChannel(0, cut.c_str()));
    const std::string tooLong(PelmoChannelList::kMaxEntryLength - 7, 'n');
    EXPECT_FALSE(edit.SetChannel(203, tooLong.c_str()));
    EXPECT_EQ(Lines(edit), (std::vector<std::string>{"175\tNews"}));
    EXPECT_TRUE(edit.SetChannel(203, tooLong.substr(1).c_str()));
    EXPECT_TRUE(edit.RenameChannel(0, "Late News"));
    EXPECT_EQ(edit.GetName(0), "Late News");
}

TEST(ChannelList, FailedSaveKeepsThePreviousFile) {
    TempFolder folder;
    const std::string path = folder.File("keep.cnl");
    PelmoChannelList small;
    small.SetChannel(175, "News");
    ASSERT_TRUE(small.SaveTo(path.c_str()));
    const std::string before = ReadBytes(path);

    // A disk that fills up: writes beyond 64 bytes fail.
    PelmoChannelList big;
    for (DWORD mhz = 100; mhz < 160; ++mhz) big.SetChannel(mhz, "A long enough channel name");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const BOOL saved = big.SaveTo(path.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"keep.cnl"}));  // no temporary left

    // A read-only old file is replaced like any other.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_TRUE(big.SaveTo(path.c_str()));
    PelmoChannelList reread;
    reread.LoadFrom(path.c_str());
    EXPECT_EQ(reread.GetCount(), 60);

    // No folder to write into: nothing is created, the list is unchanged.
    EXPECT_FALSE(big.SaveTo(folder.File("no/such/folder.cnl").c_str()));
    EXPECT_EQ(big.GetCount(), 60);
}

TEST(ChannelList, LoadAndSaveUseTheFileBesideTheProgram) {
    TempFolder folder;
    const std::string program = folder.File("Pelmo CCD.exe");
    PelmoOverrideCommandLine(("\"" + program + "\" --ignored").c_str());
    EXPECT_EQ(PelmoChannelList::GetChannelFilePath(), folder.File("Pelmo CCD.cnl").c_str());

    PelmoChannelList list;
    list.SetChannel(48, "B");
    list.SetChannel(175, "A");
    list.Save();
    PelmoChannelList loaded;
    loaded.SetChannel(1, "gone");
    loaded.Load();
    EXPECT_EQ(Lines(loaded), (std::vector<std::string>{"175\tA", "48\tB"}));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Pelmo CCD.cnl"}));
}

TEST(ChannelList, TwoThreadsShareOneList) {
    PelmoChannelList list;
    auto work = [&list](DWORD base) {
        for (DWORD i = 0; i < 100; ++i) {
            list.SetChannel(base + i, "t");
            list.FindChannel(base + i);
            list.GetFrequencyText(list.GetCount() - 1);
        }
    };
    std::thread a(work, 1000), b(work, 5000);
    a.join();
    b.join();
    EXPECT_EQ(list.GetCount(), 200);
    for (DWORD i = 0; i < 100; ++i) {
        EXPECT_NE(list.FindChannel(1000 + i), -1);
        EXPECT_NE(list.FindChannel(5000 + i), -1);
    }
}

namespace {
int g_tries = 0;
BOOL CountingTry(CSingleLock* lock, DWORD slice) {
    ++g_tries;
    return lock->Lock(slice);
}
}  // namespace

TEST(ChannelList, OperationsWaitThroughTheMessagePumpingLock) {
    // A waiting UI thread must keep dispatching its messages, so no operation may take the
    // mutex any other way.
    TempFolder folder;
    PelmoOverrideCommandLine(("\"" + folder.File("p.exe") + "\"").c_str());
    PelmoChannelList list;
    list.SetChannel(175, "News");
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"SetChannel", [&] { list.SetChannel(48, "B"); }},
        {"FindChannel", [&] { list.FindChannel(48); }},
        {"GetCount", [&] { list.GetCount(); }},
        {"GetFrequency", [&] { list.GetFrequency(0); }},
        {"GetName", [&] { list.GetName(0); }},
        {"GetFrequencyText", [&] { list.GetFrequencyText(0); }},
        {"RenameChannel", [&] { list.RenameChannel(0, "A"); }},
        {"Sort", [&] { list.Sort(); }},
        {"Save", [&] { list.Save(); }},
        {"Load", [&] { list.Load(); }},
        {"RemoveChannel", [&] { list.RemoveChannel(0); }},
    };
    const LockPumpingTry previous = SetLockPumpingTry(CountingTry);
    for (const auto& [name, operation] : operations) {
        g_tries = 0;
        operation();
        EXPECT_GE(g_tries, 1) << name;
    }
    SetLockPumpingTry(previous);
}

// Whatever operation last sorted the list, the order is the one a fresh Load of the saved
// file gives: the text with A-Z lowercased, then the text, compared as signed bytes.
TEST(ChannelList, OrderAfterEveryOperationIsTheOrderOfAFreshLoad) {
    enum Action { kLoad, kSetNewFrequency, kRenameUnrelated, kSaveAndLoad };
    struct Case {
        const char* what;
        std::vector<std::string> file;
        Action action;
        std::vector<std::string> expected;
        DWORD find;
        int found;
    };
    const std::string hi = "\xE9t\xE9";  // bytes above 0x7F order before ASCII
    const Case cases[] = {
        {"prefix names, load",
         {"55\tNews", "55\tNews 2"},
         kLoad,
         {"55\tNews 2", "55\tNews"},
         55,
         0},
        {"prefix names, new frequency",
         {"55\tNews", "55\tNews 2"},
         kSetNewFrequency,
         {"100\tX", "55\tNews 2", "55\tNews"},
         55,
         1},
        {"prefix names, unrelated rename",
         {"55\tNews", "55\tNews 2", "175\tA"},
         kRenameUnrelated,
         {"175\tRenamed", "55\tNews 2", "55\tNews"},
         55,
         1},
        {"prefix names, save and load",
         {"55\tNews", "55\tNews 2"},
         kSaveAndLoad,
         {"100\tX", "55\tNews 2", "55\tNews"},
         55,
         1},
        {"mixed case",
         {"48\tbeta", "48\tAlpha", "48\tALPHA"},
         kSetNewFrequency,
         {"100\tX", "48\tALPHA", "48\tAlpha", "48\tbeta"},
         48,
         1},
        {"mixed case, save and load",
         {"48\tbeta", "48\tAlpha", "48\tALPHA"},
         kSaveAndLoad,
         {"100\tX", "48\tALPHA", "48\tAlpha", "48\tbeta"},
         48,
         1},
        {"high bytes",
         {"60\tplain", "60\t" + hi, "60\tPlain", "61\tB"},
         kRenameUnrelated,
         {"60\t" + hi, "60\tPlain", "60\tplain", "61\tRenamed"},
         60,
         0},
        {"high bytes, save and load",
         {"60\tplain", "60\t" + hi, "60\tPlain", "61\tB"},
         kSaveAndLoad,
         {"100\tX", "60\t" + hi, "60\tPlain", "60\tplain", "61\tB"},
         60,
         1},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("order.cnl");
        WriteBytes(path, ChannelFile(c.file));
        PelmoChannelList list;
        ASSERT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadComplete) << c.what;
        switch (c.action) {
            case kLoad: break;
            case kSetNewFrequency: EXPECT_TRUE(list.SetChannel(100, "X")) << c.what; break;
            case kRenameUnrelated: {
                // The one entry whose frequency nobody else has.
                int index = -1;
                for (int i = 0; i < list.GetCount(); ++i)
                    if (list.GetFrequency(i) == 175 || list.GetFrequency(i) == 61) index = i;
                ASSERT_GE(index, 0) << c.what;
                list.RenameChannel(index, "Renamed");
                break;
            }
            case kSaveAndLoad: {
                EXPECT_TRUE(list.SetChannel(100, "X")) << c.what;
                const std::vector<std::string> before = Lines(list);
                ASSERT_TRUE(list.SaveTo(path.c_str())) << c.what;
                PelmoChannelList fresh;
                ASSERT_EQ(fresh.LoadFrom(path.c_str()), PelmoChannelList::loadComplete);
                EXPECT_EQ(Lines(fresh), before) << c.what;
                break;
            }
        }
        EXPECT_EQ(Lines(list), c.expected) << c.what;
        EXPECT_EQ(list.FindChannel(c.find), c.found) << c.what;

        // And the saved file loads in the very same order.
        const std::string again = folder.File("again.cnl");
        ASSERT_TRUE(list.SaveTo(again.c_str())) << c.what;
        PelmoChannelList reloaded;
        ASSERT_EQ(reloaded.LoadFrom(again.c_str()), PelmoChannelList::loadComplete);
        EXPECT_EQ(Lines(reloaded), c.expected) << c.what;
    }
}

// A refused SetChannel sorts nothing: after a damaged Load the file's order stays.
TEST(ChannelList, RefusedSetChannelAfterADamagedLoadKeepsTheFileOrder) {
    TempFolder folder;
    const std::string path = folder.File("cut.cnl");
    WriteBytes(path, Le32(4) + Short("55\tB") + Short("175\tA") + Short("48\tC"));
    PelmoChannelList list;
    ASSERT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadDamaged);
    EXPECT_FALSE(list.SetChannel(175, nullptr));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"55\tB", "175\tA", "48\tC"}));
}

// Frequencies are shown in signed 64-bit hertz: a negative entry is shown as negative
// rather than wrapped into 32 bits.
TEST(ChannelList, FrequencyTextOfANegativeEntry) {
    TempFolder folder;
    const std::string path = folder.File("neg.cnl");
    WriteBytes(path, ChannelFile({"-5\tX"}));
    PelmoChannelList list;
    ASSERT_EQ(list.LoadFrom(path.c_str()), PelmoChannelList::loadComplete);
    EXPECT_EQ(list.GetFrequencyText(0), "-5,000,000");
}
