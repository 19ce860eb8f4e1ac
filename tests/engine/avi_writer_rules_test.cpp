// The recorder's rules: the options file and its hostile forms, the 45-ms gate, Cancel,
// replacing a file, the state after Close, a full disk, and many cycles.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <random>

#include "tests/engine/avi_test_fixture.h"
#include "tests/support/avi_probe.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BlockBytes(const AVICOMPRESSOPTIONS& options) {
    Bytes bytes(sizeof options);
    std::memcpy(bytes.data(), &options, sizeof options);
    return bytes;
}

int FramesIn(const std::string& path) {
    auto probe = ProbeAvi(path);
    return probe.count("nb_read_frames") ? std::stoi(probe["nb_read_frames"]) : -1;
}

using AviWriterTest = AviFixture;

TEST_F(AviWriterTest, OptionsFileHoldsTheDialogsBlockAndReadsBackCleared) {
    m_answer.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
    m_answer.dwKeyFrameEvery = 15;
    m_answer.dwQuality = 6000;
    m_answer.dwBytesPerSecond = 300 * 1024;
    m_answer.dwFlags = AVICOMPRESSF_KEYFRAMES;  // not valid: the reading sets it
    m_answer.lpFormat = 0x11223344;
    m_answer.cbFormat = 7;
    m_answer.lpParms = 0x55667788;
    m_answer.cbParms = 9;
    m_answer.dwInterleaveEvery = 3;
    GreyScene scene;
    PelmoTvAviWriter writer;
    ASSERT_TRUE(writer.Open(Path("a.avi").c_str(), scene.Header(), nullptr));
    EXPECT_EQ(ReadAll(OptionsPath()), BlockBytes(m_answer));

    ASSERT_TRUE(writer.Open(Path("b.avi").c_str(), scene.Header(), nullptr));
    AVICOMPRESSOPTIONS expected = m_answer;
    expected.dwFlags |= AVICOMPRESSF_VALID;
    expected.lpFormat = expected.cbFormat = expected.lpParms = expected.cbParms = 0;
    EXPECT_EQ(BlockBytes(m_asked), BlockBytes(expected));
}

// What the dialog starts from for each options file.
TEST_F(AviWriterTest, HostileOptionsFilesStartTheDialogAsTheRulesSay) {
    Bytes random(1 << 20);
    std::mt19937 generator(7);
    for (auto& b : random) b = static_cast<unsigned char>(generator());
    auto cleared = [](Bytes block) {
        block.resize(44, 0);
        AVICOMPRESSOPTIONS o;
        std::memcpy(&o, block.data(), 44);
        o.dwFlags |= AVICOMPRESSF_VALID;
        o.lpFormat = o.cbFormat = o.lpParms = o.cbParms = 0;
        return BlockBytes(o);
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"43 bytes", Bytes(random.begin(), random.begin() + 43)},
        {"44 bytes", Bytes(random.begin(), random.begin() + 44)},
        {"45 bytes", Bytes(random.begin(), random.begin() + 45)},
        {"1 MiB", random},
    };
    GreyScene scene;
    PelmoTvAviWriter writer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(OptionsPath(), c.file);
        ASSERT_TRUE(writer.Open(Path("h.avi").c_str(), scene.Header(), nullptr));
        EXPECT_EQ(
            BlockBytes(m_asked),
            cleared(Bytes(c.file.begin(), c.file.begin() + std::min<size_t>(44, c.file.size()))));
        EXPECT_EQ(ReadAll(OptionsPath()), BlockBytes(m_answer));
    }

    // No file, a folder or a FIFO under the name: all zero, and no wait.
    const AVICOMPRESSOPTIONS zero{};
    std::remove(OptionsPath().c_str());
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        std::remove(OptionsPath().c_str());
        rmdir(OptionsPath().c_str());
        PelmoSetAviSaveOptionsHook(&Answer, this);
        if (kind == 1) {
            ASSERT_EQ(mkdir(OptionsPath().c_str(), 0755), 0);
        }
        if (kind == 2) {
            ASSERT_EQ(mkfifo(OptionsPath().c_str(), 0644), 0);
        }
        m_result = FALSE;  // keep the folder and the FIFO as they are
        EXPECT_FALSE(writer.Open(Path("n.avi").c_str(), scene.Header(), nullptr));
        EXPECT_EQ(BlockBytes(m_asked), BlockBytes(zero));
        m_result = TRUE;
    }
}

TEST_F(AviWriterTest, AnUnknownCodecFailsTheOpenAndLeavesNothingOpen) {
    // The dialog's OK with a code no compressor has, as an old options file can hold.
    m_answer.fccHandler = mmioFOURCC('Z', 'Z', 'Z', 'Z');
    GreyScene scene;
    PelmoTvAviWriter writer;
    const int descriptors = OpenDescriptors();
    EXPECT_FALSE(writer.Open(Path("u.avi").c_str(), scene.Header(), nullptr));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(writer.GetFileName().IsEmpty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // The next recording with a known codec works.
    m_answer.fccHandler = comptypeDIB;
    EXPECT_TRUE(writer.Open(Path("u.avi").c_str(), scene.Header(), nullptr));
}

TEST_F(AviWriterTest, CancelLeavesNoRecordingAndTheOptionsFileAlone) {
    const Bytes before = {1, 2, 3, 4, 5};
    WriteAll(OptionsPath(), before);
    GreyScene scene;
    PelmoTvAviWriter writer;
    for (INT_PTR result : {static_cast<INT_PTR>(FALSE), static_cast<INT_PTR>(AVIERR_MEMORY)}) {
        m_result = result;
        EXPECT_FALSE(writer.Open(Path("c.avi").c_str(), scene.Header(), nullptr));
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_FALSE(writer.IsWriting());
        EXPECT_TRUE(writer.GetFileName().IsEmpty());
        EXPECT_EQ(ReadAll(OptionsPath()), before);
    }
}

// An options file that cannot be written (a read-only folder, a full disk) is no reason
// to refuse the recording, and the old file stays whole.
TEST_F(AviWriterTest, AnUnwritableOptionsFileKeepsTheOldOneAndTheRecording) {
    const Bytes before = BlockBytes(m_answer);
    WriteAll(OptionsPath(), before);
    m_answer.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
    GreyScene scene;
    PelmoTvAviWriter writer;
    for (int step : {PELMO_REPLACE_FAIL_CREATE, PELMO_REPLACE_FAIL_WRITE, PELMO_REPLACE_FAIL_SYNC,
                     PELMO_REPLACE_FAIL_RENAME}) {
        SCOPED_TRACE(step);
        PelmoInjectReplaceFailure(step);
        EXPECT_TRUE(writer.Open(Path("ro.avi").c_str(), scene.Header(), nullptr));
        PelmoInjectReplaceFailure(PELMO_REPLACE_FAIL_NOTHING);
        EXPECT_EQ(ReadAll(OptionsPath()), before);
        EXPECT_TRUE(writer.IsOpen());
    }
}

TEST_F(AviWriterTest, TheGateLetsFramesThroughEvery45MsAndPausedChecksMoveIt) {
    GreyScene scene;
    PelmoTvAviWriter writer;
    const std::string path = Path("g.avi");
    ASSERT_TRUE(writer.Open(path.c_str(), scene.Header(), nullptr));
    writer.SetWriting(TRUE);
    EXPECT_TRUE(writer.WriteFrame(scene.Frame(0)));  // the first check writes nothing
    Advance(45);
    EXPECT_TRUE(writer.WriteFrame(scene.Frame(1)));  // 1
    Advance(44);
    EXPECT_TRUE(writer.WriteFrame(scene.Frame(2)));  // too soon: TRUE, nothing written
    Advance(1);
    EXPECT_TRUE(writer.WriteFrame(scene.Frame(3)));  // 2
    writer.SetWriting(FALSE);
    Advance(45);
    EXPECT_FALSE(writer.WriteFrame(scene.Frame(4)));  // paused, but the time moves
    writer.SetWriting(TRUE);
    Advance(44);
    EXPECT_TRUE(writer.WriteFrame(scene.Frame(5)));  // 44 ms after the paused check
    Advance(1);
    EXPECT_TRUE(writer.WriteFrame(scene.Frame(6)));  // 3
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(FramesIn(path), 3);
}

TEST_F(AviWriterTest, TheGateHoldsAcrossTheTickCountsWrap) {
    PelmoSimulatedTime nearWrap(0xFFFFFFF0u);
    PelmoSetTimeSource(&nearWrap);
    GreyScene scene;
    PelmoTvAviWriter writer;
    const std::string path = Path("w.avi");
    ASSERT_TRUE(writer.Open(path.c_str(), scene.Header(), nullptr));
    writer.SetWriting(TRUE);
    writer.WriteFrame(scene.Frame(0));
    for (int i = 1; i <= 4; ++i) {
        nearWrap.Advance(30);
        writer.WriteFrame(scene.Frame(i));
    }
    // 120 ms across the wrap: frames at 60 and 120 ms (each 45 ms after the last check).
    ASSERT_TRUE(writer.Close());
    PelmoSetTimeSource(&m_clock);
    EXPECT_EQ(FramesIn(path), 2);
}

TEST_F(AviWriterTest, OpenReplacesAnExistingFileAndAnOpenRecording) {
    const std::string path = Path("r.avi");
    WriteAll(path, Bytes(1 << 20, 0xEE));
    GreyScene scene;
    PelmoTvAviWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), scene.Header(), nullptr));
    writer.SetWriting(TRUE);
    writer.WriteFrame(scene.Frame(0));
    ASSERT_EQ(WriteFrames(writer, scene, 3), 3);
    // A second Open closes (and finishes) the first recording, and starts paused.
    const std::string second = Path("r2.avi");
    ASSERT_TRUE(writer.Open(second.c_str(), scene.Header(), nullptr));
    EXPECT_FALSE(writer.IsWriting());
    EXPECT_EQ(std::string(writer.GetFileName()), second);
    EXPECT_EQ(FramesIn(path), 3);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 1 << 19);
}

TEST_F(AviWriterTest, StateAfterClose) {
    GreyScene scene;
    PelmoTvAviWriter writer;
    EXPECT_TRUE(writer.IsAvailable());
    ASSERT_TRUE(writer.Open(Path("s.avi").c_str(), scene.Header(), nullptr));
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_FALSE(writer.IsWriting());
    writer.SetWriting(TRUE);
    writer.SetPowerOff(TRUE);
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(writer.GetFileName().IsEmpty());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.IsWriting());
    EXPECT_TRUE(writer.GetPowerOff());  // the request outlives the recording
    writer.WriteFrame(scene.Frame(0));
    Advance(45);
    EXPECT_FALSE(writer.WriteFrame(scene.Frame(1)));
    EXPECT_TRUE(writer.Close());         // closing twice is harmless
    EXPECT_TRUE(writer.PostPowerOff());  // no main window: nothing to post to
}

// Writes until the disk refuses; the file then reads back up to its last good frame.
void RecordUntilFull(AviFixture& f, PelmoTvAviWriter& writer, GreyScene& scene,
                     const std::string& path, int* written) {
    ASSERT_TRUE(writer.Open(path.c_str(), scene.Header(), nullptr));
    writer.SetWriting(TRUE);
    writer.WriteFrame(scene.Frame(0));
    *written = 0;
    int failures = 0;
    for (int i = 0; i < 400 && failures < 3; ++i) {
        f.m_clock.Advance(45);
        if (writer.WriteFrame(scene.Frame(i)))
            ++*written;
        else
            ++failures;
    }
    EXPECT_EQ(failures, 3);  // once full, every write fails
    EXPECT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Close());
}

void ExpectReadableUpTo(const std::string& path, int frames, bool exact, GreyScene& scene) {
    EXPECT_GT(frames, 0);
    EXPECT_EQ(FramesIn(path), frames);
    const std::string info = MediaInfoVideo(path);
    EXPECT_NE(info.find("|360|288|" + std::to_string(frames)), std::string::npos) << info;
    std::vector<unsigned char> decoded;
    ASSERT_TRUE(DecodeGrey(path, &decoded));
    ASSERT_EQ(decoded.size(), static_cast<size_t>(frames) * 360 * 288);
    if (!exact) return;
    scene.Frame(frames - 1);
    for (int y = 0; y < 288; ++y)
        ASSERT_EQ(std::memcmp(decoded.data() + (static_cast<size_t>(frames - 1) * 288 + y) * 360,
                              scene.Pixels() + (287 - y) * 360, 360),
                  0);
}

TEST_F(AviWriterTest, AFullFileSystemStopsTheRecordingCleanly) {
    const std::string mount = Path("small");
    ASSERT_EQ(mkdir(mount.c_str(), 0755), 0);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here; the injected full disk covers it";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};
    GreyScene scene;
    for (FOURCC codec : {comptypeDIB, mmioFOURCC('M', 'J', 'P', 'G')}) {
        m_answer.fccHandler = codec;
        PelmoTvAviWriter writer;
        const std::string path = mount + "/full.avi";
        int written = 0;
        RecordUntilFull(*this, writer, scene, path, &written);
        ExpectReadableUpTo(path, written, codec == comptypeDIB, scene);
        std::remove(path.c_str());
    }
}

TEST_F(AviWriterTest, AnInjectedFullDiskStopsTheRecordingCleanly) {
    GreyScene scene;
    struct Case {
        FOURCC codec;
        long long room;  // bytes the disk takes after the header
    };
    // Room for five whole frames and part of the sixth; the disk stays full, so the
    // index cannot follow either and the readers walk the frames.
    for (const Case c :
         {Case{comptypeDIB, 5 * 103688 + 100}, Case{mmioFOURCC('F', 'M', 'P', '4'), 200000}}) {
        m_answer.fccHandler = c.codec;
        PelmoTvAviWriter writer;
        const std::string path = Path("limit.avi");
        ASSERT_TRUE(writer.Open(path.c_str(), scene.Header(), nullptr));
        PelmoSetAviWriteLimit(c.room);
        writer.SetWriting(TRUE);
        writer.WriteFrame(scene.Frame(0));
        int written = 0;
        for (int i = 0; i < 100; ++i) {
            Advance(45);
            if (writer.WriteFrame(scene.Frame(i))) ++written;
        }
        ASSERT_TRUE(writer.Close());
        PelmoSetAviWriteLimit(-1);
        if (c.codec == comptypeDIB) {
            EXPECT_EQ(written, 5);
        }
        ExpectReadableUpTo(path, written, c.codec == comptypeDIB, scene);
    }
}

TEST_F(AviWriterTest, AThousandCyclesLeaveNoDescriptorBehind) {
    GreyScene scene;
    PelmoTvAviWriter writer;
    const int descriptors = OpenDescriptors();
    const FOURCC codecs[] = {comptypeDIB, mmioFOURCC('M', 'J', 'P', 'G'),
                             mmioFOURCC('Z', 'Z', 'Z', 'Z')};
    for (int i = 0; i < 1000; ++i) {
        m_answer.fccHandler = codecs[i % 3];
        const bool opened = writer.Open(Path("cycle.avi").c_str(), scene.Header(), nullptr);
        ASSERT_EQ(opened, i % 3 != 2) << i;
        writer.SetWriting(TRUE);
        Advance(45);
        writer.WriteFrame(scene.Frame(i));
        ASSERT_TRUE(writer.Close());
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
