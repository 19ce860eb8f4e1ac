// The SDL display under a real X server (Xvfb) shows the same pixels in the window as
// the headless desktop renders for the same scene. Skipped when Xvfb or xwd is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::optional<Image> ReadRaw(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    uint32_t size[2];
    if (!f.read(reinterpret_cast<char*>(size), sizeof size)) return std::nullopt;
    Image img;
    img.width = static_cast<int>(size[0]);
    img.height = static_cast<int>(size[1]);
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    if (!f.read(reinterpret_cast<char*>(img.pixels.data()),
                static_cast<std::streamsize>(img.pixels.size() * 4)))
        return std::nullopt;
    return img;
}

uint32_t Be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// An X window dump of a TrueColor screen (ZPixmap, 24 or 32 bits per pixel).
std::optional<Image> ReadXwd(const std::vector<unsigned char>& d) {
    if (d.size() < 100) return std::nullopt;
    uint32_t headerSize = Be32(&d[0]);
    uint32_t format = Be32(&d[8]);
    uint32_t width = Be32(&d[16]), height = Be32(&d[20]);
    uint32_t byteOrder = Be32(&d[28]);
    uint32_t bpp = Be32(&d[44]);
    uint32_t bytesPerLine = Be32(&d[48]);
    uint32_t ncolors = Be32(&d[76]);
    if (format != 2 || (bpp != 32 && bpp != 24)) return std::nullopt;
    const uint32_t bytes = bpp / 8;
    size_t offset = headerSize + static_cast<size_t>(ncolors) * 12;
    if (d.size() < offset + static_cast<size_t>(bytesPerLine) * height) return std::nullopt;
    Image img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = &d[offset + y * bytesPerLine + x * bytes];
            uint32_t v = byteOrder == 0
                             ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16)
                             : (uint32_t{p[bytes - 1]} | uint32_t{p[bytes - 2]} << 8 |
                                uint32_t{p[bytes - 3]} << 16);
            img.pixels[static_cast<size_t>(y) * width + x] = v & 0xFFFFFF;
        }
    return img;
}

bool Executable(const char* path) { return access(path, X_OK) == 0; }

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdout_fd = -1, std::vector<int> keep = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.push_back(*e);
    for (auto& e : env) envStore.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&fa, stdout_fd, 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    (void)keep;
    return pid;
}

std::optional<std::vector<unsigned char>> Capture(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::vector<unsigned char> out;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
    if (pclose(p) != 0) return std::nullopt;
    return out;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// Stops a child this test started, however the test leaves.
struct Child {
    pid_t pid = -1;
    ~Child() { Stop(pid); }
};

class XvfbTest : public ::testing::TestWithParam<int> {};

// With zoom z every pixel of the headless rendering shows as a z x z block at z times
// the window's position.
TEST_P(XvfbTest, SdlWindowShowsTheHeadlessPixels) {
    const int zoom = GetParam();
    if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/xwd"))
        GTEST_SKIP() << "Xvfb or xwd is not installed";
    TempFolder tmp("pelmo-xvfb");
    const std::string dir = tmp.Str();
    std::string raw = std::string(dir) + "/headless.raw";
    const std::string demo = PELMO_DEMO_DISPLAY;
    const std::vector<std::string> scene = {"--frames", "3", "--at", "40", "40"};

    std::vector<std::string> args = {demo, "--dump-raw", raw};
    args.insert(args.end(), scene.begin(), scene.end());
    pid_t ref = Spawn(args, {"PELMO_DISPLAY=headless"});
    ASSERT_GT(ref, 0);
    int status = 0;
    waitpid(ref, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto expected = ReadRaw(raw);
    ASSERT_TRUE(expected);

    // The X server picks a free display and tells its number through a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Child xvfb;
    xvfb.pid = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                      "1600x1000x24", "-nolisten", "tcp"},
                     {});
    close(fds[1]);
    ASSERT_GT(xvfb.pid, 0);
    std::string number;
    char c;
    pollfd pfd{fds[0], POLLIN, 0};
    // An X server that never says its number within 10 s counts as not starting.
    while (poll(&pfd, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) GTEST_SKIP() << "Xvfb did not start";
    std::string display = ":" + number;

    args = {demo, "--seconds", "20"};
    args.insert(args.end(), scene.begin(), scene.end());
    Child shown;
    shown.pid = Spawn(
        args, {"DISPLAY=" + display, "PELMO_DISPLAY=sdl", "PELMO_ZOOM=" + std::to_string(zoom)});
    ASSERT_GT(shown.pid, 0);

    // Look until the window shows the scene (or give up after a generous while).
    int mismatches = -1;
    std::string where;
    for (int attempt = 0; attempt < 60 && mismatches != 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        auto dump = Capture("/usr/bin/xwd -root -silent -display " + display);
        if (!dump) continue;
        auto screen = ReadXwd(*dump);
        if (!screen || screen->width < (40 + expected->width) * zoom ||
            screen->height < (40 + expected->height) * zoom)
            continue;
        mismatches = 0;
        for (int y = 0; y < expected->height * zoom; ++y)
            for (int x = 0; x < expected->width * zoom; ++x)
                if (screen->At(40 * zoom + x, 40 * zoom + y) != expected->At(x / zoom, y / zoom)) {
                    if (mismatches++ == 0) where = std::to_string(x) + "," + std::to_string(y);
                }
    }
    Stop(shown.pid);
    shown.pid = -1;
    std::remove(raw.c_str());
    EXPECT_EQ(mismatches, 0) << "first difference at " << where;
}

INSTANTIATE_TEST_SUITE_P(Zoom, XvfbTest, ::testing::Values(1, 2));

}  // namespace
