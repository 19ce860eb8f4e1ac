// Stations played from FFmpeg: the reader's pictures (aspect, levels, timing, loop),
// the player's frame choice against the station's frames, failure to snow, and the
// machine file refusing a source that cannot be shown.
#include "machine/station_video.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "machine/aerial.h"

namespace {

using machine::GreyPicture;
using machine::PictureSource;
using machine::StationPlayer;
using machine::StationReader;

constexpr int kW = GreyPicture::kWidth, kH = GreyPicture::kHeight;

int Pixel(const GreyPicture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * kW + x]; }

class StationVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/station_video_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
    }
    void TearDown() override { std::system(("rm -rf " + folder).c_str()); }

    // Writes a short clip with the ffmpeg program; the path.
    std::string Clip(const std::string& name, const std::string& source, const std::string& codec) {
        std::string path = folder + "/" + name;
        std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i '" + source + "' " + codec + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    std::string folder;
};

TEST_F(StationVideoTest, KeepsTheAspectInsideTheFourByThreeFrame) {
    struct Case {
        const char* graph;
        int firstRow, lastRow, firstColumn, lastColumn;  // of the picture, inclusive
    };
    // 16:9 gets bars above and below (288 * 3/4 = 216 rows), 1:1 at the sides (1,382
    // samples), 4:3 fills the frame, and pixels twice as wide as high count as such.
    const Case cases[] = {{"color=c=white:size=640x360", 36, 251, 0, kW - 1},
                          {"color=c=white:size=300x300", 0, kH - 1, 230, 1611},
                          {"color=c=white:size=320x240", 0, kH - 1, 0, kW - 1},
                          {"color=c=white:size=160x240,setsar=2", 0, kH - 1, 0, kW - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        StationReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(PictureSource::Lavfi, c.graph, error)) << error;
        GreyPicture p;
        ASSERT_TRUE(reader.Next(p, error)) << error;
        ASSERT_EQ(p.pixels.size(), static_cast<size_t>(kW) * kH);
        // White inside, black outside, away from the band-limited edges.
        int midX = (c.firstColumn + c.lastColumn) / 2, midY = (c.firstRow + c.lastRow) / 2;
        EXPECT_EQ(Pixel(p, midX, c.firstRow), 255);
        EXPECT_EQ(Pixel(p, midX, c.lastRow), 255);
        EXPECT_EQ(Pixel(p, c.firstColumn + 8, midY), 255);
        EXPECT_EQ(Pixel(p, c.lastColumn - 8, midY), 255);
        if (c.firstRow > 1) {
            EXPECT_EQ(Pixel(p, midX, c.firstRow - 2), 0);
        }
        if (c.lastRow < kH - 2) {
            EXPECT_EQ(Pixel(p, midX, c.lastRow + 2), 0);
        }
        if (c.firstColumn > 8) {
            EXPECT_EQ(Pixel(p, c.firstColumn - 8, midY), 0);
        }
        if (c.lastColumn < kW - 9) {
            EXPECT_EQ(Pixel(p, c.lastColumn + 8, midY), 0);
        }
    }
}

TEST_F(StationVideoTest, BlackIsZeroAndWhiteFullWhateverTheSourceRange) {
    // A YUV file in limited range and an RGB graph give the same levels.
    std::string yuv =
        Clip("levels.mkv", "color=c=white:size=64x48:duration=0.2,pad=128:48:64:0:black",
             "-pix_fmt yuv420p -c:v ffv1");
    for (auto [source, media] :
         {std::pair{PictureSource::File, yuv},
          std::pair{PictureSource::Lavfi, std::string("color=c=white:size=64x48,format=rgb24,"
                                                      "pad=128:48:64:0:black")}}) {
        SCOPED_TRACE(media);
        StationReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(source, media, error)) << error;
        GreyPicture p;
        ASSERT_TRUE(reader.Next(p, error)) << error;
        // A 128 x 48 picture is 8:3: 144 rows from row 72, white on the right half.
        EXPECT_NEAR(Pixel(p, kW / 4, kH / 2), 0, 1);
        EXPECT_NEAR(Pixel(p, 3 * kW / 4, kH / 2), 255, 1);
        EXPECT_EQ(Pixel(p, 3 * kW / 4, 70), 0);
    }
}

TEST_F(StationVideoTest, TimesPicturesAtTheirOwnRateAndLoopsOnFromTheEnd) {
    // Six pictures at 30 a second: the seventh is the first again, 0.2 s on.
    std::string path =
        Clip("clip.mp4", "testsrc2=size=160x120:rate=30:duration=0.2", "-c:v mpeg4 -q:v 2");
    StationReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(PictureSource::File, path, error)) << error;
    EXPECT_DOUBLE_EQ(reader.FrameRate(), 30);
    std::vector<GreyPicture> pictures(14);
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(reader.Next(pictures[i], error)) << error;
        EXPECT_NEAR(pictures[i].seconds, static_cast<double>(i) / 30, 1e-3) << i;
    }
    EXPECT_EQ(pictures[6].pixels, pictures[0].pixels);
    EXPECT_EQ(pictures[13].pixels, pictures[1].pixels);
    EXPECT_NE(pictures[1].pixels, pictures[0].pixels);
}

TEST_F(StationVideoTest, RefusesSourcesThatCannotBeShown) {
    std::string empty = folder + "/empty.mp4";
    std::ofstream(empty).close();
    std::string junk = folder + "/junk.mp4";
    {
        std::ofstream out(junk, std::ios::binary);
        for (int i = 0; i < 65536; ++i) out.put(static_cast<char>(i * 7919 >> 3));
    }
    std::string audio = Clip("tone.wav", "sine=duration=0.2", "");
    std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string linkToFifo = folder + "/fifo.mp4";
    ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    struct Case {
        PictureSource source;
        std::string media, message;
    };
    const Case cases[] = {
        {PictureSource::File, folder + "/missing.mp4", "cannot be opened (No such file"},
        {PictureSource::File, folder, "is a directory"},
        {PictureSource::File, empty, "is empty"},
        {PictureSource::File, junk, "cannot be read as video"},
        {PictureSource::File, audio, "has no video"},
        {PictureSource::File, fifo, "is not a regular file"},
        {PictureSource::File, linkToFifo, "is not a regular file"},
        {PictureSource::File, "/dev/zero", "is not a regular file"},
        {PictureSource::Lavfi, "testsrc2,no_such_filter", "no filter named \"no_such_filter\""},
        {PictureSource::Lavfi, "sine", "cannot be built"},
        {PictureSource::Lavfi, "scale=64:48", "no open inputs"},
        {PictureSource::Lavfi, "testsrc2=no_such_option=1", "cannot be built"},
        {PictureSource::Lavfi, "testsrc2=duration=0", "no picture"},
    };
    for (const Case& c : cases) {
        StationReader reader;
        std::string error;
        EXPECT_FALSE(reader.Open(c.source, c.media, error)) << c.media;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(c.media), std::string::npos) << error;
    }
}

// Waits (on the player's own thread, not on a clock) until the player is as far
// ahead as it goes or has failed.
bool WaitFull(const StationPlayer& player) {
    for (int i = 0; i < 20000; ++i) {
        if (player.Queued() == StationPlayer::kSlots || player.Failed()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The grey level a station frame's picture shows in its middle.
int CodeShown(const uint8_t* lines) {
    return lines[144 * machine::raw::kLineSamples + machine::raw::kActiveStart + 900];
}

TEST_F(StationVideoTest, RepeatsOrDropsPicturesAsTheStationsFramesComeDue) {
    // Each picture one level brighter than the last: the frame rate shows in the codes.
    for (double rate : {50.0, 25.0, 12.5}) {
        SCOPED_TRACE(rate);
        machine::Station station{"Ramp", 100000000, PictureSource::Lavfi, 1, 0, "", 0};
        station.media =
            "color=c=black:size=64x48:rate=" + std::to_string(rate) + ",format=gray,geq=lum='N*12'";
        std::vector<uint8_t> blank(machine::raw::kLineSamples, machine::raw::kPorchCode);
        StationPlayer player(station, blank.data());
        EXPECT_EQ(player.Frame(0, 0.04), nullptr);  // not started: nothing yet
        player.Start();
        ASSERT_TRUE(WaitFull(player));
        // Frame f is due 0.04 f s into the programme and shows the latest picture due.
        auto due = [rate](int frame) { return std::floor(frame * 0.04 * rate + 1e-6); };
        int first = CodeShown(player.Frame(1, 0.04));
        for (int frame = 2; frame < 10; ++frame) {
            ASSERT_TRUE(WaitFull(player));
            int code = CodeShown(player.Frame(frame, 0.04));
            // Pictures N = 0, 1, 2 ... have grey 12 N, codes 2 + 12 N * 55 / 255, rounded.
            double pictures = (code - first) * 255.0 / 55.0 / 12.0;
            EXPECT_NEAR(pictures, due(frame) - due(1), 0.45) << frame;
        }
        EXPECT_EQ(player.Late(), 0u);
    }
}

TEST_F(StationVideoTest, AStreamThatFailsHalfWayShowsSnowAndSaysWhy) {
    std::string path = Clip("clip.mkv", "testsrc2=size=160x120:rate=25:duration=0.2", "-c:v ffv1");
    machine::Station station{"Broken", 100000000, PictureSource::File, 1, 0, path, 12};
    machine::Aerial aerial({station});
    aerial.Tune(station.carrierHz);
    StationPlayer& player = *aerial.Player(0);
    std::vector<uint8_t> samples(2 * machine::raw::kLineSamples * 625);
    auto fillFrame = [&](int frame) {
        aerial.Fill(frame * 40e6, 64000.0 / machine::raw::kLineSamples, samples.data(),
                    samples.size());
    };
    // Snow is noise from sample to sample; a station's picture is not.
    auto roughness = [&] {
        double sum = 0;
        for (size_t i = 1; i < samples.size(); ++i) sum += std::abs(samples[i] - samples[i - 1]);
        return sum / static_cast<double>(samples.size());
    };
    ASSERT_TRUE(WaitFull(player));
    fillFrame(0);
    EXPECT_LT(roughness(), 4);
    // The file goes bad under the player: it fails when it loops back to the start.
    std::ofstream(path, std::ios::trunc).close();
    for (int frame = 1; frame < 12 && !player.Failed(); ++frame) {
        ASSERT_TRUE(WaitFull(player));
        fillFrame(frame);
    }
    ASSERT_TRUE(player.Failed());
    EXPECT_NE(player.Failure().find("station \"Broken\" (line 12): file:" + path),
              std::string::npos)
        << player.Failure();
    fillFrame(20);
    EXPECT_GT(roughness(), 8);
}

TEST_F(StationVideoTest, TheMachineFileRefusesASourceNamingItsStationAndLine) {
    std::string clip = Clip("clip.mp4", "testsrc2=size=160x120:duration=0.2", "-c:v mpeg4");
    auto parse = [](const std::string& text, const std::string& folder, std::string& error) {
        machine::MachineConfig config;
        return machine::ParseMachineConfig(text, config, error, folder) ? config.stations
                                                                        : std::nullopt;
    };
    std::string error;
    // A relative path is the machine file's folder's.
    auto ok = parse(
        "[station]\nname = Film\nfrequency = 100 MHz\nsource = file:clip.mp4\n"
        "[station]\nfrequency = 200 MHz\nsource = LAVFI:testsrc2=size=64x48\n",
        folder, error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[0].source, PictureSource::File);
    EXPECT_EQ((*ok)[0].media, clip);
    EXPECT_EQ((*ok)[0].line, 1);
    EXPECT_EQ((*ok)[1].source, PictureSource::Lavfi);
    EXPECT_EQ((*ok)[1].media, "testsrc2=size=64x48");

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[station]\nfrequency = 100 MHz\n\n[station]\nname = Hill Top\nfrequency = 200 MHz\n"
         "source = file:missing.mp4\n",
         "line 4: station \"Hill Top\": file:"},
        {"[station]\nfrequency = 100 MHz\nsource = lavfi:nothing_here\n",
         "line 1: station: lavfi:nothing_here: the filter graph cannot be built"},
        {"[station]\nfrequency = 100 MHz\nsource = file:\n", "line 3: source: file: needs a path"},
        {"[station]\nfrequency = 100 MHz\nsource = video\n", "file:PATH or lavfi:GRAPH"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse(c.text, folder, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
