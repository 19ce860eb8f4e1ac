// The recorder with the real "Video Compression" dialog on the headless desktop, answered
// by injected keys: Enter records with the codec the options file named and stores what
// the dialog returned; Esc leaves no recording and the options file as it was.
#include <functional>

#include "platform/display/display.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "tests/engine/avi_test_fixture.h"
#include "tests/support/avi_probe.h"

namespace {

std::function<void(HWND dialog)> g_onIdle;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ENTERIDLE && g_onIdle) {
        auto step = std::move(g_onIdle);
        g_onIdle = nullptr;
        step(reinterpret_cast<HWND>(lp));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void Key(UINT vk) {
    pelmo::user::InjectKey(vk, true);
    pelmo::user::InjectKey(vk, false);
}

class AviWriterDialogTest : public AviFixture {
protected:
    void SetUp() override {
        AviFixture::SetUp();
        PelmoSetAviSaveOptionsHook(nullptr, nullptr);  // the real dialog
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "PelmoAviDialogOwner";
        RegisterClassA(&wc);
        owner = CreateWindowExA(0, "PelmoAviDialogOwner", "Panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                20, 20, 430, 313, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        g_onIdle = nullptr;
        DestroyWindow(owner);
        AviFixture::TearDown();
    }
    pelmo::display::ScopedHeadlessDisplay display;
    HWND owner = nullptr;
};

TEST_F(AviWriterDialogTest, EnterRecordsWithTheStoredCodecAndStoresTheDialogsBlock) {
    AVICOMPRESSOPTIONS stored{};
    stored.fccType = streamtypeVIDEO;
    stored.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
    stored.dwQuality = 8000;
    stored.lpParms = 0x1234;  // means nothing on disk
    std::vector<unsigned char> bytes(44);
    std::memcpy(bytes.data(), &stored, 44);
    WriteAll(OptionsPath(), bytes);
    std::string shown;
    g_onIdle = [&](HWND dialog) {
        char text[64] = {};
        const HWND combo = GetDlgItem(dialog, 32513);
        GetWindowTextA(combo, text, sizeof text);
        shown = text;
        Key(VK_RETURN);
    };
    GreyScene scene;
    PelmoTvAviWriter writer;
    const std::string path = Path("dialog.avi");
    ASSERT_TRUE(writer.Open(path.c_str(), scene.Header(), owner));
    EXPECT_EQ(shown, "Motion JPEG");
    AVICOMPRESSOPTIONS saved{};
    const auto file = ReadAll(OptionsPath());
    ASSERT_EQ(file.size(), 44u);
    std::memcpy(&saved, file.data(), 44);
    EXPECT_EQ(saved.fccHandler, stored.fccHandler);
    EXPECT_EQ(saved.dwQuality, 8000u);
    EXPECT_EQ(saved.dwFlags, static_cast<DWORD>(AVICOMPRESSF_VALID));
    EXPECT_EQ(saved.lpParms, 0u);
    writer.SetWriting(TRUE);
    writer.WriteFrame(scene.Frame(0));
    ASSERT_EQ(WriteFrames(writer, scene, 5), 5);
    ASSERT_TRUE(writer.Close());
    auto probe = ProbeAvi(path);
    EXPECT_EQ(probe["codec_tag_string"], "MJPG");
    EXPECT_EQ(probe["nb_read_frames"], "5");
}

TEST_F(AviWriterDialogTest, EscapeLeavesNoRecordingAndTheOptionsFileAsItWas) {
    const std::vector<unsigned char> before = {9, 8, 7};
    WriteAll(OptionsPath(), before);
    g_onIdle = [](HWND) { Key(VK_ESCAPE); };
    GreyScene scene;
    PelmoTvAviWriter writer;
    EXPECT_FALSE(writer.Open(Path("esc.avi").c_str(), scene.Header(), owner));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(writer.GetFileName().IsEmpty());
    EXPECT_EQ(ReadAll(OptionsPath()), before);
    EXPECT_TRUE(IsWindowEnabled(owner));  // the owner is given back
}

}  // namespace
