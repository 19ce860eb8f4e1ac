// Message maps: a window's messages reach the handlers of its class's table and of the
// base classes' tables, unhandled ones and Default() reach the original procedure, and
// commands, notifications and reflected messages take their documented routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/fw/cdc.h"
#include "platform/fw/cwnd.h"

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// The class procedure of the test windows: records what reaches it.
LRESULT CALLBACK OriginalProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 1) Log().push_back("original user+1");
    if (msg == WM_LBUTTONDOWN)
        Log().push_back("original lbuttondown " + std::to_string(LOWORD(lp)));
    if (msg == WM_KEYDOWN) Log().push_back("original keydown");
    if (msg == WM_USER + 2) return 77;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void RegisterOriginal() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = OriginalProc;
    wc.lpszClassName = "FwMapTest";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&wc);
}

const UINT kRegistered = RegisterWindowMessageA("FwMapTestRegistered");

class BaseWnd : public CWnd {
public:
    int created = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        ++created;
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags) {
        Log().push_back("base keydown " + std::to_string(ch) + " " + std::to_string(repeat));
        CWnd::OnKeyDown(ch, repeat, flags);
    }
    afx_msg void OnTimer(UINT id) { Log().push_back("base timer " + std::to_string(id)); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_WM_CREATE()
ON_WM_KEYDOWN()
ON_WM_TIMER()
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
public:
    int presubclassed = 0;
    void PreSubclassWindow() override {
        // The window exists and its messages come here already.
        EXPECT_NE(m_hWnd, nullptr);
        ++presubclassed;
    }
    int commands = 0;
    int updates = 0;
    LRESULT lastNotify = 0;
    CPoint lastPoint;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point) {
        lastPoint = point;
        Log().push_back("derived lbuttondown");
        CWnd::OnLButtonDown(flags, point);  // default processing: the original procedure
    }
    afx_msg void OnTimer(UINT id) {  // hides the base's entry
        Log().push_back("derived timer " + std::to_string(id));
    }
    afx_msg LRESULT OnUser1(WPARAM wp, LPARAM) {
        Log().push_back("derived user+1 " + std::to_string(wp));
        return Default() + 5;  // the original procedure, with the message's own parameters
    }
    afx_msg LRESULT OnRegistered(WPARAM wp, LPARAM lp) { return static_cast<LRESULT>(wp + lp); }
    afx_msg void OnCommand42() { ++commands; }
    afx_msg void OnRange() { Log().push_back("range"); }
    afx_msg void OnNotifyCode(NMHDR* header, LRESULT* result) {
        Log().push_back("notify " + std::to_string(header->idFrom));
        *result = 99;
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        Log().push_back("size " + std::to_string(type) + " " + std::to_string(cx) + "x" +
                        std::to_string(cy));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_SIZE()
ON_MESSAGE(WM_USER + 1, OnUser1)
ON_REGISTERED_MESSAGE(kRegistered, OnRegistered)
ON_COMMAND(42, OnCommand42)
ON_COMMAND_RANGE(100, 102, OnRange)
ON_NOTIFY(-12, 7, OnNotifyCode)
END_MESSAGE_MAP()

class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOriginal();
        Log().clear();
    }
    pelmo::display::ScopedHeadlessDisplay display;
};

TEST_F(MapTest, MessagesReachTheHandlersOfTheWholeChain) {
    DerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "FwMapTest", "map", WS_POPUP, 10, 10, 100, 80, nullptr, nullptr));
    EXPECT_EQ(wnd.created, 1);  // WM_CREATE reached the base's handler
    EXPECT_EQ(wnd.presubclassed, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    // The window's own procedure was replaced, the class's kept for default processing.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(wnd.m_hWnd, GWLP_WNDPROC)), &AfxWndProc);

    Log().clear();
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
    EXPECT_EQ(wnd.lastPoint, CPoint(12, 34));
    wnd.SendMessage(WM_KEYDOWN, 'A', MAKELPARAM(3, 0));  // the base's handler
    wnd.SendMessage(WM_TIMER, 9, 0);                     // the derived entry wins
    wnd.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 80));
    EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 4, 0), 5);   // Default() gave DefWindowProc's 0
    EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 0, 0), 77);  // no entry: the original procedure
    EXPECT_EQ(wnd.SendMessage(kRegistered, 20, 22), 42);
    std::vector<std::string> want = {
        "derived lbuttondown", "original lbuttondown 12", "base keydown 65 3", "original keydown",
        "derived timer 9",     "size 0 100x80",           "derived user+1 4",  "original user+1"};
    EXPECT_EQ(Log(), want);

    // Commands by id and range; a notification with its result.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(42, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(101, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(103, 0), 0);  // outside the range: nothing
    EXPECT_EQ(wnd.commands, 1);
    NMHDR header{nullptr, 7, static_cast<UINT>(-12)};
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header)), 99);
    header.code = static_cast<UINT>(-13);
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "range"), 1);

    // Destruction lets the object go (WM_NCDESTROY).
    HWND hwnd = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST_F(MapTest, SubclassingAnExistingWindowAndGivingItBack) {
    HWND hwnd = CreateWindowExA(0, "FwMapTest", "plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    {
        DerivedWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(hwnd));
        EXPECT_EQ(wnd.presubclassed, 1);
        EXPECT_FALSE(DerivedWnd().SubclassWindow(hwnd));  // one object per window
        SendMessageA(hwnd, WM_TIMER, 3, 0);
        EXPECT_EQ(SendMessageA(hwnd, WM_USER + 2, 0, 0), 77);
        EXPECT_EQ(wnd.UnsubclassWindow(), hwnd);
        EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)), &OriginalProc);
    }
    EXPECT_TRUE(IsWindow(hwnd));  // the object no longer owned it
    SendMessageA(hwnd, WM_TIMER, 4, 0);
    EXPECT_EQ(Log(), std::vector<std::string>{"derived timer 3"});
    {
        DerivedWnd owner;
        ASSERT_TRUE(owner.SubclassWindow(hwnd));
    }
    EXPECT_FALSE(IsWindow(hwnd));  // an attached object destroys its window with itself
}

// A control whose reflected entries take its own notifications before its parent sees them.
class ReflectingButton : public CWnd {
public:
    int clicks = 0;
    int notifies = 0;

protected:
    afx_msg void OnClicked() { ++clicks; }
    afx_msg void OnReflectedNotify(NMHDR*, LRESULT* result) {
        ++notifies;
        *result = 5;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingButton, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
ON_NOTIFY_REFLECT(-12, OnReflectedNotify)
END_MESSAGE_MAP()

TEST_F(MapTest, ControlsGetTheirReflectedNotificationsFirst) {
    DerivedWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "FwMapTest", "p", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
    ReflectingButton child;
    ASSERT_TRUE(
        child.Create("FwMapTest", "c", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &parent, 42));
    EXPECT_EQ(child.GetDlgCtrlID(), 42);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(42, BN_CLICKED),
                       reinterpret_cast<LPARAM>(child.m_hWnd));
    EXPECT_EQ(child.clicks, 1);
    EXPECT_EQ(parent.commands, 0);  // the control took it
    NMHDR header{child.m_hWnd, 42, static_cast<UINT>(-12)};
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&header)), 5);
    EXPECT_EQ(child.notifies, 1);
    // A notification the control has no entry for goes on to the parent's map.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(42, BN_DOUBLECLICKED),
                       reinterpret_cast<LPARAM>(child.m_hWnd));
    EXPECT_EQ(parent.commands, 0);  // BN_DOUBLECLICKED is no ON_COMMAND
    // A scroll message from a control that is no scroll bar reaches the default handler,
    // which offers it to the control's object and then to the default processing.
    EXPECT_EQ(parent.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0),
                                 reinterpret_cast<LPARAM>(child.m_hWnd)),
              0);
    parent.DestroyWindow();
    EXPECT_EQ(child.m_hWnd, nullptr);  // destroyed with its parent, object let go
}

TEST_F(MapTest, PreCreateWindowCanChangeOrCancelTheCreation) {
    struct Tweaked : CWnd {
        bool refuse = false;
        BOOL PreCreateWindow(CREATESTRUCT& cs) override {
            cs.lpszName = "changed";
            return !refuse;
        }
    };
    Tweaked wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "FwMapTest", "given", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    CString text;
    wnd.GetWindowText(text);
    EXPECT_STREQ(text, "changed");
    Tweaked refused;
    refused.refuse = true;
    EXPECT_FALSE(refused.CreateEx(0, "FwMapTest", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(refused.m_hWnd, nullptr);
    // A missing class fails the creation and leaves the object free.
    CWnd missing;
    EXPECT_FALSE(missing.CreateEx(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(missing.m_hWnd, nullptr);
    EXPECT_TRUE(missing.CreateEx(0, "FwMapTest", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
}

}  // namespace
