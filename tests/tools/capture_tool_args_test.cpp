// pelmo-tool capture refuses what it cannot run, before the machine starts: status 2,
// a message naming what was wrong, and no output file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/tool_run.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(CaptureToolArgsTest, BadArgumentsAreRefusedWithStatus2) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"", "usage:"},
        {"--vtotal 0 @", "--vtotal takes a whole number from 1 to 1024, not \"0\""},
        {"--vtotal 1025 @", "not \"1025\""},
        {"--pll 35e6 @", "--pll takes a whole number"},
        {"--frequency -5 @", "--frequency takes a whole number"},
        {"--frequency 99999999999 @", "not \"99999999999\""},
        // Beyond the tuner's range: refused before anything is tuned.
        {"--frequency 881000000 @", "from 41000000 to 880000000, not \"881000000\""},
        {"--frequency 40999999 @", "not \"40999999\""},
        {"--frequency 1 @", "not \"1\""},
        {"--frequency 2100000000 @", "not \"2100000000\""},
        {"--passes 1 /nonexistent/out.raw", "no folder /nonexistent"},
        {"--passes 1 /tmp", "/tmp: not a regular file"},
        {"--passes 0 @", "--passes takes a whole number from 1"},
        {"--passes @", "not \"@\""},  // the file taken as the value
        {"@ --passes", "bad argument \"--passes\""},
        {"--trace-i2c", "bad argument \"--trace-i2c\""},
        {"--bogus @", "bad argument \"--bogus\""},
        {"@ OUT2", "bad argument \"OUT2\""},
        {"--machine /nonexistent/machine.ini @", "/nonexistent/machine.ini"},
    };
    TempFolder tmp("capture-args");
    const std::string dir = tmp.Str();
    const std::string out = std::string(dir) + "/out.raw";
    for (const Case& c : cases) {
        std::string args = c.args;
        for (size_t at; (at = args.find('@')) != std::string::npos;)
            args.replace(at, 1, out);  // @: the output file
        std::string says = c.says;
        for (size_t at; (at = says.find('@')) != std::string::npos;) says.replace(at, 1, out);
        ToolRun run = RunPelmoTool("capture " + args, true);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(says), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.args;
    }
}

}  // namespace
