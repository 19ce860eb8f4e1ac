// The Recording Timer dialog from its template, driven by injected input on the
// headless desktop: a typed duration and a stepped start time on OK, the framework's
// warning for letters, and Cancel.
#include "engine/recording_timer_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/fw/afxmsg.h"
#include "platform/fw/cwnd.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "res/resources.h"

namespace {

void Key(UINT vk) {
    pelmo::user::InjectKey(vk, true);
    pelmo::user::InjectKey(vk, false);
}

void Type(const char* text) {
    for (const char* p = text; *p; ++p) {
        char c = *p;
        Key(c >= 'a' && c <= 'z' ? static_cast<UINT>(c - 'a' + 'A') : static_cast<UINT>(c));
    }
}

// The dialog as the panel runs it, with a hand on the keyboard whenever it idles.
class DrivenDialog : public PelmoRecordingTimerDialog {
public:
    std::function<void(DrivenDialog&, int step)> onIdle;
    int step = 0;

protected:
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM count) {
        if (count == 0 && onIdle) onIdle(*this, step++);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrivenDialog, PelmoRecordingTimerDialog)
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

class TimerDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterControlClasses();
        pelmo::res::RegisterResources();
        previous = PelmoSetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { PelmoSetMessageBoxHandler(previous); }
    pelmo::display::ScopedHeadlessDisplay display;
    PelmoMessageBoxHandler previous;
    std::vector<std::string> boxes;
};

TEST_F(TimerDialogTest, OkTakesTheTypedDurationAndTheSteppedTime) {
    DrivenDialog dlg;
    dlg.minutes = 90;
    dlg.start = CTime(2026, 12, 24, 18, 30, 0);
    dlg.onIdle = [](DrivenDialog& d, int step) {
        if (step == 0) {
            CString caption;
            d.GetWindowText(caption);
            EXPECT_STREQ(caption, "Recording Timer");
            EXPECT_EQ(d.GetDlgItemInt(1025), 90u);
            d.GotoDlgCtrl(d.GetDlgItem(1024));
            Key(VK_UP);  // the hour
        } else if (step == 1) {
            d.GotoDlgCtrl(d.GetDlgItem(1025));  // its text selected
            Type("45");
            Key(VK_RETURN);
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.minutes, 45);
    EXPECT_EQ(dlg.start.GetHour(), 19);
    EXPECT_EQ(dlg.start.GetMinute(), 30);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TimerDialogTest, LettersAreRefusedWithTheFrameworksWarning) {
    DrivenDialog dlg;
    dlg.minutes = 5;
    dlg.onIdle = [](DrivenDialog& d, int step) {
        if (step == 0) {
            d.GotoDlgCtrl(d.GetDlgItem(1025));
            Type("ten");  // the edit takes digits only
        } else if (step == 1) {
            CString text;
            d.GetDlgItemText(1025, text);
            EXPECT_STREQ(text, "5");
            d.SetDlgItemText(1025, "ten");  // as a paste would
            d.GotoDlgCtrl(d.GetDlgItem(IDOK));
            Key(VK_RETURN);
        } else if (step == 2) {
            EXPECT_EQ(::GetFocus(), d.GetDlgItem(1025)->m_hWnd);  // back on the duration
            Key(VK_ESCAPE);
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter an integer.");
    EXPECT_EQ(dlg.minutes, 5);
}

TEST_F(TimerDialogTest, CancelKeepsTheMembers) {
    DrivenDialog dlg;
    dlg.minutes = 7;
    dlg.onIdle = [](DrivenDialog& d, int step) {
        if (step == 0) {
            d.GotoDlgCtrl(d.GetDlgItem(1025));
            Type("99");
            Key(VK_ESCAPE);
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.minutes, 7);
}

}  // namespace
