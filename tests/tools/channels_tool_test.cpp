// pelmo-tool channels, run as the user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/channels/channel_test_util.h"
#include "tests/support/tool_run.h"

namespace {

// Runs ./pelmo-tool channels FILE args... from the binary folder; stderr is dropped.
ToolRun Tool(const std::string& file, const std::vector<std::string>& args) {
    std::string command = "channels " + ShellQuote(file);
    for (const auto& a : args) command += " " + ShellQuote(a);
    return RunPelmoTool(command, false);
}

}  // namespace

TEST(ChannelsTool, AddListRenameRemove) {
    TempFolder folder;
    const std::string file = folder.File("list.cnl");
    EXPECT_EQ(Tool(file, {"list"}).status, 1);  // no file yet
    EXPECT_EQ(Tool(file, {"add", "48"}).status, 0);
    EXPECT_EQ(Tool(file, {"add", "175250000", "News at 10"}).status, 0);
    EXPECT_EQ(Tool(file, {"add", "203", "Sport"}).status, 0);
    ToolRun list = Tool(file, {"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "0\t175\tNews at 10\n1\t203\tSport\n2\t48\t?\n");

    EXPECT_EQ(Tool(file, {"add", "48"}).status, 1);  // present, no name: nothing changes
    EXPECT_EQ(Tool(file, {"rename", "2", "Local"}).status, 0);
    EXPECT_EQ(Tool(file, {"remove", "1"}).status, 0);
    EXPECT_EQ(Tool(file, {"list"}).out, "0\t175\tNews at 10\n1\t48\tLocal\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"list.cnl"}));
}

TEST(ChannelsTool, BadInputChangesNothing) {
    TempFolder folder;
    const std::string file = folder.File("list.cnl");
    ASSERT_EQ(Tool(file, {"add", "175", "News"}).status, 0);
    const std::string before = ReadBytes(file);
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"add"}, 2},
        {{"add", "12x"}, 2},
        {{"add", "-5"}, 2},
        {{"add", "99999999999"}, 2},
        {{"add", "60", "tab\there"}, 2},
        {{"rename", "1", "X"}, 1},
        {{"rename", "-1", "X"}, 1},
        {{"rename", "0", "a\tb"}, 2},
        {{"remove", "7"}, 1},
        {{"remove", "zero"}, 1},
        {{"list", "extra"}, 2},
    };
    for (const auto& [args, status] : cases) {
        EXPECT_EQ(Tool(file, args).status, status) << (args.empty() ? "" : args.front());
        EXPECT_EQ(ReadBytes(file), before);
    }
}

TEST(ChannelsTool, UnreadableFileIsNotReplaced) {
    // A link that loops cannot be opened even by root, like a file without read permission.
    TempFolder folder;
    const std::string file = folder.File("loop.cnl");
    std::filesystem::create_symlink("loop.cnl", file);
    EXPECT_EQ(Tool(file, {"add", "60", "New"}).status, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"loop.cnl"}));
}

TEST(ChannelsTool, DamagedFileIsListedButNotRewritten) {
    TempFolder folder;
    const std::string file = folder.File("damaged.cnl");
    const std::string bytes = Le32(4) + Short("48\tB") + Short("175\tA") +
                              "\x09"
                              "20";
    WriteBytes(file, bytes);
    ToolRun list = Tool(file, {"list"});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.out, "0\t48\tB\n1\t175\tA\n");  // file order: the load stopped before the sort
    EXPECT_EQ(Tool(file, {"add", "60", "New"}).status, 1);
    EXPECT_EQ(ReadBytes(file), bytes);
}
