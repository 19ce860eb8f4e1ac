// Window placement memory: store, load and restore, "MainFramePos", the work-area rules.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/window_placement.h"
#include "platform/display/display.h"
#include "platform/fw/cwinapp.h"
#include "platform/user/window_api.h"
#include "tests/support/temp_folder.h"

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = m_folder.Str();
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        app.SetRegistryKey("Pelmo Software");
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "Placed";
        RegisterClassA(&wc);
        window = CreateWindowExA(WS_EX_DLGMODALFRAME, "Placed", "", WS_POPUP | WS_VISIBLE, 100, 50,
                                 436, 319, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }
    std::string Stored(const char* name = "MainFramePos") {
        return static_cast<LPCTSTR>(app.GetProfileString("Settings", name, "<none>"));
    }
    pelmo::display::ScopedHeadlessDisplay screen;  // a 1024 x 768 work area
    CWinApp app{"PelmoPlacementTest"};
    TempFolder m_folder{"pelmo-placement"};
    std::string dir;
    HWND window = nullptr;
};

TEST_F(PlacementTest, StoreWritesTheWindowRectangle) {
    StoreWindowPlacement(window);
    EXPECT_EQ(Stored(), "100 50 536 369");
    StoreWindowPlacement(window, "Other");
    EXPECT_EQ(Stored("Other"), "100 50 536 369");
    MoveWindow(window, -20, -10, 436, 319, TRUE);
    StoreWindowPlacement(window);
    EXPECT_EQ(Stored(), "-20 -10 416 309");
}

TEST_F(PlacementTest, AMaximisedWindowIsStoredFivePixelsSmaller) {
    ShowWindow(window, SW_MAXIMIZE);
    RECT r;
    GetWindowRect(window, &r);
    StoreWindowPlacement(window);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d %d %d %d", static_cast<int>(r.left + 5),
                  static_cast<int>(r.top + 5), static_cast<int>(r.right - 5),
                  static_cast<int>(r.bottom - 5));
    EXPECT_EQ(Stored(), expected);
}

TEST_F(PlacementTest, MinimisedHiddenOrDestroyedWindowsAreNotStored) {
    StoreWindowPlacement(window);
    MoveWindow(window, 200, 200, 436, 319, TRUE);
    ShowWindow(window, SW_MINIMIZE);
    StoreWindowPlacement(window);
    EXPECT_EQ(Stored(), "100 50 536 369");
    ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_HIDE);
    StoreWindowPlacement(window);
    EXPECT_EQ(Stored(), "100 50 536 369");
    HWND gone = CreateWindowExA(0, "Placed", "", WS_POPUP | WS_VISIBLE, 1, 2, 3, 4, nullptr,
                                nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    StoreWindowPlacement(gone);
    StoreWindowPlacement(nullptr);
    EXPECT_EQ(Stored(), "100 50 536 369");
}

TEST_F(PlacementTest, LoadAppliesTheWorkAreaRules) {
    struct Case {
        const char* value;
        BOOL loads;
        PelmoWindowPlacement expected;
    } cases[] = {
        {"100 50 536 369", TRUE, {100, 50, 436, 319}},
        {"-435 -318 1 1", TRUE, {-435, -318, 436, 319}},      // one pixel of overlap: unchanged
        {"1023 767 1459 1086", TRUE, {1023, 767, 436, 319}},  // one pixel at the far corner
        {"-436 10 0 329", TRUE, {0, 0, 436, 319}},            // touching is not overlapping
        {"2000 3000 2436 3319", TRUE, {0, 0, 436, 319}},      // after a change of resolution
        {"  7\t8 100  200", TRUE, {7, 8, 93, 192}},
        {"1 2 3", FALSE, {}},  // three numbers
        {"", FALSE, {}},
        {"a b c d", FALSE, {}},
        {"1 2 3 x", FALSE, {}},
        {"536 369 100 50", TRUE, {536, 369, -436, -319}},  // reversed: loads as stored
        {"10 10 5 20", TRUE, {10, 10, -5, 10}},
        {"100 100 100 200", TRUE, {0, 0, 0, 100}},               // no width: overlaps nothing
        {"1459 1086 1023 767", TRUE, {1459, 1086, -436, -319}},  // reversed, one pixel in
        {"0 0 99999999999 10", FALSE, {}},                       // does not fit
        {"-2147483648 0 2147483647 10", FALSE, {}},              // width overflows
    };
    for (const Case& c : cases) {
        app.WriteProfileString("Settings", "MainFramePos", c.value);
        PelmoWindowPlacement p{-1, -1, -1, -1};
        EXPECT_EQ(LoadWindowPlacement(&p), c.loads) << c.value;
        if (!c.loads) continue;
        EXPECT_EQ(p.x, c.expected.x) << c.value;
        EXPECT_EQ(p.y, c.expected.y) << c.value;
        EXPECT_EQ(p.width, c.expected.width) << c.value;
        EXPECT_EQ(p.height, c.expected.height) << c.value;
    }
    app.WriteProfileString("Settings", "MainFramePos", nullptr);
    PelmoWindowPlacement p;
    EXPECT_FALSE(LoadWindowPlacement(&p));  // missing
}

TEST_F(PlacementTest, RestoreMovesTheWindow) {
    EXPECT_FALSE(RestoreWindowPlacement(window));  // nothing stored: the caller centres
    app.WriteProfileString("Settings", "MainFramePos", "300 200 736 519");
    EXPECT_TRUE(RestoreWindowPlacement(window));
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right, 736);
    EXPECT_EQ(r.bottom, 519);
    app.WriteProfileString("Settings", "MainFramePos", "5000 5000 5436 5319");
    EXPECT_TRUE(RestoreWindowPlacement(window));
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 436);
    EXPECT_FALSE(RestoreWindowPlacement(nullptr));
    // Round trip through the store.
    MoveWindow(window, 12, 34, 436, 319, TRUE);
    StoreWindowPlacement(window);
    MoveWindow(window, 0, 0, 10, 10, TRUE);
    EXPECT_TRUE(RestoreWindowPlacement(window));
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.bottom, 34 + 319);
}

}  // namespace
