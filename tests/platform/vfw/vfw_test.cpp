// AVIFile's contract at the boundary: layouts, result codes, reference counts and the
// refusals that keep a recording from reaching what is not a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/vfw/codecs.h"
#include "platform/vfw/save_options_dialog.h"
#include "platform/vfw/vfw.h"
#include "tests/support/avi_probe.h"
#include "tests/support/grey_scene.h"

namespace {

TEST(VfwLayout, StructuresKeepThePlatformsOffsetsAndValues) {
    EXPECT_EQ(offsetof(AVICOMPRESSOPTIONS, fccHandler), 4u);
    EXPECT_EQ(offsetof(AVICOMPRESSOPTIONS, dwFlags), 20u);
    EXPECT_EQ(offsetof(AVICOMPRESSOPTIONS, lpFormat), 24u);
    EXPECT_EQ(offsetof(AVICOMPRESSOPTIONS, lpParms), 32u);
    EXPECT_EQ(offsetof(AVICOMPRESSOPTIONS, dwInterleaveEvery), 40u);
    EXPECT_EQ(offsetof(AVISTREAMINFOA, dwScale), 20u);
    EXPECT_EQ(offsetof(AVISTREAMINFOA, rcFrame), 52u);
    EXPECT_EQ(offsetof(AVISTREAMINFOA, szName), 76u);
    EXPECT_EQ(static_cast<DWORD>(AVIERR_NOCOMPRESSOR), 0x80044071u);
    EXPECT_EQ(static_cast<DWORD>(AVIERR_FILEOPEN), 0x8004406Fu);
    EXPECT_EQ(streamtypeVIDEO, 0x73646976u);
    EXPECT_GE(HIWORD(VideoForWindowsVersion()), 0x010A);
}

TEST(VfwCodecs, FullFramesComeFirstAndCodesMatchWithoutCase) {
    ASSERT_GE(PelmoVfwCodecCount(), 1);
    EXPECT_STREQ(PelmoVfwCodecAt(0)->name, "Full Frames (Uncompressed)");
    EXPECT_EQ(PelmoVfwFindCodec(0), PelmoVfwCodecAt(0));
    EXPECT_EQ(PelmoVfwFindCodec(comptypeDIB), PelmoVfwCodecAt(0));
    EXPECT_EQ(PelmoVfwFindCodec(mmioFOURCC('d', 'i', 'b', ' ')), PelmoVfwCodecAt(0));
    EXPECT_EQ(PelmoVfwFindCodec(mmioFOURCC('Z', 'Z', 'Z', 'Z')), nullptr);
    EXPECT_EQ(PelmoVfwCodecAt(PelmoVfwCodecCount()), nullptr);
    EXPECT_EQ(PelmoVfwCodecAt(-1), nullptr);
}

TEST(VfwCodecs, TheChoiceSetsOnlyWhatTheCodecHas) {
    AVICOMPRESSOPTIONS start{};
    start.dwQuality = 1234;
    start.dwKeyFrameEvery = 77;
    start.lpParms = 0xABCD;
    const PelmoVfwCodec* full = PelmoVfwCodecAt(0);
    AVICOMPRESSOPTIONS o = PelmoVfwOptionsFromChoice(start, *full, 9000, true, 5, true, 100);
    EXPECT_EQ(o.fccHandler, comptypeDIB);
    EXPECT_EQ(o.dwQuality, 1234u);  // full frames have no quality: kept
    EXPECT_EQ(o.dwFlags, static_cast<DWORD>(AVICOMPRESSF_VALID));
    EXPECT_EQ(o.lpParms, 0u);
    if (const PelmoVfwCodec* mpeg4 = PelmoVfwFindCodec(mmioFOURCC('F', 'M', 'P', '4'))) {
        o = PelmoVfwOptionsFromChoice(start, *mpeg4, 20000, true, 12, true, 250);
        EXPECT_EQ(o.dwQuality, 10000u);
        EXPECT_EQ(o.dwKeyFrameEvery, 12u);
        EXPECT_EQ(o.dwBytesPerSecond, 250u * 1024);
        EXPECT_EQ(o.dwFlags, static_cast<DWORD>(AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES |
                                                AVICOMPRESSF_DATARATE));
    }
}

class VfwFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelmo-vfw-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        AVIFileInit();
    }
    void TearDown() override {
        AVIFileExit();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    AVISTREAMINFOA Info() const {
        AVISTREAMINFOA info{};
        info.fccType = streamtypeVIDEO;
        info.dwScale = 1;
        info.dwRate = 20;
        std::strcpy(info.szName, "PelmoTV");
        return info;
    }
    std::string dir;
};

TEST_F(VfwFiles, OnlyRegularFilesAreOpenedForWriting) {
    PAVIFILE file = nullptr;
    const std::string fifo = dir + "/fifo.avi";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(AVIFileOpen(&file, fifo.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(AVIFileOpen(&file, dir.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(
        AVIFileOpen(&file, (dir + "/no/such/folder.avi").c_str(), OF_WRITE | OF_CREATE, nullptr),
        AVIERR_FILEOPEN);
    EXPECT_EQ(AVIFileOpen(&file, "/dev/null", OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(AVIFileOpen(&file, (dir + "/r.avi").c_str(), OF_READ, nullptr), AVIERR_UNSUPPORTED);
    // A link to a file is followed, as the platform follows shortcuts in a path.
    const std::string target = dir + "/target.avi", link = dir + "/link.avi";
    close(open(target.c_str(), O_CREAT | O_WRONLY, 0644));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(AVIFileOpen(&file, link.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIFileRelease(file), 0u);
}

TEST_F(VfwFiles, StreamsRefuseBadFormatsAndSecondStreams) {
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, (dir + "/f.avi").c_str(), OF_WRITE | OF_CREATE, nullptr),
              AVIERR_OK);
    AVISTREAMINFOA info = Info();
    PAVISTREAM raw = nullptr, second = nullptr, compressed = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &raw, &info), AVIERR_OK);
    EXPECT_EQ(AVIFileCreateStream(file, &second, &info), AVIERR_UNSUPPORTED);
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = mmioFOURCC('N', 'O', 'P', 'E');
    EXPECT_EQ(AVIMakeCompressedStream(&compressed, raw, &options, nullptr), AVIERR_NOCOMPRESSOR);
    EXPECT_EQ(compressed, nullptr);
    options.fccHandler = 0;
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, raw, &options, nullptr), AVIERR_OK);

    GreyScene scene;
    std::vector<BYTE> format(scene.Block().begin(), scene.Block().begin() + 1064);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    header->biBitCount = 24;
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, format.data(), 1064), AVIERR_BADFORMAT);
    header->biBitCount = 8;
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, format.data(), 100), AVIERR_BADFORMAT);
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, scene.Pixels(), 103680, 0, nullptr, nullptr),
              AVIERR_BADFORMAT);  // no format yet
    ASSERT_EQ(AVIStreamSetFormat(compressed, 0, format.data(), 1064), AVIERR_OK);
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, format.data(), 1064), AVIERR_UNSUPPORTED);
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, scene.Pixels(), 1000, 0, nullptr, nullptr),
              AVIERR_BADSIZE);
    LONG samples = 0, bytes = 0;
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, scene.Pixels(), 103680, 0, &samples, &bytes),
              AVIERR_OK);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bytes, 103680);
    // The file is finished when its last reference goes, whatever the order.
    EXPECT_EQ(AVIFileRelease(file), 2u);
    EXPECT_EQ(AVIStreamRelease(raw), 1u);
    EXPECT_EQ(AVIStreamRelease(compressed), 0u);
    EXPECT_EQ(ProbeAvi(dir + "/f.avi")["nb_read_frames"], "1");
}

TEST_F(VfwFiles, TheDialogsAnswerIsCopiedOnlyOnOk) {
    struct Hook {
        static INT_PTR Answer(HWND, UINT, AVICOMPRESSOPTIONS* o, void* context) {
            o->fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
            return *static_cast<INT_PTR*>(context);
        }
    };
    INT_PTR result = FALSE;
    PelmoSetAviSaveOptionsHook(&Hook::Answer, &result);
    AVICOMPRESSOPTIONS options{};
    LPAVICOMPRESSOPTIONS list[1] = {&options};
    PAVISTREAM none = nullptr;
    EXPECT_EQ(AVISaveOptions(nullptr, ICMF_CHOOSE_KEYFRAME, 1, &none, list), FALSE);
    EXPECT_EQ(options.fccHandler, 0u);
    result = TRUE;
    EXPECT_EQ(AVISaveOptions(nullptr, ICMF_CHOOSE_KEYFRAME, 1, &none, list), TRUE);
    EXPECT_EQ(options.fccHandler, mmioFOURCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(AVISaveOptions(nullptr, 0, 0, &none, list), AVIERR_BADPARAM);
    PelmoSetAviSaveOptionsHook(nullptr, nullptr);
}

}  // namespace
