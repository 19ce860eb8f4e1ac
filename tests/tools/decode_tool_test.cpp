// pelmo-tool decode, run as the user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/tool_run.h"
#include <vector>

#include "engine/frame_decoder.h"
#include "tests/support/temp_folder.h"

namespace {

ToolRun Tool(const std::string& args) { return RunPelmoTool("decode " + args, false); }

class DecodeToolTest : public ::testing::Test {
protected:
    void WritePass(const std::string& name, const std::vector<BYTE>& bytes) {
        std::ofstream(folder + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<BYTE> ReadFile(const std::string& name) {
        std::ifstream in(folder + name, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }
    TempFolder m_folder{"decode-tool"};
    std::string folder = m_folder.Str();
};

TEST_F(DecodeToolTest, WritesThePictureTopRowFirstAndReports) {
    // Blanking 40 everywhere; line r at level r % 60, so row r decodes to 4 (r % 60);
    // an edge at window index 28 and a brighter lower probe (inverted).
    std::vector<BYTE> pass(691200, 40);
    for (int r = 0; r < kPictureHeight; ++r)
        std::memset(&pass[kFirstLineStart + kLineSamples * r], r % 60, kLineReadBytes);
    std::memset(&pass[kCenterWindowStart], 0, kCenterSearchLength + 3);
    std::memset(&pass[kCenterWindowStart + 28], 50, 4);
    std::memset(&pass[kInversionProbeTop], 0, 4);
    std::memset(&pass[kInversionProbeLow], 40, 4);
    WritePass("/pass.raw", pass);

    ToolRun off = Tool(folder + "/pass.raw " + folder + "/out.pgm --invert off");
    ASSERT_EQ(off.status, 0);
    EXPECT_NE(off.out.find("edge index 28 (-4 from the lock point)"), std::string::npos) << off.out;
    EXPECT_NE(off.out.find("correction +20 Hz"), std::string::npos) << off.out;
    EXPECT_NE(off.out.find("inversion test: inverted; picture as decoded"), std::string::npos)
        << off.out;
    std::vector<BYTE> pgm = ReadFile("/out.pgm");
    const std::string header = "P5\n360 288\n255\n";
    ASSERT_EQ(pgm.size(), header.size() + kPictureBytes);
    EXPECT_EQ(std::string(pgm.begin(), pgm.begin() + header.size()), header);
    for (int r : {0, 1, 59, 60, 287})
        EXPECT_EQ(pgm[header.size() + r * kPictureWidth + 100], 4 * (r % 60)) << r;

    ToolRun automatic = Tool(folder + "/pass.raw " + folder + "/out.pgm");
    ASSERT_EQ(automatic.status, 0);
    EXPECT_NE(automatic.out.find("picture inverted"), std::string::npos);
    pgm = ReadFile("/out.pgm");
    EXPECT_EQ(pgm[header.size() + 1 * kPictureWidth], 255 - 4);
}

TEST_F(DecodeToolTest, RefusesShortPassesAndBadArguments) {
    WritePass("/short.raw", std::vector<BYTE>(kPassSampleBytes - 1, 40));
    EXPECT_EQ(Tool(folder + "/short.raw " + folder + "/out.pgm").status, 1);
    EXPECT_TRUE(ReadFile("/out.pgm").empty());  // nothing written
    EXPECT_EQ(Tool(folder + "/missing.raw " + folder + "/out.pgm").status, 1);
    EXPECT_EQ(Tool(folder + "/short.raw").status, 2);
    EXPECT_EQ(Tool(folder + "/short.raw " + folder + "/out.pgm --invert maybe").status, 2);
    // A pass of exactly what the DMA program writes is enough.
    WritePass("/pass.raw", std::vector<BYTE>(kPassSampleBytes, 40));
    ToolRun run = Tool(folder + "/pass.raw " + folder + "/out.pgm");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("edge index 256 (no edge in the window)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("correction -40 Hz"), std::string::npos) << run.out;
    EXPECT_EQ(Tool(folder + "/pass.raw " + folder + "/no/such/dir/out.pgm").status, 1);
}

// Whatever the paths point at: a long or endless input is read for one pass only, the
// output replaces a link's target, refuses anything but a regular file, and no planted
// link at a guessable temporary name is followed.
TEST_F(DecodeToolTest, ReadsOnePassAndReplacesOnlyARegularFile) {
    // A file far longer than a pass (sparse: it costs no disk), and an endless device.
    const std::string sparse = folder + "/sparse.raw";
    WritePass("/sparse.raw", {40});
    ASSERT_EQ(truncate(sparse.c_str(), 3ll << 30), 0);
    for (const std::string& input : {sparse, std::string("/dev/zero")}) {
        ToolRun run = Tool(input + " " + folder + "/out.pgm");
        EXPECT_EQ(run.status, 0) << input;
        EXPECT_EQ(ReadFile("/out.pgm").size(), 15 + kPictureBytes) << input;
    }
    std::remove(sparse.c_str());

    WritePass("/pass.raw", std::vector<BYTE>(kPassSampleBytes, 40));
    const std::string victim = folder + "/victim";
    WritePass("/victim", {1, 2, 3});
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/out.pgm.partial").c_str()), 0);
    ASSERT_EQ(symlink("out.pgm", (folder + "/link.pgm").c_str()), 0);
    EXPECT_EQ(Tool(folder + "/pass.raw " + folder + "/link.pgm").status, 0);
    EXPECT_EQ(ReadFile("/out.pgm").size(), 15 + kPictureBytes);  // the link's target
    EXPECT_EQ(ReadFile("/victim"), (std::vector<BYTE>{1, 2, 3}));
    std::remove((folder + "/out.pgm.partial").c_str());
    std::remove((folder + "/link.pgm").c_str());
    std::remove(victim.c_str());

    const std::string fifo = folder + "/fifo.pgm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ToolRun run = RunPelmoTool("decode " + folder + "/pass.raw " + fifo, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("fifo.pgm: not a regular file; not replaced"), std::string::npos)
        << run.out;
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::remove(fifo.c_str());
}

}  // namespace
