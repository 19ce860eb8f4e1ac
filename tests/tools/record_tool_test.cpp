// pelmo-tool record: bad arguments refused before anything is written, a recording
// that ffprobe reads back, and a clean stop on SIGTERM with a finalised file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/tool_run.h"

namespace {

class RecordToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/record_tool_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
    bool Exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // "codec,width,height,frames" as ffprobe reads the file.
    std::string Probe(const std::string& path) {
        std::string cmd =
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
            path + "' 2>&1";
        FILE* pipe = popen(cmd.c_str(), "r");
        std::string out;
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) pclose(pipe);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    std::string dir;
};

TEST_F(RecordToolTest, BadArgumentsAreRefusedWithStatus2AndNothingWritten) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"", "usage:"},
        {"--seconds 0 @", "--seconds takes a whole number from 1 to 86400, not \"0\""},
        {"--seconds 86401 @", "not \"86401\""},
        {"--quality 10001 @", "--quality takes a whole number from 0 to 10000, not \"10001\""},
        {"--keyframes -1 @", "--keyframes takes a whole number from 0"},
        {"--frequency 1e8 @", "--frequency takes a whole number"},
        {"--codec XYZW @", "--codec takes one of \"DIB \""},
        {"--codec TOOLONG @", "not \"TOOLONG\""},
        {"--bogus @", "bad argument \"--bogus\""},
        {"@ second.avi", "bad argument \"second.avi\""},
        {"--machine /nonexistent/machine.ini @", "/nonexistent/machine.ini"},
        {"/dev/null", "/dev/null is not a regular file"},
        {"/tmp", "/tmp is not a regular file"},
    };
    const std::string out = dir + "/out.avi";
    for (const Case& c : cases) {
        std::string args = c.args;
        for (size_t at; (at = args.find('@')) != std::string::npos;) args.replace(at, 1, out);
        ToolRun run = RunPelmoTool("record " + args, true);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_FALSE(Exists(out)) << c.args;
    }
}

TEST_F(RecordToolTest, RecordsTheTunedStationIntoAReadableFile) {
    const std::string out = dir + "/tv.avi";
    ToolRun run = RunPelmoTool("record --seconds 2 --frequency 55250000 --codec MJPG " + out, true);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(" frames, "), std::string::npos) << run.out;
    std::string probe = Probe(out);
    ASSERT_EQ(probe.rfind("mjpeg,360,288,", 0), 0u) << probe;
    // 25 frames a second, at most one every 45 ms: about 12 to 22 a second.
    int frames = std::atoi(probe.c_str() + 14);
    EXPECT_GE(frames, 12) << probe;
    EXPECT_LE(frames, 46) << probe;
}

TEST_F(RecordToolTest, SigtermStopsWithAFinishedFile) {
    const std::string out = dir + "/stopped.avi";
    const std::string cmd = "./pelmo-tool record --seconds 600 --frequency 210250000 '" + out +
                            "' >'" + dir + "/log' 2>&1 & echo $!";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int pid = 0;
    ASSERT_EQ(std::fscanf(pipe, "%d", &pid), 1);
    pclose(pipe);
    // Wait until frames have reached the file, then ask it to stop.
    for (int i = 0; i < 200; ++i) {
        struct stat st;
        if (stat(out.c_str(), &st) == 0 && st.st_size > 500000) break;
        usleep(50000);
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) usleep(50000);
    EXPECT_NE(kill(pid, 0), 0) << "still running";
    std::string probe = Probe(out);
    EXPECT_EQ(probe.rfind("rawvideo,360,288,", 0), 0u) << probe;
    EXPECT_GT(std::atoi(probe.c_str() + 17), 0) << probe;
}

}  // namespace
