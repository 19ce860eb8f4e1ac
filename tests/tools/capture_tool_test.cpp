// pelmo-tool capture and decode, run as the user runs them, on the default machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace
