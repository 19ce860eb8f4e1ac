#include <gtest/gtest.h>

#include <map>

#include "res/compiler/rc_compiler.h"

namespace {

using pelmo::rc::Compile;
using pelmo::rc::Resource;

bool CompileScript(const std::string& script, std::vector<Resource>* out, std::string* error,
                   const std::map<std::string, std::string>& files = {}) {
    return Compile(
        script, "t.rc",
        [&](const std::string& name, std::string* contents) {
            auto it = files.find(name);
            if (it == files.end()) return false;
            *contents = it->second;
            return true;
        },
        out, error);
}

uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

TEST(ResourceCompiler, ExtendedTemplateLayout) {
    std::vector<Resource> out;
    std::string error;
    ASSERT_TRUE(CompileScript(R"(#define IDD_X 7
#define IDC_A 1000  // a comment
IDD_X DIALOGEX 1, 2, 30, 40
STYLE DS_MODALFRAME | WS_POPUP
EXSTYLE WS_EX_TOOLWINDOW
CAPTION "Té)"
                              "\x96"
                              R"(st"
FONT 7, "Small Fonts", 0, 0, 0x1
BEGIN
    CONTROL "Ab", IDC_A, "Button", BS_OWNERDRAW | NOT WS_VISIBLE, 4, 5, 6, 7, WS_EX_TRANSPARENT
    LTEXT "", -1, 1, 2, 3, 4
END
)",
                              &out, &error))
        << error;
    ASSERT_EQ(out.size(), 1u);
    const auto& b = out[0].data;
    EXPECT_EQ(out[0].typeId, 5);
    EXPECT_EQ(out[0].nameId, 7);
    EXPECT_EQ(Word(b, 0), 1);
    EXPECT_EQ(Word(b, 2), 0xFFFF);
    EXPECT_EQ(Dword(b, 8), 0x80u);                                     // exStyle
    EXPECT_EQ(Dword(b, 12), 0x80000000u | 0x80 | 0x40 | 0x00C00000u);  // + DS_SETFONT, WS_CAPTION
    EXPECT_EQ(Word(b, 16), 2);                                         // items
    EXPECT_EQ(Word(b, 18), 1);
    EXPECT_EQ(Word(b, 24), 40);
    EXPECT_EQ(Word(b, 26), 0);  // no menu
    EXPECT_EQ(Word(b, 28), 0);  // no class
    // The script's text is UTF-8; a byte that is not is taken as Windows-1252.
    size_t p = 30;
    std::u16string caption;
    while (Word(b, p)) caption.push_back(Word(b, p)), p += 2;
    EXPECT_EQ(caption, u"T\u00e9\u2013st");
    p += 2;
    EXPECT_EQ(Word(b, p), 7);  // points
    EXPECT_EQ(b[p + 4], 0);    // italic
    EXPECT_EQ(b[p + 5], 1);    // charset
    p += 6 + 2 * 12;           // "Small Fonts" and its terminator
    p = (p + 3) & ~size_t{3};
    EXPECT_EQ(Dword(b, p + 4), 0x20u);              // exStyle
    EXPECT_EQ(Dword(b, p + 8), 0x40000000u | 0xB);  // WS_CHILD, not visible
    EXPECT_EQ(Word(b, p + 12), 4);
    EXPECT_EQ(Word(b, p + 18), 7);
    EXPECT_EQ(Dword(b, p + 20), 1000u);
    EXPECT_EQ(Word(b, p + 24), 0xFFFF);
    EXPECT_EQ(Word(b, p + 26), 0x80);  // Button's atom
    EXPECT_EQ(Word(b, p + 28), 'A');
    EXPECT_EQ(Word(b, p + 34), 0);  // no creation data
    p = (p + 36 + 3) & ~size_t{3};
    EXPECT_EQ(Dword(b, p + 8), 0x50020000u);  // LTEXT: WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
    EXPECT_EQ(Dword(b, p + 20), 0xFFFFFFFFu);
    EXPECT_EQ(Word(b, p + 26), 0x82);  // Static
    EXPECT_EQ(b.size(), p + 32);
}

TEST(ResourceCompiler, IconAndBitmapFiles) {
    std::string image(40 + 4 * 2 + 4 + 4, '\0');
    image[0] = 40;
    std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\1\1\0\0\1\0\1\0", 8) +
                      std::string(1, static_cast<char>(image.size())) + std::string("\0\0\0", 3) +
                      std::string("\26\0\0\0", 4) + image;
    std::string bmp = "BM" + std::string(12, '\0') + image;
    std::vector<Resource> out;
    std::string error;
    ASSERT_TRUE(CompileScript("9 ICON \"a.ico\"\nIMG BITMAP \"b.bmp\"\n", &out, &error,
                              {{"a.ico", ico}, {"b.bmp", bmp}}))
        << error;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].typeId, 3);  // RT_ICON 1: the image
    EXPECT_EQ(out[0].nameId, 1);
    EXPECT_EQ(out[0].data.size(), image.size());
    EXPECT_EQ(out[1].typeId, 14);  // RT_GROUP_ICON 9
    EXPECT_EQ(out[1].nameId, 9);
    ASSERT_EQ(out[1].data.size(), 6u + 14);
    EXPECT_EQ(Word(out[1].data, 6 + 12), 1);  // the image's ID
    EXPECT_EQ(out[2].typeId, 2);
    EXPECT_EQ(out[2].nameName, "IMG");
    EXPECT_EQ(out[2].data.size(), image.size());  // without the file header
}

TEST(ResourceCompiler, ErrorsNameTheLineAndLeaveNothing) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"1 DIALOGEX 0, 0, 1, 1\nSTYLE WS_NOSUCH\nBEGIN\nEND\n",
         "t.rc:2: unknown name 'WS_NOSUCH'"},
        {"1 DIALOGEX 0, 0, 1, 1\nCAPTION \"open\nBEGIN\nEND\n", "t.rc:2: string not closed"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n CONTROL \"\", 1, \"Edit\", 0, 1, 2, 3, 4\n",
         "t.rc:4: dialog not closed with END"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n WIDGET 1, 2\nEND\n",
         "t.rc:3: unknown control statement 'WIDGET'"},
        {"1 ICON \"missing.ico\"\n", "t.rc:1: cannot read 'missing.ico'"},
        {"1 ICON \"bad.ico\"\n", "t.rc:1: 'bad.ico': not an icon file"},
        {"1 BITMAP \"bad.ico\"\n", "t.rc:1: 'bad.ico': not a bitmap file"},
        {"1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n",
         "t.rc:4: resource defined twice"},
        {"1 DIALOGEX 0, 0, 99999, 1\nBEGIN\nEND\n", "t.rc:1: coordinate out of range"},
        {"1 DIALOGEX 0, 0, 0x1FFFFFFFF, 1\n", "t.rc:1: number too large"},
        {"0 DIALOGEX 0, 0, 1, 1\n", "t.rc:1: resource ID out of range"},
        {"#if 1\n", "t.rc:1: unknown directive #if"},
        {"1 MENU \"x\"\n", "t.rc:1: unknown resource type 'MENU'"},
        {"/* never closed\n", "t.rc:1: comment not closed"},
    };
    for (const auto& c : cases) {
        std::vector<Resource> out(1);
        std::string error;
        EXPECT_FALSE(CompileScript(c.script, &out, &error, {{"bad.ico", "not an icon"}}))
            << c.script;
        EXPECT_EQ(error, c.error) << c.script;
        EXPECT_EQ(out.size(), 1u);
    }
}

TEST(ResourceCompiler, EmittedSourceRegistersTheTable) {
    std::vector<Resource> out;
    std::string error;
    ASSERT_TRUE(CompileScript("1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n", &out, &error)) << error;
    std::string cpp = pelmo::rc::EmitCpp(out, "a::b::Go");
    EXPECT_NE(cpp.find("namespace a::b {"), std::string::npos);
    EXPECT_NE(cpp.find("void Go() {\n    PelmoRegisterResources(kResources, 1);"),
              std::string::npos);
    EXPECT_NE(cpp.find("{5, nullptr, 1, nullptr, kData0, 32}"), std::string::npos) << cpp;
}
