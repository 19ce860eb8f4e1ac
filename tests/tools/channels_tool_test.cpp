// pelmo-tool channels, run as the user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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
        // The sort key's separator would cut the name; a megabyte name is no name.
        {{"add", "61",
          "foo\xFF\xFE\xFF"
          "bar"},
         2},
        {{"rename", "0", "\xFF\xFE\xFF"}, 2},
        {{"add", "62", std::string(5000, 'n')}, 2},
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

TEST(ChannelsTool, OnlyARegularFileIsReplacedAndALinkKeepsPointingAtIt) {
    TempFolder folder;
    const std::string real = folder.File("real.cnl"), link = folder.File("link.cnl");
    ASSERT_EQ(Tool(real, {"add", "175", "News"}).status, 0);
    std::filesystem::create_symlink("real.cnl", link);
    EXPECT_EQ(Tool(link, {"add", "203", "Sport"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Tool(real, {"list"}).out, "0\t175\tNews\n1\t203\tSport\n");

    const std::string fifo = folder.File("fifo.cnl");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(folder.File("dir.cnl"));
    for (const std::string& path : {fifo, folder.File("dir.cnl"), std::string("/dev/null")}) {
        const auto type = std::filesystem::status(path).type();
        EXPECT_EQ(Tool(path, {"add", "48", "X"}).status, 1) << path;
        EXPECT_EQ(Tool(path, {"list"}).status, 1) << path;  // neither blocks nor reads
        EXPECT_EQ(std::filesystem::status(path).type(), type) << path;
    }
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"dir.cnl", "fifo.cnl", "link.cnl", "real.cnl"}));
}

// Several processes add channels to one file for a while; every add reported as done is
// in the file at the end.
TEST(ChannelsTool, WritersInSeveralProcessesLoseNoChannel) {
    TempFolder folder;
    const std::string file = folder.File("shared.cnl");
    constexpr int kWriters = 3;
    int pipes[kWriters][2];
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_EQ(pipe(pipes[w]), 0);
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            close(pipes[w][0]);
            int done = 0;
            // A fixed number of tries bounds the run; enough to overlap on any host.
            for (int k = 0; k < 40; ++k) {
                const std::string mhz = std::to_string(100000 + w * 1000 + k);
                if (Tool(file, {"add", mhz, "w" + std::to_string(w)}).status == 0) ++done;
            }
            (void)!write(pipes[w][1], &done, sizeof done);
            _exit(0);
        }
        close(pipes[w][1]);
    }
    int total = 0;
    for (int w = 0; w < kWriters; ++w) {
        int done = 0;
        EXPECT_EQ(read(pipes[w][0], &done, sizeof done), static_cast<ssize_t>(sizeof done));
        close(pipes[w][0]);
        waitpid(children[w], nullptr, 0);
        EXPECT_EQ(done, 40) << w;
        total += done;
    }
    const std::string list = Tool(file, {"list"}).out;
    EXPECT_EQ(static_cast<int>(std::count(list.begin(), list.end(), '\n')), total);
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < 40; ++k)
            EXPECT_NE(list.find("\t" + std::to_string(100000 + w * 1000 + k) + "\tw"),
                      std::string::npos)
                << w << " " << k;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"shared.cnl"}));
}
