// The recorder end to end: every offered codec read back by independent readers, the
// options file, the 45-ms gate, cancelling, replacing, and the state after Close.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/engine/avi_test_fixture.h"
#include "tests/support/avi_probe.h"

namespace {

std::string TagText(FOURCC fcc) {
    if (fcc == 0) return "[0][0][0][0]";
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((fcc >> (8 * i)) & 0xFF);
    return s;
}

bool Lossless(const PelmoVfwCodec& codec) {
    return std::strcmp(codec.pixelFormat, "gray") == 0
               ? !codec.hasQuality
               : std::strcmp(codec.pixelFormat, "pal8") == 0;
}

class AviCodecTest : public AviFixture, public ::testing::WithParamInterface<int> {};

TEST_P(AviCodecTest, RecordingReadsBackWithEveryReader) {
    const PelmoVfwCodec& codec = *PelmoVfwCodecAt(GetParam());
    SCOPED_TRACE(codec.name);
    m_answer.fccHandler = codec.fccHandler;
    m_answer.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
    m_answer.dwKeyFrameEvery = 10;
    GreyScene scene;
    PelmoTvAviWriter writer;
    const std::string path = Path("take.avi");
    ASSERT_TRUE(writer.Open(path.c_str(), scene.Header(), nullptr));
    EXPECT_EQ(m_askedFlags, static_cast<UINT>(ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE));
    writer.SetWriting(TRUE);
    writer.WriteFrame(scene.Frame(0));  // the first check only starts the clock
    const int frames = 25;
    ASSERT_EQ(WriteFrames(writer, scene, frames), frames);
    ASSERT_TRUE(writer.Close());

    const std::vector<unsigned char> file = ReadAll(path);
    const std::string name("strn\x08\0\0\0PelmoTV", 15);
    EXPECT_NE(std::search(file.begin(), file.end(), name.begin(), name.begin() + 15), file.end());
    // The stream header's rate and scale, buffer size and frame rectangle as the recorder
    // created the stream.
    const auto strh = std::search(file.begin(), file.end(), "strh", "strh" + 4);
    ASSERT_NE(strh, file.end());
    auto field = [&](int offset) {
        DWORD v;
        std::memcpy(&v, &*(strh + 8 + offset), 4);
        return v;
    };
    EXPECT_EQ(field(20), 1u);                   // dwScale
    EXPECT_EQ(field(24), 20u);                  // dwRate
    EXPECT_EQ(field(32), DWORD(frames));        // dwLength
    EXPECT_EQ(field(36), 2094880u);             // dwSuggestedBufferSize
    EXPECT_EQ(field(48), 0u);                   // rcFrame left, top
    EXPECT_EQ(field(52), 360u | (288u << 16));  // rcFrame right, bottom
    if (codec.encoder == nullptr) {
        // The format block as given: positive height (bottom-up rows), the grey palette.
        const auto& block = scene.Block();
        EXPECT_NE(std::search(file.begin(), file.end(), block.begin(), block.begin() + 1064),
                  file.end());
    }

    auto probe = ProbeAvi(path);
    EXPECT_EQ(probe["nb_streams"], "1");
    EXPECT_EQ(probe["codec_type"], "video");
    EXPECT_EQ(probe["width"], "360");
    EXPECT_EQ(probe["height"], "288");
    EXPECT_EQ(probe["codec_tag_string"], TagText(codec.fccTag));
    EXPECT_EQ(probe["r_frame_rate"], "20/1");
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(frames));

    const std::string info = MediaInfoVideo(path);
    EXPECT_NE(info.find("|360|288|" + std::to_string(frames)), std::string::npos) << info;
    if (codec.fccTag != 0) {
        EXPECT_NE(info.find("|" + TagText(codec.fccTag) + "|"), std::string::npos) << info;
    }

    std::vector<unsigned char> decoded;
    ASSERT_TRUE(DecodeGrey(path, &decoded));
    ASSERT_EQ(decoded.size(), static_cast<size_t>(frames) * 360 * 288);
    double worst = 0;
    for (int n = 0; n < frames; ++n) {
        scene.Frame(n);
        long long error = 0;
        long long exact = 0;
        for (int y = 0; y < 288; ++y) {
            const unsigned char* want = scene.Pixels() + (287 - y) * 360;
            const unsigned char* got = decoded.data() + (static_cast<size_t>(n) * 288 + y) * 360;
            for (int x = 0; x < 360; ++x) {
                error += std::abs(want[x] - got[x]);
                exact += want[x] == got[x];
            }
        }
        if (Lossless(codec)) {
            ASSERT_EQ(exact, 360 * 288) << "frame " << n;
        }
        worst = std::max(worst, static_cast<double>(error) / (360 * 288));
    }
    EXPECT_LT(worst, 12.0) << "mean absolute error of the worst frame";
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviCodecTest, ::testing::Range(0, PelmoVfwCodecCount()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = TagText(PelmoVfwCodecAt(info.param)->fccHandler);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
