// pelmo-tool capture and decode, run as the user runs them, on the default machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tool_run.h"
#include "tests/support/temp_folder.h"

namespace {

ToolRun Tool(const std::string& args) { return RunPelmoTool(args, true); }

TEST(CaptureToolTest, CapturesALockedPassAndTracesTheBus) {
    TempFolder tmp("capture-tool");
    const std::string dir = tmp.Str();
    std::string folder = dir;
    ToolRun capture = Tool("capture --frequency 55250000 --passes 5 --trace-i2c " + folder +
                           "/bus.vcd " + folder + "/pass.raw");
    ASSERT_EQ(capture.status, 0) << capture.out;
    EXPECT_NE(capture.out.find("passes 5"), std::string::npos) << capture.out;
    EXPECT_NE(capture.out.find("signal locked"), std::string::npos) << capture.out;
    std::ifstream pass(folder + "/pass.raw", std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(pass.tellg()), 691200L);

    ToolRun decode = Tool("decode " + folder + "/pass.raw " + folder + "/pass.pgm");
    ASSERT_EQ(decode.status, 0) << decode.out;
    // The card runs in real time: on a loaded host (sanitizers, parallel tests) the tool
    // may centre less often than once a pass, so the edge may sit one band off the lock
    // point. A station that is found and held never leaves the inner bands.
    const bool held = decode.out.find("correction +0 Hz") != std::string::npos ||
                      decode.out.find("correction +20 Hz") != std::string::npos ||
                      decode.out.find("correction -20 Hz") != std::string::npos;
    EXPECT_TRUE(held) << decode.out;
    EXPECT_NE(decode.out.find("not inverted"), std::string::npos) << decode.out;

    std::ifstream vcd(folder + "/bus.vcd");
    std::string first;
    std::getline(vcd, first);
    EXPECT_NE(first.find("$comment"), std::string::npos);

    EXPECT_EQ(Tool("capture --passes 0 " + folder + "/x.raw").status, 2);
    EXPECT_EQ(Tool("capture --frequency").status, 2);
    for (const char* name : {"/pass.raw", "/pass.pgm", "/bus.vcd"})
        std::remove((folder + name).c_str());
}

// A capture that delivers nothing says so with a failing status, whatever the cause:
// the program ending itself (status 0 is its own), a clock that stands still, a trace
// that cannot be written.
TEST(CaptureToolTest, NothingCapturedIsAFailure) {
    char dir[] = "/tmp/capture_fail_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    const std::string out = folder + "/pass.raw";
    auto machine = [&](const char* name, const char* text) {
        std::ofstream(folder + "/" + name) << text;
        return folder + "/" + name;
    };
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        // The program's own ends leave no output.
        {"--machine " + machine("alloc.ini", "[faults]\nallocation_fails = yes\n"),
         "the program ended before capturing; nothing written"},
        {"--machine " + machine("driver.ini", "[faults]\ndriver_missing = yes\n"),
         "the program ended before capturing; nothing written"},
        {"--pll 1 --passes 1000000", "none for 5 s: the card delivers no passes"},
        {"--passes 1 --trace-i2c /dev/full", "/dev/full: the trace could not be written whole"},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool("capture " + c.args + " " + out);
        EXPECT_EQ(run.status, 1) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
        if (c.args.rfind("--machine", 0) == 0) {
            EXPECT_NE(access(out.c_str(), F_OK), 0) << c.args;
        }
        std::remove(out.c_str());
    }
    ToolRun pll = Tool("capture --pll 2147483647 --passes 1 " + out);
    EXPECT_NE(pll.out.find("--pll 2147483647 Hz: the chip's PLL runs at 314756575 Hz"),
              std::string::npos)
        << pll.out;
    std::filesystem::remove_all(folder);
}

}  // namespace
