// pelmo-tool dialog: every template of the program becomes a picture of its window's
// size; a bad ID or an unwritable path fails with a message and writes nothing.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/tool_run.h"

namespace {

bool PngSize(const std::string& path, unsigned* w, unsigned* h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char header[24];
    bool ok =
        std::fread(header, 1, sizeof header, f) == sizeof header && png_sig_cmp(header, 0, 8) == 0;
    std::fclose(f);
    if (!ok) return false;
    *w = header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
    *h = header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23];
    return true;
}

std::string Temp(const std::string& name) {
    return "/tmp/pelmo-dialog-" + std::to_string(getpid()) + "-" + name;
}

}  // namespace

TEST(DialogTool, EveryTemplateRendersAtItsSize) {
    // Width grows with the template's width, height with its height (dialog units).
    const struct {
        const char* id;
        int cx, cy;
    } templates[] = {
        {"102", 118, 160}, {"131", 154, 48}, {"133", 238, 134}, {"134", 142, 36}, {"135", 294, 62}};
    for (const auto& t : templates) {
        std::string out = Temp(std::string(t.id) + ".png");
        ToolRun r = RunPelmoTool(std::string("dialog ") + t.id + " " + out, true);
        EXPECT_EQ(r.status, 0) << r.out;
        unsigned w = 0, h = 0;
        ASSERT_TRUE(PngSize(out, &w, &h)) << t.id;
        EXPECT_GT(w, static_cast<unsigned>(t.cx));
        EXPECT_LT(w, static_cast<unsigned>(t.cx * 3));
        EXPECT_GT(h, static_cast<unsigned>(t.cy));
        EXPECT_LT(h, static_cast<unsigned>(t.cy * 3));
        std::remove(out.c_str());
    }
}

TEST(DialogTool, RefusesWhatItCannotDo) {
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"dialog", 2, "usage: pelmo-tool dialog"},
        {"dialog 131", 2, "usage: pelmo-tool dialog"},
        {"dialog x1 " + Temp("a.png"), 2, "'x1' is no template ID"},
        {"dialog 99999999 " + Temp("a.png"), 2, "is no template ID"},
        {"dialog 140 " + Temp("a.png"), 1, "the program has no dialog template 140"},
        {"dialog 131 /nonexistent-folder/a.png", 1, "cannot write /nonexistent-folder/a.png"},
    };
    for (const auto& c : cases) {
        ToolRun r = RunPelmoTool(c.args, true);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
    EXPECT_NE(access(Temp("a.png").c_str(), F_OK), 0);
}
