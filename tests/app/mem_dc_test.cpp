// PelmoMemDC: drawing goes off-screen and reaches the window in one step at the end;
// over a printing device context it draws directly and copies nothing.
#include <gtest/gtest.h>

#include "app/mem_dc.h"
#include "platform/display/display.h"
#include "platform/user/window_api.h"

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class MemDcTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "Knob";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "Knob", "", WS_POPUP | WS_VISIBLE, 10, 10, 60, 40, nullptr,
                                 nullptr, nullptr, nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    void TearDown() override { DestroyWindow(window); }
    COLORREF ScreenAt(int x, int y) {
        return pelmo::gdi::FromPixel(screen.desktop().PixelAt(10 + x, 10 + y));
    }
    pelmo::display::ScopedHeadlessDisplay screen;
    HWND window = nullptr;
};

TEST_F(MemDcTest, DrawsOffScreenAndCopiesTheClientAreaAtTheEnd) {
    CDC target;
    target.Attach(GetDC(window));
    ASSERT_FALSE(target.IsPrinting());
    {
        PelmoMemDC mem(&target, window);
        EXPECT_NE(mem.GetSafeHdc(), target.GetSafeHdc());
        RECT all{0, 0, 60, 40};
        mem.FillSolidRect(&all, RGB(0, 0, 255));
        RECT part{10, 10, 20, 20};
        mem.FillSolidRect(&part, RGB(255, 0, 0));
        EXPECT_EQ(ScreenAt(5, 5), RGB(255, 255, 255));  // nothing shows yet
    }
    EXPECT_EQ(ScreenAt(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(ScreenAt(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(ScreenAt(59, 39), RGB(0, 0, 255));
    EXPECT_TRUE(GetObjectType(target.GetSafeHdc()) != 0);  // the target lives on
    ReleaseDC(window, target.Detach());
}

TEST_F(MemDcTest, APrintingDcIsDrawnIntoDirectly) {
    HDC printer = PelmoCreatePrintingDC(60, 40);
    ASSERT_TRUE(printer);
    CDC target;
    target.Attach(printer);
    ASSERT_TRUE(target.IsPrinting());
    auto surface = PelmoGetDCSurface(printer);
    ASSERT_TRUE(surface);
    {
        PelmoMemDC mem(&target, window);
        EXPECT_EQ(mem.GetSafeHdc(), printer);
        EXPECT_TRUE(mem.IsPrinting());
        RECT part{10, 10, 20, 20};
        mem.FillSolidRect(&part, RGB(255, 0, 0));
        EXPECT_EQ(pelmo::gdi::FromPixel(surface->At(15, 15)), RGB(255, 0, 0));  // at once
        EXPECT_NE(pelmo::gdi::FromPixel(surface->At(5, 5)), RGB(255, 0, 0));
    }
    // Nothing copied over it, and the printing DC still works.
    EXPECT_NE(pelmo::gdi::FromPixel(surface->At(5, 5)), RGB(255, 0, 0));
    EXPECT_TRUE(SetPixelV(printer, 1, 1, RGB(0, 255, 0)));
    EXPECT_EQ(pelmo::gdi::FromPixel(surface->At(1, 1)), RGB(0, 255, 0));
    EXPECT_EQ(ScreenAt(15, 15), RGB(255, 255, 255));
}

TEST_F(MemDcTest, AWindowWithoutClientAreaCopiesNothing) {
    MoveWindow(window, 10, 10, 0, 0, TRUE);
    CDC target;
    target.Attach(GetDC(window));
    { PelmoMemDC mem(&target, window); }
    ReleaseDC(window, target.Detach());
}

}  // namespace
