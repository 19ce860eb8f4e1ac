// Real pictures the whole road: a station played from FFmpeg (the built-in machine's
// generated source and a video file the test writes), captured by pelmo-tool and
// decoded by the system's decoder, against the source's own pictures as the station
// converts them, seen through the decoder's taps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "machine/aerial.h"
#include "machine/station_video.h"
#include "tests/support/tool_run.h"

namespace {

constexpr int kWidth = 360, kHeight = 288;
// The decoded picture's first column of the station's active line.
constexpr int kFirstPictureColumn = 16;

ToolRun Tool(const std::string& args) { return RunPelmoTool(args, true); }

std::vector<uint8_t> ReadPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P5" || w != kWidth || h != kHeight || max != 255) return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return in ? pixels : std::vector<uint8_t>{};
}

// What the decoder shows of a grey picture sent without noise: pixel x reads the
// nine samples from 5 x - 80 + shift of the active line with weights 1 2 2 2 2 2 2 2 1
// (its pair sums four apart and its five-tap filter) and maps the flat code s to
// 4 s + 10 against the sync tip at 30. The card samples the line at a phase of its
// own, so the shift (whole samples) is the one that fits best.
constexpr int kMaxShift = 3;

double PsnrAgainst(const machine::GreyPicture& grey, const std::vector<uint8_t>& decoded,
                   int shift) {
    const double range = machine::raw::kWhiteCode - machine::raw::kBlackCode;
    static const int weights[9] = {1, 2, 2, 2, 2, 2, 2, 2, 1};
    long codes[256];
    for (int g = 0; g < 256; ++g)
        codes[g] = std::lround(machine::raw::kBlackCode + g * range / 255.0);
    double squares = 0;
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = grey.pixels.data() + static_cast<size_t>(y) * grey.kWidth;
        // The first picture column stays clear of the line's start at any shift.
        for (int x = kFirstPictureColumn + 1; x < kWidth; ++x) {
            long sum = 0;
            for (int j = 0; j < 9; ++j) sum += weights[j] * codes[row[5 * x - 80 + shift + j]];
            double d = decoded[static_cast<size_t>(y) * kWidth + x] - (sum / 4.0 + 10);
            squares += d * d;
            ++count;
        }
    }
    double mse = squares / count;
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

class StationCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/station_capture_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
    }
    void TearDown() override { std::system(("rm -rf " + folder).c_str()); }

    // Captures the station at `hz` and decodes the last pass; the best PSNR against
    // the source's first pictures (the station starts its programme when tuned).
    double CaptureAndCompare(const std::string& machineArgs, int64_t hz,
                             machine::PictureSource source, const std::string& media) {
        ToolRun capture = Tool("capture " + machineArgs + "--frequency " + std::to_string(hz) +
                               " --passes 10 " + folder + "/pass.raw");
        EXPECT_EQ(capture.status, 0) << capture.out;
        EXPECT_NE(capture.out.find("signal locked"), std::string::npos) << capture.out;
        ToolRun decode = Tool("decode " + folder + "/pass.raw " + folder + "/pass.pgm");
        EXPECT_EQ(decode.status, 0) << decode.out;
        std::vector<uint8_t> decoded = ReadPgm(folder + "/pass.pgm");
        if (decoded.empty()) {
            ADD_FAILURE() << "no picture decoded";
            return 0;
        }
        machine::StationReader reader;
        std::string error;
        if (!reader.Open(source, media, error)) {
            ADD_FAILURE() << error;
            return 0;
        }
        // The best match, and the best of the other pictures (a file's loop repeats
        // its pictures): the match must stand out. Pictures are told apart at shift 0,
        // then the best one's shift is found.
        std::vector<machine::GreyPicture> pictures;
        std::vector<double> scores;
        machine::GreyPicture grey;
        for (int i = 0; i < 150 && reader.Next(grey, error); ++i) {
            scores.push_back(PsnrAgainst(grey, decoded, 0));
            pictures.push_back(grey);
        }
        if (scores.empty()) {
            ADD_FAILURE() << "no pictures: " << error;
            return 0;
        }
        size_t top =
            static_cast<size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
        double best = 0, runnerUp = 0;
        int bestShift = 0;
        for (int shift = -kMaxShift; shift <= kMaxShift; ++shift) {
            double psnr = PsnrAgainst(pictures[top], decoded, shift);
            if (psnr > best) {
                best = psnr;
                bestShift = shift;
            }
        }
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i].pixels != pictures[top].pixels)
                runnerUp = std::max(runnerUp, PsnrAgainst(pictures[i], decoded, bestShift));
        std::printf(
            "%s: %.1f dB against picture %zu (shifted %+d samples), %.1f dB against any "
            "other\n",
            machine::StationSourceText(source, media).c_str(), best, top, bestShift, runnerUp);
        EXPECT_GT(best, runnerUp + 3);
        return best;
    }

    std::string folder;
};

TEST_F(StationCaptureTest, TheBuiltInGeneratedStationDecodesToItsSourcePictures) {
    const machine::Station* played = nullptr;
    static const std::vector<machine::Station> stations = machine::DefaultStations();
    for (const machine::Station& s : stations)
        if (s.source == machine::PictureSource::Lavfi) played = &s;
    ASSERT_NE(played, nullptr);
    double psnr = CaptureAndCompare("", played->carrierHz, played->source, played->media);
    RecordProperty("psnr_lavfi_db", std::to_string(psnr));
    EXPECT_GE(psnr, 30);
}

TEST_F(StationCaptureTest, AVideoFileStationDecodesToItsSourcePictures) {
    // Wider than 4:3 and at 30 pictures a second, so bars and dropped pictures show.
    std::string clip = folder + "/clip.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc2=size=640x360:rate=30:duration=3 -c:v mpeg4 -q:v 2 " +
                           clip)
                              .c_str()),
              0);
    std::ofstream(folder + "/film.ini") << "[station]\nname = Film\nfrequency = 175.25 MHz\n"
                                           "source = file:clip.mp4\n";
    double psnr = CaptureAndCompare("--machine " + folder + "/film.ini ", 175250000,
                                    machine::PictureSource::File, clip);
    RecordProperty("psnr_file_db", std::to_string(psnr));
    EXPECT_GE(psnr, 30);
}

TEST_F(StationCaptureTest, ASourceThatCannotBeOpenedRefusesTheMachineFile) {
    std::ofstream(folder + "/gone.ini") << "[station]\nname = Gone\nfrequency = 175.25 MHz\n"
                                           "source = file:nowhere.mp4\n";
    ToolRun capture = Tool("capture --machine " + folder + "/gone.ini " + folder + "/pass.raw");
    EXPECT_EQ(capture.status, 2) << capture.out;
    EXPECT_NE(capture.out.find("gone.ini: line 1: station \"Gone\": file:" + folder +
                               "/nowhere.mp4: cannot be opened"),
              std::string::npos)
        << capture.out;
    EXPECT_EQ(access((folder + "/pass.raw").c_str(), F_OK), -1);
}

}  // namespace
