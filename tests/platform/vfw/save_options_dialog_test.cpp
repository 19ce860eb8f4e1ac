// The "Video Compression" dialog on the headless desktop, driven by injected input only:
// it starts from the options it is given, greys out what the chosen codec lacks, and
// fills the options in on OK; Cancel leaves them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/controls/commctrl.h"
#include "platform/display/display.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/vfw/codecs.h"
#include "platform/vfw/vfw.h"
#include "platform/vfw/vfw_resource.h"

namespace {

void Key(UINT vk) {
    pelmo::user::InjectKey(vk, true);
    pelmo::user::InjectKey(vk, false);
}

void Type(const char* text) {
    for (const char* p = text; *p; ++p) Key(static_cast<UINT>(*p));
}

// Steps run on the owner's WM_ENTERIDLE, one per idle moment of the modal loop.
std::function<void(HWND dialog)> g_step;
HWND g_dialog = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ENTERIDLE && g_step) {
        g_dialog = reinterpret_cast<HWND>(lp);
        auto step = std::move(g_step);
        g_step = nullptr;
        step(g_dialog);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

int IndexOf(FOURCC fcc) {
    for (int i = 0; i < PelmoVfwCodecCount(); ++i)
        if (PelmoVfwCodecAt(i) == PelmoVfwFindCodec(fcc)) return i;
    return -1;
}

std::string Text(HWND dialog, int id) {
    char buffer[64] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

class SaveOptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSA wc{};
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = "PelmoVfwTestOwner";
            RegisterClassA(&wc);
        }
        owner = CreateWindowExA(0, "PelmoVfwTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                10, 10, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        g_step = nullptr;
        DestroyWindow(owner);
    }
    INT_PTR Run(UINT flags, AVICOMPRESSOPTIONS* options) {
        LPAVICOMPRESSOPTIONS list[1] = {options};
        PAVISTREAM none = nullptr;
        return AVISaveOptions(owner, flags, 1, &none, list);
    }
    pelmo::display::ScopedHeadlessDisplay display;
    HWND owner = nullptr;
};

TEST_F(SaveOptionsDialogTest, StartsFromTheOptionsAndFillsThemInOnOk) {
    const FOURCC mjpeg = mmioFOURCC('M', 'J', 'P', 'G');
    const FOURCC mpeg4 = mmioFOURCC('F', 'M', 'P', '4');
    if (IndexOf(mjpeg) < 0 || IndexOf(mpeg4) != IndexOf(mjpeg) + 1)
        GTEST_SKIP() << "this FFmpeg lacks Motion JPEG or MPEG-4";
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = mjpeg;
    options.dwQuality = 6000;
    options.dwKeyFrameEvery = 12;
    options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
    bool checked = false;
    g_step = [&](HWND dialog) {
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Video Compression");
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VC_COMPRESSOR, CB_GETCURSEL, 0, 0),
                  IndexOf(mjpeg));
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VC_COMPRESSOR, CB_GETCOUNT, 0, 0),
                  PelmoVfwCodecCount());
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VC_QUALITY, TBM_GETPOS, 0, 0), 60);
        EXPECT_EQ(Text(dialog, IDC_VC_QUALITY_VALUE), "60");
        EXPECT_TRUE(Shown(dialog, IDC_VC_KEYFRAME));
        EXPECT_TRUE(Shown(dialog, IDC_VC_DATARATE));
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VC_KEYFRAME), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(Text(dialog, IDC_VC_KEYFRAME_EVERY), "12");
        EXPECT_EQ(Text(dialog, IDC_VC_DATARATE_KB), "300");
        // Motion JPEG has a quality but neither key frames nor a data rate.
        EXPECT_TRUE(Enabled(dialog, IDC_VC_QUALITY));
        EXPECT_FALSE(Enabled(dialog, IDC_VC_KEYFRAME));
        EXPECT_FALSE(Enabled(dialog, IDC_VC_DATARATE));
        display.desktop().Screenshot("vfw_dialog_mjpeg.png");
        // The next codec, by the keyboard; then the data rate box and a rate.
        SetFocus(GetDlgItem(dialog, IDC_VC_COMPRESSOR));
        Key(VK_DOWN);
        g_step = [&](HWND dialog) {
            EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VC_COMPRESSOR, CB_GETCURSEL, 0, 0),
                      IndexOf(mpeg4));
            EXPECT_TRUE(Enabled(dialog, IDC_VC_KEYFRAME));
            EXPECT_TRUE(Enabled(dialog, IDC_VC_DATARATE));
            EXPECT_FALSE(Enabled(dialog, IDC_VC_DATARATE_KB));
            SetFocus(GetDlgItem(dialog, IDC_VC_DATARATE));
            Key(VK_SPACE);
            g_step = [&](HWND dialog) {
                EXPECT_TRUE(Enabled(dialog, IDC_VC_DATARATE_KB));
                SetFocus(GetDlgItem(dialog, IDC_VC_DATARATE_KB));
                SendDlgItemMessageA(dialog, IDC_VC_DATARATE_KB, EM_SETSEL, 0, -1);
                Type("150");
                // Input goes to the focus of its time: one control per idle step.
                g_step = [&](HWND dialog) {
                    EXPECT_EQ(Text(dialog, IDC_VC_DATARATE_KB), "150");
                    SetFocus(GetDlgItem(dialog, IDC_VC_QUALITY));
                    Key(VK_RIGHT);  // 61
                    g_step = [&](HWND dialog) {
                        EXPECT_EQ(Text(dialog, IDC_VC_QUALITY_VALUE), "61");
                        display.desktop().Screenshot("vfw_dialog_mpeg4.png");
                        checked = true;
                        Key(VK_RETURN);
                    };
                };
            };
        };
    };
    ASSERT_EQ(Run(ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, &options), TRUE);
    EXPECT_TRUE(checked);
    EXPECT_EQ(options.fccHandler, mpeg4);
    EXPECT_EQ(options.fccType, streamtypeVIDEO);
    EXPECT_EQ(options.dwQuality, 6100u);
    EXPECT_EQ(options.dwKeyFrameEvery, 12u);
    EXPECT_EQ(options.dwBytesPerSecond, 150u * 1024);
    EXPECT_EQ(options.dwFlags, static_cast<DWORD>(AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES |
                                                  AVICOMPRESSF_DATARATE));
}

TEST_F(SaveOptionsDialogTest, CancelLeavesTheOptionsAndUnknownCodecsStartAtTheFirst) {
    AVICOMPRESSOPTIONS options{};
    options.fccHandler = mmioFOURCC('Z', 'Z', 'Z', 'Z');
    options.dwQuality = 1234;
    const AVICOMPRESSOPTIONS before = options;
    g_step = [&](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VC_COMPRESSOR, CB_GETCURSEL, 0, 0), 0);
        // Full frames: nothing to set. Without the flags the two rows are not there.
        EXPECT_FALSE(Enabled(dialog, IDC_VC_QUALITY));
        EXPECT_FALSE(Shown(dialog, IDC_VC_KEYFRAME));
        EXPECT_FALSE(Shown(dialog, IDC_VC_DATARATE_KB));
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(Run(0, &options), FALSE);
    EXPECT_EQ(std::memcmp(&options, &before, sizeof options), 0);
}

}  // namespace
