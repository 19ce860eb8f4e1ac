// The headless desktop: windows composited in z-order, minimised ones left out,
// frames drawn from another thread reaching the screen, PNG screenshots.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/user/window_api.h"
#include "tests/support/temp_folder.h"

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "Box";
        RegisterClassA(&wc);
    }
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    HWND Box(int x, int y, int w, int h) {
        return CreateWindowExA(0, "Box", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                               nullptr, nullptr);
    }
    COLORREF At(int x, int y) { return pelmo::gdi::FromPixel(screen.desktop().PixelAt(x, y)); }
    void Fill(HWND hwnd, COLORREF c) {
        HDC dc = GetDC(hwnd);
        RECT r{0, 0, 1000, 1000};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(hwnd, dc);
    }
    pelmo::display::ScopedHeadlessDisplay screen{320, 240};
};

TEST_F(HeadlessTest, WindowsAreCompositedFrontToBackOverTheDesktop) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    HWND back = Box(10, 10, 100, 100);
    HWND front = Box(50, 50, 100, 100);
    Pump();
    Fill(back, RGB(255, 0, 0));
    Fill(front, RGB(0, 0, 255));
    EXPECT_EQ(At(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(At(60, 60), RGB(0, 0, 255));
    EXPECT_EQ(At(200, 200), GetSysColor(COLOR_BACKGROUND));
    // Bringing the back one forward shows its pixels in the overlap.
    SetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(At(60, 60), RGB(255, 0, 0));
    // Moving a window moves its pixels without repainting.
    SetWindowPos(front, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(At(210, 110), RGB(0, 0, 255));
    EXPECT_EQ(At(140, 140), GetSysColor(COLOR_BACKGROUND));
    ShowWindow(front, SW_MINIMIZE);
    EXPECT_EQ(At(210, 110), GetSysColor(COLOR_BACKGROUND));
    DestroyWindow(back);
    EXPECT_EQ(At(20, 20), GetSysColor(COLOR_BACKGROUND));
    DestroyWindow(front);
}

TEST_F(HeadlessTest, AFrameFromAnotherThreadReachesTheScreen) {
    HWND w = Box(0, 0, 100, 100);
    Pump();
    screen.desktop().Present();
    // The UI thread does nothing while the other thread draws.
    std::thread t([&] { Fill(w, RGB(0, 200, 0)); });
    t.join();
    EXPECT_EQ(At(50, 50), RGB(0, 200, 0));
    DestroyWindow(w);
}

TEST_F(HeadlessTest, ScreenshotIsAPng) {
    HWND w = Box(0, 0, 64, 32);
    Pump();
    Fill(w, RGB(1, 2, 3));
    TempFolder tmp("pelmo-shot");
    const std::string dir = tmp.Str();
    std::string path = std::string(dir) + "/screen.png";
    ASSERT_TRUE(screen.desktop().Screenshot(path));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[1], 2);
    EXPECT_EQ(rgb[2], 3);
    DestroyWindow(w);
}

}  // namespace
