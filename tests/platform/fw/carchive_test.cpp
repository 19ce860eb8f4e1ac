#include "platform/fw/carchive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform/fw/collections.h"
#include "tests/support/temp_folder.h"

// The largest single allocation, so that a test can show that a hostile length in a
// file is refused before anything of that size is allocated.
static std::atomic<size_t> g_largestAllocation{0};

void* operator new(size_t size) {
    size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (size > seen &&
           !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not pair the free() with the new expression.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<unsigned char>;

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_folder.Str();
        m_path = m_dir + "/file.bin";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    void WriteFile(const Bytes& bytes) {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    Bytes ReadFile() {
        std::ifstream in(m_path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    template <class F>
    Bytes Store(F body) {
        CFile file;
        EXPECT_TRUE(
            file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        {
            CArchive ar(&file, CArchive::store, 4096);
            body(ar);
            ar.Close();
        }
        file.Close();
        return ReadFile();
    }
    // Reads a string from the given bytes; returns the archive exception's cause, or
    // -1 when the read succeeded.
    int LoadString(const Bytes& bytes, CString& out) {
        WriteFile(bytes);
        CFile file;
        EXPECT_TRUE(file.Open(m_path.c_str(), CFile::modeRead | CFile::shareDenyNone));
        CArchive ar(&file, CArchive::load, 4096);
        try {
            ar >> out;
        } catch (CArchiveException* e) {
            int cause = e->m_cause;
            e->Delete();
            return cause;
        }
        return -1;
    }

    TempFolder m_folder{"pelmo-fw-archive"};

    std::string m_dir;
    std::string m_path;
};

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The cause of the framework exception that body throws, or -1 when it throws none.
template <class E, class F>
int CauseOf(F body) {
    try {
        body();
    } catch (E* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

}  // namespace

TEST_F(ArchiveTest, ChannelFileExampleBytes) {
    Bytes got = Store([](CArchive& ar) {
        ar << static_cast<DWORD>(1);
        ar << CString("175\tNews");
    });
    EXPECT_EQ(
        got, (Bytes{0x01, 0x00, 0x00, 0x00, 0x08, 0x31, 0x37, 0x35, 0x09, 0x4E, 0x65, 0x77, 0x73}));
}

TEST_F(ArchiveTest, LengthPrefixAtTheBoundaries) {
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        CString text(std::string(c.length, 'x'));
        Bytes got = Store([&](CArchive& ar) { ar << text; });
        ASSERT_EQ(got.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(c.prefix.size())), c.prefix)
            << c.length;

        CString back;
        EXPECT_EQ(LoadString(got, back), -1) << c.length;
        EXPECT_EQ(back, text) << c.length;
    }
}

TEST_F(ArchiveTest, SixteenBitFormIsConvertedToUtf8) {
    // "Grüße €" as UTF-16LE, announced by 0xFF 0xFFFE, short second prefix.
    const std::u16string wide = u"Grüße €";
    Bytes units;
    for (char16_t u : wide) {
        units.push_back(static_cast<unsigned char>(u & 0xFF));
        units.push_back(static_cast<unsigned char>(u >> 8));
    }
    CString out;
    EXPECT_EQ(
        LoadString(Concat({0xFF, 0xFE, 0xFF, static_cast<unsigned char>(wide.size())}, units), out),
        -1);
    EXPECT_EQ(out, "Grüße €");

    // A long one: the second prefix takes the 16-bit form.
    Bytes longUnits;
    for (int i = 0; i < 300; ++i) {
        longUnits.push_back(0xE9);  // é
        longUnits.push_back(0x00);
    }
    EXPECT_EQ(LoadString(Concat({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}, longUnits), out), -1);
    EXPECT_EQ(out.GetLength(), 600);
    EXPECT_EQ(out.Left(4), "éé");

    // An unpaired surrogate becomes U+FFFD.
    EXPECT_EQ(LoadString({0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x00, 0xD8}, out), -1);
    EXPECT_EQ(out, "A\xEF\xBF\xBD");
}

TEST_F(ArchiveTest, TruncatedInputRaisesEndOfFile) {
    const Bytes cases[] = {
        {},                                          // no prefix at all
        {0x05, 'a', 'b'},                            // fewer characters than announced
        {0xFF, 0x10},                                // 16-bit prefix cut short
        {0xFF, 0xFF, 0xFF, 0x00, 0x01},              // 32-bit prefix cut short
        {0xFF, 0xFE, 0xFF},                          // wide marker without its second prefix
        {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42},  // odd number of wide bytes
    };
    for (const Bytes& bytes : cases) {
        CString out("unchanged");
        EXPECT_EQ(LoadString(bytes, out), CArchiveException::endOfFile) << bytes.size();
        EXPECT_EQ(out, "unchanged");
    }
}

TEST_F(ArchiveTest, HugeAnnouncedLengthFailsWithoutHugeAllocation) {
    const Bytes cases[] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'},
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'},
    };
    for (const Bytes& bytes : cases) {
        g_largestAllocation = 0;
        CString out;
        EXPECT_EQ(LoadString(bytes, out), CArchiveException::endOfFile);
        EXPECT_LT(g_largestAllocation.load(), 1u << 16);
    }
}

TEST_F(ArchiveTest, HugeLengthOnAPipeReadsOnlyWhatArrives) {
    // A pipe cannot tell its size; the string is read in pieces instead.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40, 'a', 'b', 'c'};
    ASSERT_EQ(write(fds[1], bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
    close(fds[1]);
    CFile file(fds[0]);
    CArchive ar(&file, CArchive::load);
    g_largestAllocation = 0;
    CString out;
    EXPECT_EQ(CauseOf<CArchiveException>([&] { ar >> out; }), CArchiveException::endOfFile);
    EXPECT_LE(g_largestAllocation.load(), (1u << 20) + 64);
    ar.Close();  // nothing to give back to a pipe, and no failure either
    close(fds[0]);
}

TEST_F(ArchiveTest, ValuesAreLittleEndianAndRoundTrip) {
    Bytes got = Store([](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<LONG>(-2)
           << static_cast<DWORD>(0xDEADBEEF) << static_cast<short>(-1) << 'c' << 1.5f << 2.25;
        ar.WriteCount(3);
        ar.WriteCount(70000);
    });
    Bytes want = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 0xFF,
                  0xFF, 'c',  0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x02, 0x40, 0x03, 0x00, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00};
    EXPECT_EQ(got, want);

    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    CArchive ar(&file, CArchive::load);
    BYTE b;
    WORD w;
    LONG l;
    DWORD d;
    short s;
    char c;
    float f;
    double x;
    ar >> b >> w >> l >> d >> s >> c >> f >> x;
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(d, 0xDEADBEEF);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(x, 2.25);
    EXPECT_EQ(ar.ReadCount(), 3u);
    EXPECT_EQ(ar.ReadCount(), 70000u);
    EXPECT_EQ(CauseOf<CArchiveException>([&] { ar >> b; }), CArchiveException::endOfFile);
}

TEST_F(ArchiveTest, LoadFlushGivesUnreadBytesBack) {
    WriteFile({1, 2, 3, 4, 5, 6});
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    {
        CArchive ar(&file, CArchive::load);
        BYTE b;
        ar >> b >> b;
        ar.Close();
    }
    EXPECT_EQ(file.GetPosition(), 2u);
    BYTE rest[8];
    EXPECT_EQ(file.Read(rest, sizeof rest), 4u);
    EXPECT_EQ(rest[0], 3);
}

TEST_F(ArchiveTest, TextLines) {
    Store([](CArchive& ar) {
        ar.WriteString("first\r\n");
        ar.WriteString("second\nlast");
    });
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    CArchive ar(&file, CArchive::load);
    CString line;
    EXPECT_TRUE(ar.ReadString(line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(ar.ReadString(line));
    EXPECT_EQ(line, "second");
    EXPECT_TRUE(ar.ReadString(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ar.ReadString(line));
    EXPECT_TRUE(line.IsEmpty());
}

TEST_F(ArchiveTest, WrongDirectionIsRefused) {
    WriteFile({1});
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(CauseOf<CArchiveException>([&] { ar << CString("x"); }), CArchiveException::readOnly);
    CFile out;
    ASSERT_TRUE(out.Open((m_dir + "/out.bin").c_str(), CFile::modeCreate | CFile::modeWrite));
    CArchive store(&out, CArchive::store);
    BYTE b;
    EXPECT_EQ(CauseOf<CArchiveException>([&] { store >> b; }), CArchiveException::writeOnly);
}

TEST_F(ArchiveTest, StoringArchiveFlushesWhenDestroyed) {
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
    {
        CArchive ar(&file, CArchive::store);
        ar << CString("abc");
    }
    file.Close();
    EXPECT_EQ(ReadFile(), (Bytes{3, 'a', 'b', 'c'}));
}

TEST_F(ArchiveTest, StringArrayRoundTripsAndLargeBlocksBypassTheBuffer) {
    CStringArray a;
    a.Add("one");
    a.Add(CString(std::string(10000, 'y')));
    a.Add("");
    Store([&](CArchive& ar) { a.Serialize(ar); });
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
    CArchive ar(&file, CArchive::load, 512);
    CStringArray b;
    b.Add("old");
    b.Serialize(ar);
    ASSERT_EQ(b.GetSize(), 3);
    EXPECT_EQ(b[0], "one");
    EXPECT_EQ(b[1].GetLength(), 10000);
    EXPECT_EQ(b[2], "");
}

TEST_F(ArchiveTest, OpenFailuresReportTheirCause) {
    struct Case {
        std::string path;
        UINT flags;
        int cause;
    };
    const Case cases[] = {
        {m_dir + "/missing.bin", CFile::modeRead, CFileException::fileNotFound},
        {m_dir + "/no/such/folder/x.bin", CFile::modeCreate | CFile::modeWrite,
         CFileException::fileNotFound},
        {m_dir, CFile::modeRead, CFileException::accessDenied},
        {"", CFile::modeRead, CFileException::badPath},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_FALSE(file.IsOpen());
    }
    CFileException* thrown = nullptr;
    try {
        CFile file((m_dir + "/missing.bin").c_str(), CFile::modeRead);
    } catch (CFileException* e) {
        thrown = e;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->m_cause, CFileException::fileNotFound);
    EXPECT_EQ(thrown->m_strFileName, (m_dir + "/missing.bin").c_str());
    EXPECT_TRUE(thrown->IsKindOf(RUNTIME_CLASS(CException)));
    thrown->Delete();
}

TEST_F(ArchiveTest, FileSeekLengthAndNoTruncate) {
    WriteFile({1, 2, 3, 4});
    CFile file;
    ASSERT_TRUE(file.Open(m_path.c_str(),
                          CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
    EXPECT_EQ(file.GetLength(), 4u);
    EXPECT_EQ(file.SeekToEnd(), 4u);
    file.Write("\x05", 1);
    EXPECT_EQ(file.Seek(1, CFile::begin), 1u);
    BYTE b[2];
    EXPECT_EQ(file.Read(b, 2), 2u);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(file.Seek(-1, CFile::end), 4u);
    file.SetLength(2);
    EXPECT_EQ(file.GetLength(), 2u);
    EXPECT_EQ(file.GetFileName(), "file.bin");
    file.Flush();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(CauseOf<CFileException>([&] { file.Read(b, 1); }), CFileException::invalidFile);
}
