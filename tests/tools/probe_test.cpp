// pelmo-tool probe, run as a user runs it, on machine files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/kernel/device_loader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace {

struct ProbeRun {
    std::string output;
    int status = -1;
};

class Probe : public ::testing::Test {
protected:
    void SetUp() override { dir_ = m_folder.Str(); }

    ProbeRun RunProbe(const char* machineFile) {
        std::string command = std::string(pelmo::kernel::DriverFolder()) + "/pelmo-tool probe";
        if (machineFile) {
            std::ofstream(dir_ + "/machine.ini") << machineFile;
            command += " --machine '" + dir_ + "/machine.ini'";
        }
        ToolRun tool = RunCommand(command, true);
        return ProbeRun{tool.out, tool.status};
    }

    TempFolder m_folder{"pelmo-probe"};

    std::string dir_;
};

}  // namespace

TEST_F(Probe, DefaultMachine) {
    ProbeRun run = RunProbe(nullptr);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(
        run.output.find("candidate 00:0a.0 Bt848 (0x0350109E), base address register 0xE3000008\n"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(
                  "found Bt848 at 00:0a.0: base address 0xE3000000, register window at linear 0x"),
              std::string::npos)
        << run.output;
}

TEST_F(Probe, SkippedCandidateThenTheChosenOne) {
    ProbeRun run = RunProbe(
        "[card 00:05.0]\nchip = Bt878\nbase = 0\n"
        "[card 00:09.0]\nchip = Bt879\nbase = 0xE4000000\n"
        "[card 00:0b.0]\nbase = 0xE5000000\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(
        run.output.find("candidate 00:05.0 Bt878 (0x036E109E), base address register 0x00000008 "
                        "(unassigned, skipped)\n"
                        "candidate 00:09.0 Bt879 (0x036F109E), base address register 0xE4000008\n"
                        "found Bt879 at 00:09.0: base address 0xE4000000"),
        std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("00:0b.0"), std::string::npos) << run.output;  // never looked at
}

TEST_F(Probe, TheProgramsMessages) {
    struct {
        const char* machine;
        const char* message;
        int status;
    } cases[] = {
        {"[machine]\ndefault_card = no\n", "message: \"Couldn't initialize Tv hardware\"\n", 1},
        {"[faults]\nport_io_refused = yes\n", "message: \"NO TV HARDWARE FOUND !\"\n", 1},
        {"[faults]\ndriver_missing = yes\n", "message: \"Couldn't load DMAPOOL VxD\"\n", 0},
        {"[faults]\nmapping_fails = yes\n", "message: \"Couldn't initialize Tv hardware\"\n", 1},
    };
    for (const auto& c : cases) {
        ProbeRun run = RunProbe(c.machine);
        EXPECT_EQ(run.status, c.status) << c.machine << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.machine << run.output;
        EXPECT_EQ(run.output.find("found "), std::string::npos) << run.output;
    }
}

TEST_F(Probe, ABadMachineFileIsReported) {
    ProbeRun run = RunProbe("[card 00:0a.0]\nchip = Bt999\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("line 2: chip: expected Bt848, Bt849, Bt878 or Bt879"),
              std::string::npos)
        << run.output;
}

TEST_F(Probe, AMachineFileThatCannotBeUsedStopsTheToolWithItsError) {
    std::ofstream(dir_ + "/machine.ini")
        << "[card 0:a.0]\nchip = Bt878\nbase = 0xE3000000\n[card 0:a.1]\nbase = 0xE4000000\n";
    const std::string probe = std::string(pelmo::kernel::DriverFolder()) + "/pelmo-tool probe";
    struct Case {
        std::string command;
        std::string says;
    } cases[] = {
        {"PELMO_MACHINE=/nonexistent/m.ini " + probe, "PELMO_MACHINE: /nonexistent/m.ini"},
        {"PELMO_MACHINE=" + dir_ + " " + probe, "not a regular file"},
        {"PELMO_MACHINE=" + dir_ + "/machine.ini " + probe,
         "line 4: card 00:0a.1: PCI address 00:0a.1 is taken by the audio function"},
        {probe + " --machine " + dir_, "not a regular file"},
        {probe + " --machine " + dir_ + "/machine.ini", "line 4: card 00:0a.1"},
    };
    for (const Case& c : cases) {
        FILE* pipe = popen((c.command + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.command << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.command << "\n" << out;
        EXPECT_EQ(out.find("NO TV HARDWARE"), std::string::npos) << out;
        EXPECT_EQ(out.find("found "), std::string::npos) << out;
    }
}
