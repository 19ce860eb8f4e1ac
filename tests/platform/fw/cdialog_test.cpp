// CDialog on the dialog manager and the basic controls: DoModal on the safe owner, the
// modal loop's idle update, data exchange both ways with the framework's warnings, and
// keyboard and mouse input reaching the controls and the handlers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/controls/controls.h"
#include "platform/fw/afx.h"
#include "platform/user/control_messages.h"
#include "platform/user/input.h"
#include "tests/support/dialog_template.h"

namespace {

using testsupport::DialogTemplate;

constexpr int kEdit = 1025, kText = 1030, kPicker = 1024, kCheck = 1022, kDrawn = 1009,
              kPlain = 1014;

DialogTemplate TestTemplate() {
    DialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 200, 90, "Test",
                     "MS Sans Serif", 8);
    t.Add("Edit", "", kEdit, ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 10,
          10, 50, 12)
        .Add("Edit", "", kText, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 10, 26, 50,
             12)
        .Add("PelmoTestPicker", "", kPicker, WS_TABSTOP | WS_VISIBLE, 10, 42, 50, 12)
        .Add("Button", "Check", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 10, 58, 50, 10)
        .Add("Button", "Drawn", kDrawn, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 100, 40, 44, 12)
        .Add("Button", "Plain", kPlain, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 100, 56, 44, 12)
        .Add("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 150, 6, 44, 12)
        .Add("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 150, 22, 44,
             12);
    return t;
}

// A stand-in date-time picker: the exchange only talks to it by message.
SYSTEMTIME g_pickerTime{};
LRESULT CALLBACK PickerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == DTM_GETSYSTEMTIME) {
        *reinterpret_cast<SYSTEMTIME*>(lp) = g_pickerTime;
        return GDT_VALID;
    }
    if (msg == DTM_SETSYSTEMTIME) {
        if (wp == GDT_VALID) g_pickerTime = *reinterpret_cast<const SYSTEMTIME*>(lp);
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

class DrawnButton : public CButton {
public:
    std::vector<UINT> states;
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        EXPECT_EQ(item->CtlType, static_cast<UINT>(ODT_BUTTON));
        EXPECT_EQ(item->hwndItem, m_hWnd);
        states.push_back(item->itemState & (ODS_SELECTED | ODS_FOCUS | ODS_DISABLED));
    }
};

class TestDialog : public CDialog {
public:
    explicit TestDialog(CWnd* parent = nullptr) : CDialog(static_cast<UINT>(0), parent) {
        InitModalIndirect(tmpl.Build(), parent);
    }
    DialogTemplate tmpl = TestTemplate();
    int minutes = 0;
    UINT count = 0;
    CString text;
    CTime start;
    int checked = 0;
    DrawnButton drawn;
    std::vector<std::string> events;
    int kicks = 0;
    bool disablePlain = false;
    UINT registeredSeen = 0;
    HWND ownerAtInit = nullptr;
    BOOL ownerEnabledAtInit = -1;
    // Run once the dialog idles, with the idle count; return true to end it.
    std::function<bool(TestDialog&, LONG)> onIdle;

    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, kDrawn, drawn);
        DDX_Text(dx, kEdit, minutes);
        DDX_Text(dx, kText, text);
        DDV_MaxChars(dx, text, 3);
        DDX_DateTimeCtrl(dx, kPicker, start);
        DDX_Check(dx, kCheck, checked);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ownerAtInit = ::GetWindow(m_hWnd, GW_OWNER);
        ownerEnabledAtInit = ownerAtInit != nullptr ? ::IsWindowEnabled(ownerAtInit) : -1;
        return TRUE;
    }
    static UINT Registered() {
        static const UINT id = RegisterWindowMessageA("PelmoDialogTestMessage");
        return id;
    }

protected:
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM count) {
        ++kicks;
        UpdateDialogControls(this, FALSE);
        if (onIdle && onIdle(*this, static_cast<LONG>(count))) EndDialog(IDABORT);
        return 0;  // nothing more to do until the next message
    }
    afx_msg void OnUpdatePlain(CCmdUI* cmdUI) { cmdUI->Enable(!disablePlain); }
    afx_msg void OnDrawnClicked() { events.push_back("drawn clicked"); }
    afx_msg void OnPlainClicked() { events.push_back("plain clicked"); }
    afx_msg LRESULT OnRegistered(WPARAM wp, LPARAM) {
        registeredSeen = static_cast<UINT>(wp);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

const UINT kRegisteredId = TestDialog::Registered();

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
ON_UPDATE_COMMAND_UI(kPlain, OnUpdatePlain)
ON_BN_CLICKED(kDrawn, OnDrawnClicked)
ON_BN_CLICKED(kPlain, OnPlainClicked)
ON_REGISTERED_MESSAGE(kRegisteredId, OnRegistered)
END_MESSAGE_MAP()

void Key(UINT vk) {
    pelmo::user::InjectKey(vk, true);
    pelmo::user::InjectKey(vk, false);
}

void Type(const char* text) {
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        Key(c >= 'a' && c <= 'z' ? static_cast<UINT>(c - 'a' + 'A') : static_cast<UINT>(c));
    }
}

POINT CenterOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class CDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSA wc{};
            wc.lpfnWndProc = PickerProc;
            wc.lpszClassName = "PelmoTestPicker";
            RegisterClassA(&wc);
            WNDCLASSA main{};
            main.lpfnWndProc = DefWindowProcA;
            main.lpszClassName = "PelmoTestMain";
            RegisterClassA(&main);
        }
        previous =
            PelmoSetMessageBoxHandler([this](HWND owner, const char* text, const char*, UINT type) {
                boxes.push_back(text);
                boxOwners.push_back(owner);
                boxTypes.push_back(type);
                return IDOK;
            });
    }
    void TearDown() override { PelmoSetMessageBoxHandler(previous); }
    pelmo::display::ScopedHeadlessDisplay display;
    PelmoMessageBoxHandler previous;
    std::vector<std::string> boxes;
    std::vector<HWND> boxOwners;
    std::vector<UINT> boxTypes;
};

TEST_F(CDialogTest, DataGoesToTheControlsAndBackOnOk) {
    TestDialog dlg;
    dlg.minutes = 42;
    dlg.text = "ab";
    dlg.start = CTime(2026, 12, 24, 18, 30, 5);
    dlg.checked = 1;
    dlg.onIdle = [](TestDialog& d, LONG count) {
        if (count != 0) return false;
        // Loaded: the members are in the controls, the edit limited to 3 characters.
        EXPECT_EQ(d.GetDlgItemInt(kEdit), 42u);
        CString t;
        d.GetDlgItemText(kText, t);
        EXPECT_STREQ(t, "ab");
        EXPECT_EQ(d.SendDlgItemMessage(kText, EM_GETLIMITTEXT), 3);
        EXPECT_EQ(g_pickerTime.wHour, 18);
        EXPECT_EQ(g_pickerTime.wMinute, 30);
        EXPECT_EQ(g_pickerTime.wSecond, 5);
        EXPECT_EQ(d.IsDlgButtonChecked(kCheck), 1u);
        EXPECT_EQ(CWnd::FromHandlePermanent(d.GetDlgItem(kDrawn)->m_hWnd), &d.drawn);
        // The user's changes; OK by the keyboard.
        d.SetDlgItemText(kEdit, "  -17 ");
        d.SetDlgItemText(kText, "xyz");
        g_pickerTime.wHour = 7;
        d.CheckDlgButton(kCheck, 0);
        d.GotoDlgCtrl(d.GetDlgItem(kText));
        Key(VK_RETURN);
        return false;
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.minutes, -17);
    EXPECT_STREQ(dlg.text, "xyz");
    EXPECT_EQ(dlg.start.GetHour(), 7);
    EXPECT_EQ(dlg.start.GetMinute(), 30);
    EXPECT_EQ(dlg.checked, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.drawn.m_hWnd, nullptr);  // gone with the dialog
}

TEST_F(CDialogTest, RefusedInputWarnsAndKeepsTheDialogOpen) {
    struct Case {
        const char* edit;
        const char* text;
        const char* warning;
        int failing;
    } cases[] = {
        {"12a", "ok", "Please enter an integer.", kEdit},
        {"", "ok", "Please enter an integer.", kEdit},
        {"99999999999", "ok", "Please enter an integer.", kEdit},
        {"5", "long", "Please enter no more than 3 characters.", kText},
    };
    for (const Case& c : cases) {
        boxes.clear();
        TestDialog dlg;
        dlg.minutes = 3;
        dlg.text = "old";
        int step = 0;
        dlg.onIdle = [&](TestDialog& d, LONG count) {
            if (count != 0) return false;
            if (step == 0) {
                d.SetDlgItemText(kEdit, c.edit);
                d.SetDlgItemText(kText, c.text);
                d.GotoDlgCtrl(d.GetDlgItem(IDOK));
                Key(VK_RETURN);
            } else if (step == 1) {
                // Still open, focus back on the refused field with all its text selected.
                EXPECT_EQ(::GetFocus(), d.GetDlgItem(c.failing)->m_hWnd) << c.warning;
                const DWORD sel = static_cast<DWORD>(d.SendDlgItemMessage(c.failing, EM_GETSEL));
                EXPECT_EQ(LOWORD(sel), 0);
                EXPECT_EQ(HIWORD(sel), d.GetDlgItem(c.failing)->GetWindowTextLength());
                Key(VK_ESCAPE);
            }
            ++step;
            return false;
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.edit;
        ASSERT_EQ(boxes.size(), 1u) << c.edit;
        EXPECT_EQ(boxes[0], c.warning);
        EXPECT_TRUE(boxTypes[0] & MB_ICONEXCLAMATION);
        // Nothing stored: Cancel after the failure leaves the members as they were.
        EXPECT_EQ(dlg.minutes, 3);
        EXPECT_STREQ(dlg.text, "old");
    }
}

TEST_F(CDialogTest, TheSafeOwnerIsDisabledForTheDialogsLife) {
    CWinApp app("PelmoDialogTest");
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, "PelmoTestMain", "main", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr));
    app.m_pMainWnd = &main;
    TestDialog dlg;  // no parent: the main window owns it
    dlg.onIdle = [&](TestDialog& d, LONG) {
        EXPECT_FALSE(main.IsWindowEnabled());
        d.EndDialog(IDCANCEL);
        return false;
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.ownerAtInit, main.m_hWnd);
    EXPECT_EQ(dlg.ownerEnabledAtInit, FALSE);
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_EQ(::GetActiveWindow(), main.m_hWnd);

    // A dialog opened from that dialog, again without a parent, belongs to it: the first
    // one is disabled under the second, the main window stays disabled throughout.
    TestDialog outer;
    HWND innerOwner = nullptr;
    BOOL outerEnabledInside = -1, mainEnabledInside = -1, outerEnabledAfter = -1;
    outer.onIdle = [&](TestDialog& d, LONG count) {
        if (count != 0) return false;
        TestDialog inner;
        inner.onIdle = [&](TestDialog& in, LONG) {
            innerOwner = ::GetWindow(in.m_hWnd, GW_OWNER);
            outerEnabledInside = d.IsWindowEnabled();
            mainEnabledInside = main.IsWindowEnabled();
            in.EndDialog(IDOK);
            return false;
        };
        EXPECT_EQ(inner.DoModal(), IDOK);
        outerEnabledAfter = d.IsWindowEnabled();
        EXPECT_FALSE(main.IsWindowEnabled());
        d.EndDialog(IDCANCEL);
        return false;
    };
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    EXPECT_NE(innerOwner, nullptr);
    EXPECT_NE(innerOwner, main.m_hWnd);
    EXPECT_EQ(outerEnabledInside, FALSE);
    EXPECT_EQ(mainEnabledInside, FALSE);
    EXPECT_EQ(outerEnabledAfter, TRUE);
    EXPECT_TRUE(main.IsWindowEnabled());

    // The main window's own dialog has no owner at all.
    TestDialog panel;
    app.m_pMainWnd = &panel;
    panel.onIdle = [](TestDialog& d, LONG) {
        d.EndDialog(IDOK);
        return false;
    };
    EXPECT_EQ(panel.DoModal(), IDOK);
    EXPECT_EQ(panel.ownerAtInit, nullptr);
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST_F(CDialogTest, IdleUpdateDisablesWithoutInputAndRunsOnPostedKicks) {
    TestDialog dlg;
    int phase = 0;
    dlg.onIdle = [&](TestDialog& d, LONG) {
        HWND plain = d.GetDlgItem(kPlain)->m_hWnd;
        switch (phase++) {
            case 0:
                // The rule ran on the first idle pass: enabled. Change the rule only.
                EXPECT_TRUE(::IsWindowEnabled(plain));
                d.disablePlain = true;
                // A posted kick (the panel's timer does this) runs the rules again.
                d.PostMessage(WM_KICKIDLE, 0, 0);
                return false;
            case 1:
                EXPECT_FALSE(::IsWindowEnabled(plain));
                // Controls without a rule stay as they are.
                EXPECT_TRUE(::IsWindowEnabled(d.GetDlgItem(kCheck)->m_hWnd));
                d.PostMessageA(kRegisteredId, 77, 0);
                return false;
            default: return d.registeredSeen == 77;
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDABORT);
    EXPECT_GE(dlg.kicks, 3);
    EXPECT_EQ(dlg.registeredSeen, 77u);
}

TEST_F(CDialogTest, KeyboardAndMouseReachControlsAndHandlers) {
    TestDialog dlg;
    int step = 0;
    std::vector<UINT> drawsBeforeClick;
    dlg.onIdle = [&](TestDialog& d, LONG count) {
        if (count != 0) return false;
        HWND check = d.GetDlgItem(kCheck)->m_hWnd;
        HWND plain = d.GetDlgItem(kPlain)->m_hWnd;
        HWND drawnButton = d.drawn.m_hWnd;
        switch (step++) {
            case 0:
                // Tab order from the first control: edit, text, picker, check box.
                EXPECT_EQ(::GetFocus(), d.GetDlgItem(kEdit)->m_hWnd);
                Type("4x2");  // ES_NUMBER refuses the letter
                Key(VK_TAB);
                Key(VK_TAB);
                Key(VK_TAB);
                Key(VK_SPACE);  // toggles the focused check box
                return false;
            case 1:
                EXPECT_EQ(d.GetDlgItemInt(kEdit), 42u);
                EXPECT_EQ(::GetFocus(), check);
                EXPECT_EQ(::SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
                Key(VK_TAB);  // the owner-drawn button
                Key(VK_TAB);  // the plain one
                Key(VK_SPACE);
                return false;
            case 2:
                EXPECT_EQ(::GetFocus(), plain);
                EXPECT_EQ(d.events, std::vector<std::string>{"plain clicked"});
                d.drawn.states.clear();
                // A click on the owner-drawn button: drawn pressed, drawn released, then
                // BN_CLICKED.
                pelmo::user::InjectMouse(WM_MOUSEMOVE, CenterOf(drawnButton));
                pelmo::user::InjectMouse(WM_LBUTTONDOWN, CenterOf(drawnButton));
                return false;
            case 3:
                drawsBeforeClick = d.drawn.states;
                EXPECT_TRUE(d.events.size() == 1);  // no click before the release
                pelmo::user::InjectMouse(WM_LBUTTONUP, CenterOf(drawnButton));
                return false;
            default: return d.events.size() >= 2;
        }
    };
    dlg.minutes = 0;
    EXPECT_EQ(dlg.DoModal(), IDABORT);
    std::vector<std::string> want = {"plain clicked", "drawn clicked"};
    EXPECT_EQ(dlg.events, want);
    ASSERT_FALSE(drawsBeforeClick.empty());
    EXPECT_EQ(drawsBeforeClick.back(), static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
    ASSERT_FALSE(dlg.drawn.states.empty());
    EXPECT_EQ(dlg.drawn.states.back() & ODS_SELECTED, 0u);
}

TEST_F(CDialogTest, QuitEndsTheModalLoopAndStaysForTheOuterLoop) {
    TestDialog dlg;
    dlg.onIdle = [](TestDialog&, LONG) {
        PostQuitMessage(3);
        return false;
    };
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    // A template that cannot be found makes no dialog at all.
    CDialog missing(static_cast<UINT>(4321));
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(CDialogTest, RunTimeClassesAndDynamicCreation) {
    EXPECT_TRUE(RUNTIME_CLASS(CDialog)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(RUNTIME_CLASS(CButton)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_EQ(CRuntimeClass::FromName("CDialog"), RUNTIME_CLASS(CDialog));
    EXPECT_EQ(CRuntimeClass::FromName("CEdit"), RUNTIME_CLASS(CEdit));
    CObject* made = RUNTIME_CLASS(CWnd)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CDialog)));
    delete made;
    EXPECT_EQ(RUNTIME_CLASS(CDialog)->CreateObject(), nullptr);  // dynamic, not dyncreate
    TestDialog dlg;
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CDialog)));
}

}  // namespace
