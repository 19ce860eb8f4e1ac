// The INI store: exact round trips, tolerant reading, atomic replacement.
#include "platform/settings/settings.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using pelmo::settings::SettingsStore;
using pelmo::settings::testing::FailAt;

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = m_folder.Str();
        file_ = dir_ / "Pelmo Software" / "PelmoCCD.ini";
    }
    void TearDown() override { pelmo::settings::testing::InjectWriteFailure(FailAt::kNothing); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    TempFolder m_folder{"pelmo-settings"};
    fs::path dir_;
    fs::path file_;
};

TEST_F(Settings, AwkwardValuesAndNamesRoundTripExactly) {
    const std::string values[] = {
        "",
        " leading",
        "trailing ",
        "  ",
        "two\nlines",
        "\r\n",
        "back\\slash\\",
        "C:\\Video\\new\\",
        "tab\there",
        "= [Settings] ;not a comment",
        "\\x41 looks escaped \\n",
        "Gr\xC3\xBC\xC3\x9F\x65",  // UTF-8
        "\xFF\xFE not UTF-8",      // kept byte for byte
        std::string("nul\0inside", 10),
        "\x7F\x01\x1B",
        std::string(10000, 'x'),
    };
    const std::string names[] = {"HAdjust", "a=b",        "[x]",         ";c",  "#d",
                                 " sp ",    "\xC3\x9Cml", "line\nbreak", "e\\f"};
    {
        SettingsStore store(file_);
        int i = 0;
        for (const std::string& v : values)
            ASSERT_TRUE(store.WriteString("Settings", "v" + std::to_string(i++), v));
        for (const std::string& n : names)
            ASSERT_TRUE(store.WriteString("Other]sec\n", n, n + "!"));
    }
    SettingsStore fresh(file_);
    int i = 0;
    for (const std::string& v : values) {
        auto got = fresh.GetString("Settings", "v" + std::to_string(i++));
        ASSERT_TRUE(got.has_value()) << i;
        EXPECT_EQ(*got, v) << i;
    }
    for (const std::string& n : names)
        EXPECT_EQ(fresh.GetString("Other]sec\n", n, "missing"), n + "!") << n;
    // One line per entry plus headers and the blank separator: nothing spilled over.
    std::string text = Read(file_);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              static_cast<long>(std::size(values) + std::size(names) + 3));
    EXPECT_EQ(text.rfind("[Settings]\nv0=\n", 0), 0u) << text.substr(0, 40);
}

TEST_F(Settings, NamesIgnoreCaseAndOverwritesStayOneEntry) {
    SettingsStore store(file_);
    EXPECT_FALSE(store.GetString("Settings", "Channel").has_value());
    EXPECT_EQ(store.GetInt("Settings", "Channel", 7), 7);
    EXPECT_EQ(store.GetString("Settings", "AviPath", "none"), "none");
    ASSERT_TRUE(store.WriteInt("Settings", "Channel", 3));
    ASSERT_TRUE(store.WriteInt("SETTINGS", "channel", 4));
    EXPECT_EQ(store.GetInt("settings", "CHANNEL", 0), 4);
    EXPECT_EQ(Read(file_), "[Settings]\nChannel=4\n");
    ASSERT_TRUE(store.WriteString("Settings", "AviPath", ""));
    EXPECT_EQ(store.GetString("Settings", "AviPath", "none"), "");  // empty is a value
    ASSERT_TRUE(store.DeleteEntry("Settings", "aviPATH"));
    EXPECT_FALSE(store.GetString("Settings", "AviPath").has_value());
    ASSERT_TRUE(store.DeleteSection("settings"));
    EXPECT_FALSE(store.GetString("Settings", "Channel").has_value());
    EXPECT_TRUE(store.DeleteEntry("Nowhere", "x"));
    EXPECT_FALSE(store.WriteString("Settings", "", "no name"));
}

TEST_F(Settings, IntegersParseStrictly) {
    struct Case {
        const char* stored;
        int expect;
    };
    const Case cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {" 42 ", 42},
        {"0", 0},
        {"abc", -99},
        {"12abc", -99},
        {"", -99},
        {"-", -99},
        {"1 2", -99},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", -99},
        {"99999999999999999999", -99},
        {"0x10", -99},
    };
    SettingsStore store(file_);
    for (const Case& c : cases) {
        ASSERT_TRUE(store.WriteString("Settings", "n", c.stored));
        EXPECT_EQ(store.GetInt("Settings", "n", -99), c.expect) << '"' << c.stored << '"';
    }
    ASSERT_TRUE(store.WriteInt("Settings", "n", INT32_MIN));
    EXPECT_EQ(store.GetInt("Settings", "n", 0), INT32_MIN);
}

TEST_F(Settings, HandWrittenAndMalformedFilesReadWhatTheyCanAndKeepTheRest) {
    const std::string original =
        "; written by hand\r\n"
        "stray line without equals\r\n"
        "[Settings\r\n"  // unterminated header: not a section
        "  [Settings]  \r\n"
        "HAdjust = 12\r\n"
        "HAdjust=99\r\n"  // the first one counts
        "=no name\r\n"
        "\x01\x02 binary junk \xFF\r\n" +
        std::string("nul\0byte=1\r\n", 12) +
        "\r\n"
        "[Other]\r\n"
        "VAdjust=5";  // no final newline
    Write(file_, original);
    SettingsStore store(file_);
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", 0), 12);
    EXPECT_EQ(store.GetInt("Other", "VAdjust", 0), 5);
    EXPECT_FALSE(store.GetString("Other", "HAdjust").has_value());

    ASSERT_TRUE(store.WriteInt("Settings", "Channel", 2));
    EXPECT_EQ(store.GetInt("Settings", "Channel", 0), 2);
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", 0), 12);
    std::string text = Read(file_);
    // Comments and lines the store does not understand are still there, in place.
    EXPECT_NE(text.find("; written by hand\n"), std::string::npos);
    EXPECT_NE(text.find("stray line without equals\n"), std::string::npos);
    EXPECT_NE(text.find("\x01\x02 binary junk \xFF\n"), std::string::npos);
    EXPECT_LT(text.find("Channel=2"), text.find("[Other]"));

    // Something that is no file at all reads as empty and is never replaced.
    fs::remove(file_);
    fs::create_directory(file_);
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", -1), -1);
    EXPECT_FALSE(store.WriteInt("Settings", "HAdjust", 1));
    EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(Settings, FailedWriteAtAnyStepLeavesTheOldFile) {
    SettingsStore store(file_);
    ASSERT_TRUE(store.WriteString("Settings", "AviPath", "/video/"));
    ASSERT_TRUE(store.WriteInt("Settings", "HAdjust", 12));
    const std::string before = Read(file_);
    for (FailAt step : {FailAt::kCreateTemp, FailAt::kWrite, FailAt::kSync, FailAt::kRename}) {
        pelmo::settings::testing::InjectWriteFailure(step);
        EXPECT_FALSE(store.WriteString("Settings", "AviPath", std::string(5000, 'n')));
        EXPECT_FALSE(store.DeleteSection("Settings"));
        EXPECT_EQ(Read(file_), before);
        EXPECT_EQ(store.GetInt("Settings", "HAdjust", 0), 12);
        // No temporary file is left beside it.
        size_t files = 0;
        for (auto& e : fs::directory_iterator(file_.parent_path())) {
            (void)e;
            ++files;
        }
        EXPECT_EQ(files, 1u) << static_cast<int>(step);
    }
    pelmo::settings::testing::InjectWriteFailure(FailAt::kNothing);
    EXPECT_TRUE(store.WriteInt("Settings", "HAdjust", 13));
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", 0), 13);
}

TEST_F(Settings, KilledWriterLeavesAWholeFile) {
    const std::string a(200000, 'a'), b(200000, 'b');
    SettingsStore store(file_);
    ASSERT_TRUE(store.WriteString("Settings", "Big", a));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsStore writer(file_);
        for (int i = 0;; ++i) writer.WriteString("Settings", "Big", i % 2 ? a : b);
    }
    usleep(100 * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::string value = store.GetString("Settings", "Big", "");
    EXPECT_TRUE(value == a || value == b) << value.size();
    // The killed write's temporary goes with the next write.
    ASSERT_TRUE(store.WriteInt("Settings", "After", 1));
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(file_.parent_path()))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"PelmoCCD.ini"});
}

TEST_F(Settings, ReplacementKeepsModeAndFollowsALink) {
    SettingsStore store(file_);
    ASSERT_TRUE(store.WriteInt("Settings", "a", 1));
    ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
    ASSERT_TRUE(store.WriteInt("Settings", "a", 2));
    struct stat st;
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    fs::path link = dir_ / "link.ini";
    fs::create_symlink(file_, link);
    SettingsStore via_link(link);
    ASSERT_TRUE(via_link.WriteInt("Settings", "a", 3));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(store.GetInt("Settings", "a", 0), 3);
}

TEST_F(Settings, ConcurrentWritersLoseNothing) {
    SettingsStore a(file_), b(file_);
    std::thread ta([&] {
        for (int i = 0; i < 40; ++i) a.WriteInt("Settings", "a" + std::to_string(i), i);
    });
    std::thread tb([&] {
        for (int i = 0; i < 40; ++i) b.WriteInt("Settings", "b" + std::to_string(i), i);
    });
    ta.join();
    tb.join();
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(a.GetInt("Settings", "a" + std::to_string(i), -1), i);
        EXPECT_EQ(a.GetInt("Settings", "b" + std::to_string(i), -1), i);
    }
}

TEST_F(Settings, WritersInSeveralProcessesLoseNothing) {
    constexpr int kWriters = 3, kEach = 40;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            SettingsStore writer(file_);
            for (int i = 0; i < kEach; ++i)
                if (!writer.WriteInt("Settings", "w" + std::to_string(w) + "-" + std::to_string(i),
                                     i))
                    _exit(1);
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    SettingsStore store(file_);
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(
                store.GetInt("Settings", "w" + std::to_string(w) + "-" + std::to_string(i), -1), i);
}

TEST_F(Settings, AWriteBeyondTheSizeLimitFailsAndChangesNothing) {
    SettingsStore store(file_);
    ASSERT_TRUE(store.WriteInt("Settings", "HAdjust", 12));
    const std::string before = Read(file_);
    EXPECT_FALSE(store.WriteString("Settings", "Huge", std::string(17u << 20, 'v')));
    EXPECT_EQ(Read(file_), before);
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", 0), 12);
    EXPECT_TRUE(store.WriteInt("Settings", "VAdjust", 3));
    // A value that fits is kept whole.
    const std::string big(512u << 10, 'b');
    ASSERT_TRUE(store.WriteString("Settings", "Big", big));
    EXPECT_EQ(store.GetString("Settings", "Big", ""), big);

    // Far larger than any settings file: not ours, read as empty and never replaced.
    Write(file_, "[Settings]\nHAdjust=1\n" + std::string(4u << 20, '\n'));
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", -1), -1);
    EXPECT_FALSE(store.WriteInt("Settings", "HAdjust", 2));
    EXPECT_EQ(fs::file_size(file_), 21u + (4u << 20));
    // Just below the limit, a file of blank lines reads and writes.
    Write(file_, "[Settings]\nHAdjust=1\n" + std::string(1000000, '\n'));
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", -1), 1);
    EXPECT_TRUE(store.WriteInt("Settings", "HAdjust", 2));
    EXPECT_EQ(store.GetInt("Settings", "HAdjust", -1), 2);
}

TEST_F(Settings, DefaultFileFollowsXdgConfigHome) {
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    std::string saved = saved_xdg ? saved_xdg : "";
    const char* home = std::getenv("HOME");

    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    EXPECT_EQ(pelmo::settings::DefaultFile("Pelmo Software", "PelmoCCD"), file_);
    EXPECT_EQ(pelmo::settings::DefaultFile("", "PelmoCCD"), dir_ / "PelmoCCD.ini");
    // Names cannot lead out of the folder.
    EXPECT_EQ(pelmo::settings::DefaultFile("..", "../../x/y"), dir_ / "_" / ".._.._x_y.ini");
    EXPECT_EQ(pelmo::settings::DefaultFile("a\\b", "c"), dir_ / "a_b" / "c.ini");

    setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    if (home) {
        EXPECT_EQ(pelmo::settings::DefaultFile("K", "A"),
                  fs::path(home) / ".config" / "K" / "A.ini");
    }
    unsetenv("XDG_CONFIG_HOME");
    if (home) {
        EXPECT_EQ(pelmo::settings::DefaultFile("K", "A"),
                  fs::path(home) / ".config" / "K" / "A.ini");
    }

    // The folders are made by the first write.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    SettingsStore here(pelmo::settings::DefaultFile("Pelmo Software", "PelmoCCD"));
    if (saved_xdg) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_TRUE(here.WriteInt("Settings", "HAdjust", 1));
    EXPECT_TRUE(fs::exists(file_));
}

}  // namespace
