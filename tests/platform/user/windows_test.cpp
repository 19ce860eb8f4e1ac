// Windows: creation and destruction, relations, geometry and frames, styles,
// subclassing, text and data, system metrics and colours.
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/user/message_box_window.h"
#include "tests/platform/user/wm_test_support.h"

using namespace wmtest;

namespace {

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentRecorder() = &rec;
        RegisterTestClass("TestWnd");
    }
    void TearDown() override {
        PumpUntilIdle();
        CurrentRecorder() = nullptr;
    }
    pelmo::display::ScopedHeadlessDisplay screen;
    Recorder rec;
};

TEST_F(WindowsTest, CreationAndDestructionMessagesComeInOrder) {
    HWND top = CreateWindowExA(0, "TestWnd", "top", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top);
    HWND child = CreateWindowExA(0, "TestWnd", "c", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, top,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(child);
    EXPECT_LT(rec.IndexOf(top, WM_NCCREATE), rec.IndexOf(top, WM_CREATE));
    EXPECT_LT(rec.IndexOf(top, WM_CREATE), rec.IndexOf(top, WM_SIZE));
    EXPECT_TRUE(rec.Has(top, WM_PARENTNOTIFY));
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_TRUE(IsChild(top, child));
    rec.log.clear();
    ASSERT_TRUE(DestroyWindow(top));
    // WM_DESTROY: parent first; WM_NCDESTROY: children first.
    EXPECT_LT(rec.IndexOf(top, WM_DESTROY), rec.IndexOf(child, WM_DESTROY));
    EXPECT_LT(rec.IndexOf(child, WM_NCDESTROY), rec.IndexOf(top, WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowsTest, CreationFailsCleanly) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_EQ(CreateWindowExA(0, "TestWnd", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    // WM_CREATE returning -1 leaves no window behind.
    rec.handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_CREATE) return false;
        *r = -1;
        return true;
    };
    EXPECT_EQ(CreateWindowExA(0, "TestWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    ASSERT_FALSE(rec.log.empty());
    EXPECT_FALSE(IsWindow(rec.log.back().first));
    EXPECT_TRUE(rec.Has(rec.log.back().first, WM_NCDESTROY));
}

TEST_F(WindowsTest, ModalFrameGeometry) {
    int fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
    HWND w = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW, "TestWnd", "panel",
                             WS_POPUP | WS_CLIPCHILDREN, 100, 50, 430 + 2 * fx, 313 + 2 * fy,
                             nullptr, nullptr, nullptr, nullptr);
    RECT c, r;
    GetClientRect(w, &c);
    GetWindowRect(w, &r);
    EXPECT_EQ(c.right, 430);
    EXPECT_EQ(c.bottom, 313);
    EXPECT_EQ(r.left, 100);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 100 + fx);
    EXPECT_EQ(p.y, 50 + fy);
    ScreenToClient(w, &p);
    EXPECT_EQ(p.x, 0);
    // A caption adds its height above the client area.
    HWND cap = CreateWindowExA(0, "TestWnd", "cap", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
    POINT q{0, 0};
    ClientToScreen(cap, &q);
    EXPECT_EQ(q.y, fy + GetSystemMetrics(SM_CYCAPTION));
    RECT adj{0, 0, 100, 50};
    AdjustWindowRectEx(&adj, WS_POPUP | WS_CAPTION, FALSE, 0);
    EXPECT_EQ(adj.top, -(fy + GetSystemMetrics(SM_CYCAPTION)));
    EXPECT_EQ(adj.right, 100 + fx);
    MoveWindow(w, 10, 20, 300, 200, TRUE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 220);
    DestroyWindow(w);
    DestroyWindow(cap);
}

TEST_F(WindowsTest, ZOrderAndSetWindowPosFlags) {
    HWND p = CreateWindowExA(0, "TestWnd", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                             nullptr, nullptr, nullptr);
    HWND a = CreateWindowExA(0, "TestWnd", "a", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p, nullptr,
                             nullptr, nullptr);
    HWND b = CreateWindowExA(0, "TestWnd", "b", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p, nullptr,
                             nullptr, nullptr);
    // A new child goes under its siblings: the first one stays in front (a dialog's
    // template order).
    EXPECT_EQ(GetWindow(p, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{20, 20}), a);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(p, GW_CHILD), b);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{20, 20}), b);
    RECT r;
    SetWindowPos(a, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.right - r.left, 50);
    SetWindowPos(a, nullptr, 0, 0, 70, 80, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.bottom - r.top, 80);
    SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_FALSE(IsWindowVisible(a));
    ShowWindow(a, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(a));
    ShowWindow(p, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(a));  // a hidden parent hides its children
    DestroyWindow(p);
}

TEST_F(WindowsTest, EnableWindowAndFocus) {
    HWND p = CreateWindowExA(0, "TestWnd", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                             nullptr, nullptr, nullptr);
    HWND c = CreateWindowExA(0, "TestWnd", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p, nullptr,
                             nullptr, nullptr);
    SetFocus(c);
    EXPECT_EQ(GetFocus(), c);
    EXPECT_TRUE(rec.Has(c, WM_SETFOCUS));
    EXPECT_FALSE(EnableWindow(c, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(c));
    EXPECT_NE(GetFocus(), c);  // a disabled window loses the focus
    EXPECT_TRUE(rec.Has(c, WM_ENABLE));
    EXPECT_TRUE(EnableWindow(c, TRUE));
    SetCapture(c);
    EXPECT_EQ(GetCapture(), c);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(p);
}


WNDPROC g_before = nullptr;
int g_subclassed = 0;
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 1) return 42;
    ++g_subclassed;
    return CallWindowProcA(g_before, hwnd, msg, wp, lp);
}

TEST_F(WindowsTest, SubclassingReplacesAndChainsTheProcedure) {
    HWND w = CreateWindowExA(0, "TestWnd", "x", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                             nullptr);
    g_before = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(g_before, RecordingProc);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC)), Subclass);
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 42);
    rec.log.clear();
    SendMessageA(w, WM_USER + 2, 0, 0);
    EXPECT_EQ(g_subclassed, 1);
    EXPECT_TRUE(rec.Has(w, WM_USER + 2));  // reached the old procedure too
    // Posted messages are dispatched to the new procedure as well.
    PostMessageA(w, WM_USER + 3, 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(g_subclassed, 2);
    DestroyWindow(w);
}

// The framework attaches its objects the way the platform's does: a CBT hook sees the
// window before WM_NCCREATE and subclasses it there.
std::vector<int> g_cbt;
HHOOK g_hook = nullptr;
bool g_refuse = false;
WNDPROC g_classProc = nullptr;
bool g_sawNcCreate = false;
LRESULT CALLBACK Attached(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) g_sawNcCreate = true;
    return CallWindowProcA(g_classProc, h, m, w, l);
}
LRESULT CALLBACK CbtHook(int code, WPARAM wp, LPARAM lp) {
    g_cbt.push_back(code);
    if (code == HCBT_CREATEWND) {
        auto* c = reinterpret_cast<CBT_CREATEWNDA*>(lp);
        EXPECT_STREQ(c->lpcs->lpszName, "hooked");
        if (g_refuse) return 1;
        g_classProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            reinterpret_cast<HWND>(wp), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Attached)));
    }
    return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(WindowsTest, CbtHookSeesCreationFirstAndCanRefuseIt) {
    g_hook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(g_hook);
    HWND w = CreateWindowExA(0, "TestWnd", "hooked", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_TRUE(g_sawNcCreate);
    EXPECT_TRUE(rec.Has(w, WM_NCCREATE));  // through the class procedure as well
    DestroyWindow(w);
    ASSERT_EQ(g_cbt.size(), 2u);
    EXPECT_EQ(g_cbt[0], HCBT_CREATEWND);
    EXPECT_EQ(g_cbt[1], HCBT_DESTROYWND);
    g_refuse = true;
    EXPECT_EQ(CreateWindowExA(0, "TestWnd", "hooked", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    g_refuse = false;
    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    g_cbt.clear();
    HWND plain = CreateWindowExA(0, "TestWnd", "plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    EXPECT_TRUE(g_cbt.empty());
    DestroyWindow(plain);
}

TEST_F(WindowsTest, ScrollWindowMovesChildrenAndRepaints) {
    HWND p = CreateWindowExA(0, "TestWnd", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                             nullptr, nullptr, nullptr);
    HWND c = CreateWindowExA(0, "TestWnd", "", WS_CHILD | WS_VISIBLE, 10, 50, 20, 20, p, nullptr,
                             nullptr, nullptr);
    PumpUntilIdle();
    ScrollWindow(p, 0, -30, nullptr, nullptr);
    RECT r;
    GetWindowRect(c, &r);
    EXPECT_EQ(r.top, 20);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(p, &u, FALSE));
    EXPECT_EQ(u.bottom, 200);
    DestroyWindow(p);
}

TEST_F(WindowsTest, TextFontIconAndData) {
    HWND w = CreateWindowExA(0, "TestWnd", "first", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                             nullptr, nullptr);
    char buf[16];
    EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "first");
    SetWindowTextA(w, "a much longer title");
    EXPECT_EQ(GetWindowTextLengthA(w), 19);
    EXPECT_EQ(GetWindowTextA(w, buf, 5), 4);  // truncated, terminated
    EXPECT_STREQ(buf, "a mu");
    HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), font);
    HICON icon = reinterpret_cast<HICON>(0x1234);
    EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(w, WM_QUERYDRAGICON, 0, 0)), icon);
    SetWindowLongPtrA(w, GWLP_USERDATA, 99);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 99);
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_DISABLED));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(rec.Has(w, WM_STYLECHANGED));
    DestroyWindow(w);
}

TEST_F(WindowsTest, SystemMetricsColoursAndWorkArea) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_GT(GetSystemMetrics(SM_CXDLGFRAME), 0);
    struct {
        int index;
        COLORREF colour;
    } cases[] = {{COLOR_BTNFACE, RGB(192, 192, 192)},      {COLOR_BTNSHADOW, RGB(128, 128, 128)},
                 {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_3DDKSHADOW, RGB(0, 0, 0)},
                 {COLOR_WINDOW, RGB(255, 255, 255)},       {COLOR_GRAYTEXT, RGB(128, 128, 128)}};
    for (auto& c : cases) EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
    RECT wa{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0));
    EXPECT_EQ(wa.right, 1024);
    EXPECT_EQ(wa.bottom, 768);

    HWND w = CreateWindowExA(0, "TestWnd", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                             nullptr);
    int index = COLOR_BTNFACE;
    COLORREF grey = RGB(212, 208, 200);
    SetSysColors(1, &index, &grey);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), grey);
    EXPECT_TRUE(rec.Has(w, WM_SYSCOLORCHANGE));
    pelmo::user::ResetSysColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    DestroyWindow(w);
}

TEST_F(WindowsTest, WindowsEndWithTheirThread) {
    HWND top = nullptr, child = nullptr;
    std::thread t([&] {
        top = CreateWindowExA(0, "TestWnd", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                              nullptr, nullptr, nullptr);
        child = CreateWindowExA(0, "TestWnd", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, top, nullptr,
                                nullptr, nullptr);
        SetTimer(top, 1, 10, nullptr);
    });
    t.join();
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(FindWindowA("TestWnd", nullptr), nullptr);
}

TEST_F(WindowsTest, ExitWindowsRecordsByDefault) {
    int before = pelmo::user::RecordedExitRequests();
    EXPECT_TRUE(ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0));
    UINT flags = 0;
    EXPECT_EQ(pelmo::user::RecordedExitRequests(&flags), before + 1);
    EXPECT_EQ(flags, static_cast<UINT>(EWX_POWEROFF | EWX_FORCE));
    bool called = false;
    auto old = pelmo::user::SetExitWindowsHandler([&](UINT, DWORD) {
        called = true;
        return FALSE;
    });
    EXPECT_FALSE(ExitWindowsEx(EWX_POWEROFF, 0));
    EXPECT_TRUE(called);
    pelmo::user::SetExitWindowsHandler(old);
}

}  // namespace

// A handle whose window is gone: every call answers with its failure value and records
// ERROR_INVALID_WINDOW_HANDLE, and none of them touches another window.
TEST_F(WindowsTest, CallsOnADestroyedWindowFailAndSayWhy) {
    HWND gone = CreateWindowExA(0, "TestWnd", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(DestroyWindow(gone));
    RECT r{};
    const struct {
        const char* call;
        std::function<bool()> failed;  // the call, answering with its failure value
    } cases[] = {
        {"DestroyWindow", [&] { return !DestroyWindow(gone); }},
        {"ShowWindow", [&] { return !ShowWindow(gone, SW_SHOW); }},
        {"EnableWindow", [&] { return !EnableWindow(gone, FALSE); }},
        {"SetWindowPos", [&] { return !SetWindowPos(gone, nullptr, 1, 1, 5, 5, SWP_NOZORDER); }},
        {"GetWindowRect", [&] { return !GetWindowRect(gone, &r); }},
        {"GetParent", [&] { return GetParent(gone) == nullptr; }},
        {"GetWindow", [&] { return GetWindow(gone, GW_CHILD) == nullptr; }},
        {"GetDlgItem", [&] { return GetDlgItem(gone, 1) == nullptr; }},
        {"GetWindowLongPtr", [&] { return GetWindowLongPtrA(gone, GWL_STYLE) == 0; }},
        {"SetWindowLongPtr", [&] { return SetWindowLongPtrA(gone, GWLP_USERDATA, 5) == 0; }},
        {"SetTimer", [&] { return SetTimer(gone, 1, 10, nullptr) == 0; }},
        {"SetFocus", [&] { return SetFocus(gone) == nullptr; }},
        {"GetDC", [&] { return GetDC(gone) == nullptr; }},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_TRUE(c.failed()) << c.call;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.call;
    }
}
