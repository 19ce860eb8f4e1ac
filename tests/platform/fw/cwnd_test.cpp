#include "platform/fw/cwnd.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fw/cwinthread.h"
#include "platform/user/window.h"

namespace {

// A window handle for the test's lifetime.
class BareWindow {
public:
    BareWindow() : hwnd(PelmoCreateBareWindow(nullptr)) {}
    ~BareWindow() { PelmoDestroyBareWindow(hwnd); }
    HWND hwnd;
};

TEST(CWndTest, AttachDetachAndLookup) {
    BareWindow window, other;
    CWnd wnd;
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_STREQ(wnd.GetRuntimeClass()->m_lpszClassName, "CWnd");

    EXPECT_FALSE(wnd.Attach(nullptr));
    ASSERT_TRUE(wnd.Attach(window.hwnd));
    EXPECT_EQ(wnd.GetSafeHwnd(), window.hwnd);
    EXPECT_EQ(static_cast<HWND>(wnd), window.hwnd);
    EXPECT_FALSE(wnd.Attach(other.hwnd));  // one window per object

    CWnd second;
    EXPECT_FALSE(second.Attach(window.hwnd));  // one object per window
    EXPECT_EQ(second.GetSafeHwnd(), nullptr);

    EXPECT_EQ(CWnd::FromHandlePermanent(window.hwnd), &wnd);
    EXPECT_EQ(CWnd::FromHandle(window.hwnd), &wnd);
    CWnd* seen = nullptr;
    std::thread([&] { seen = CWnd::FromHandle(window.hwnd); }).join();
    EXPECT_EQ(seen, &wnd);  // attached objects are found from every thread

    EXPECT_EQ(wnd.Detach(), window.hwnd);
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(wnd.Detach(), nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(window.hwnd), nullptr);
    EXPECT_TRUE(IsWindow(window.hwnd));  // detaching leaves the window alone
    EXPECT_TRUE(second.Attach(window.hwnd));

    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(nullptr), nullptr);
}

TEST(CWndTest, DestroyedObjectLeavesTheMap) {
    BareWindow window;
    {
        CWnd wnd;
        ASSERT_TRUE(wnd.Attach(window.hwnd));
    }
    EXPECT_EQ(CWnd::FromHandlePermanent(window.hwnd), nullptr);
    CWnd again;
    EXPECT_TRUE(again.Attach(window.hwnd));
}

TEST(CWndTest, TemporaryObjectsStandInUntilTheThreadIsIdle) {
    BareWindow window;
    CWnd* temporary = CWnd::FromHandle(window.hwnd);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->GetSafeHwnd(), window.hwnd);
    EXPECT_EQ(CWnd::FromHandle(window.hwnd), temporary);  // one per handle
    EXPECT_EQ(CWnd::FromHandlePermanent(window.hwnd), nullptr);

    CWnd* elsewhere = nullptr;
    std::thread([&] { elsewhere = CWnd::FromHandle(window.hwnd); }).join();
    EXPECT_NE(elsewhere, temporary);  // each thread has its own

    // An object attached later wins over the temporary one.
    CWnd attached;
    ASSERT_TRUE(attached.Attach(window.hwnd));
    EXPECT_EQ(CWnd::FromHandle(window.hwnd), &attached);

    // Idle time frees the temporaries; the attached object stays in the map.
    CWinThread thread;
    thread.OnIdle(0);
    EXPECT_EQ(CWnd::FromHandlePermanent(window.hwnd), &attached);
    attached.Detach();
    CWnd* fresh = CWnd::FromHandle(window.hwnd);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetSafeHwnd(), window.hwnd);
    CWnd::DeleteTempMap();
}

TEST(CWndTest, TemporariesOfDestroyedWindowsArePrunedWithoutIdleTime) {
    BareWindow kept;
    CWnd* keptObject = CWnd::FromHandle(kept.hwnd);
    for (int i = 0; i < 1000; ++i) {
        HWND gone = PelmoCreateBareWindow(nullptr);
        ASSERT_NE(CWnd::FromHandle(gone), nullptr);
        PelmoDestroyBareWindow(gone);
    }
    // A live window keeps its object through every pruning.
    EXPECT_EQ(CWnd::FromHandle(kept.hwnd), keptObject);
    CWnd::DeleteTempMap();
}

}  // namespace
