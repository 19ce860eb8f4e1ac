// Painting: order of WM_NCPAINT / WM_ERASEBKGND / WM_PAINT, clipping of children,
// siblings and an application clip region, invalidation and validation, window DCs
// drawn into from another thread while the UI thread paints, the classic frame.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/user/wm_test_support.h"
#include "tests/support/grey_bitmap_info.h"

using namespace wmtest;

namespace {

constexpr RECT kVideo{5, 5, 365, 293};
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentRecorder() = &rec;
        RegisterTestClass("Panel");
        RegisterTestClass("Plain", nullptr);
        RegisterTestClass("White", reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << "screen: " << FailShot(screen.desktop(), "paint-test");
        PumpUntilIdle();
        CurrentRecorder() = nullptr;
    }
    // The control panel's shape: a caption-less pop-up with a modal frame.
    HWND MakePanel(int x = 40, int y = 30) {
        int fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
        return CreateWindowExA(WS_EX_DLGMODALFRAME, "Panel", "panel", WS_POPUP | WS_CLIPCHILDREN, x,
                               y, 430 + 2 * fx, 313 + 2 * fy, nullptr, nullptr, nullptr, nullptr);
    }
    // A screen pixel at client point (x, y) of `hwnd`.
    COLORREF ClientPixel(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return pelmo::gdi::FromPixel(screen.desktop().PixelAt(p.x, p.y));
    }
    void Fill(HWND hwnd, RECT r, COLORREF c) {
        HDC dc = GetDC(hwnd);
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(hwnd, dc);
    }
    pelmo::display::ScopedHeadlessDisplay screen;
    Recorder rec;
};

// The erase of the panel leaves out the picture area through an XOR clip region.
bool XorEraseHandler(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (msg != WM_ERASEBKGND || GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) return false;
    RECT c;
    GetClientRect(hwnd, &c);
    HRGN all = CreateRectRgn(0, 0, c.right, c.bottom);
    HRGN video = CreateRectRgnIndirect(&kVideo);
    CombineRgn(all, all, video, RGN_XOR);
    SelectClipRgn(reinterpret_cast<HDC>(wp), all);
    *result = DefWindowProcA(hwnd, msg, wp, lp);
    DeleteObject(all);
    DeleteObject(video);
    return true;
}

TEST_F(PaintTest, EraseClippedByXorRegionAndChildrenKeepsThePicture) {
    HWND panel = MakePanel();
    HWND child = CreateWindowExA(0, "Plain", "", WS_CHILD | WS_VISIBLE, 370, 5, 50, 20, panel,
                                 nullptr, nullptr, nullptr);
    rec.handler = XorEraseHandler;
    ShowWindow(panel, SW_SHOW);
    // Drawn before the first paint: the erase must not touch either.
    Fill(panel, kVideo, kRed);
    Fill(child, RECT{0, 0, 50, 20}, kBlue);
    PumpUntilIdle();
    EXPECT_LT(rec.IndexOf(panel, WM_NCPAINT), rec.IndexOf(panel, WM_ERASEBKGND));
    // The erase comes from inside the panel's WM_PAINT (BeginPaint), before the child's.
    EXPECT_LT(rec.IndexOf(panel, WM_PAINT), rec.IndexOf(panel, WM_ERASEBKGND));
    EXPECT_LT(rec.IndexOf(panel, WM_ERASEBKGND), rec.IndexOf(child, WM_PAINT));
    EXPECT_EQ(ClientPixel(panel, 5, 5), kRed);
    EXPECT_EQ(ClientPixel(panel, 364, 292), kRed);
    EXPECT_EQ(ClientPixel(panel, 4, 4), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ClientPixel(panel, 365, 293), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ClientPixel(panel, 400, 200), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ClientPixel(panel, 380, 10), kBlue);  // the child, not erased by its parent

    // Covering and uncovering (an invalidation with erase) does not flash it either.
    rec.log.clear();
    RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(rec.Has(panel, WM_ERASEBKGND));  // done before RedrawWindow returned
    EXPECT_EQ(ClientPixel(panel, 100, 100), kRed);
    DestroyWindow(panel);
}

TEST_F(PaintTest, ModalFrameIsDrawnInTheClassicLook) {
    HWND panel = MakePanel(10, 10);
    ShowWindow(panel, SW_SHOW);
    PumpUntilIdle();
    RECT r;
    GetWindowRect(panel, &r);
    auto at = [&](int x, int y) {
        return pelmo::gdi::FromPixel(screen.desktop().PixelAt(r.left + x, r.top + y));
    };
    int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(at(0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(at(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(at(2, 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(at(w - 1, h - 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(at(w - 2, h / 2), GetSysColor(COLOR_BTNSHADOW));
    DestroyWindow(panel);
}

TEST_F(PaintTest, CaptionWithTitleAndCloseBox) {
    for (DWORD ex : {0u, static_cast<unsigned>(WS_EX_TOOLWINDOW)}) {
        HWND w =
            CreateWindowExA(ex, "Panel", "Title", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                            50, 50, 200, 120, nullptr, nullptr, nullptr, nullptr);
        PumpUntilIdle();
        RECT r;
        GetWindowRect(w, &r);
        int f = GetSystemMetrics(SM_CXDLGFRAME);
        int cap = GetSystemMetrics(ex ? SM_CYSMCAPTION : SM_CYCAPTION);
        auto at = [&](int x, int y) {
            return pelmo::gdi::FromPixel(screen.desktop().PixelAt(r.left + x, r.top + y));
        };
        EXPECT_EQ(at(100, f + 1), GetSysColor(COLOR_ACTIVECAPTION)) << ex;
        // Some of the title's pixels are near the caption text colour (white).
        int text = 0;
        for (int x = f; x < 60; ++x)
            for (int y = f; y < f + cap - 1; ++y) {
                COLORREF c = at(x, y);
                text += GetRValue(c) + GetGValue(c) + GetBValue(c) > 3 * 160;
            }
        EXPECT_GT(text, 5) << ex << " " << FailShot(screen.desktop(), "caption");
        // The close box: a grey face with a dark cross, hit-tested as HTCLOSE.
        int bx = 200 - f - 2 - (cap - 5 + 2) / 2 - 1, by = f + 2 + (cap - 5) / 2;
        EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + bx, r.top + by)), HTCLOSE)
            << ex;
        EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + 40, r.top + f + 3)),
                  HTCAPTION)
            << ex;
        EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + 100, r.top + 100)), HTCLIENT)
            << ex;
        EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 100)), HTBORDER)
            << ex;
        int dark = 0;
        for (int x = bx - 4; x <= bx + 4; ++x)
            for (int y = by - 4; y <= by + 4; ++y) dark += at(x, y) == GetSysColor(COLOR_BTNTEXT);
        EXPECT_GT(dark, 4) << ex;
        DestroyWindow(w);
    }
}

TEST_F(PaintTest, InvalidationValidationAndUpdateNow) {
    HWND w = CreateWindowExA(0, "White", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    PumpUntilIdle();
    RECT paint{};
    rec.handler = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(w, &ps);
            paint = ps.rcPaint;
            EndPaint(w, &ps);
            return true;
        }
        return false;
    };
    RECT r{10, 20, 30, 40};
    InvalidateRect(w, &r, FALSE);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.bottom, 40);
    rec.log.clear();
    UpdateWindow(w);  // synchronous
    EXPECT_TRUE(rec.Has(w, WM_PAINT));
    EXPECT_FALSE(rec.Has(w, WM_ERASEBKGND));
    EXPECT_EQ(paint.left, 10);
    EXPECT_EQ(paint.right, 30);
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));

    InvalidateRect(w, nullptr, TRUE);
    ValidateRect(w, nullptr);
    rec.log.clear();
    PumpUntilIdle();
    EXPECT_FALSE(rec.Has(w, WM_PAINT));

    // With redrawing switched off nothing paints until it is switched on again.
    SendMessageA(w, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(w, nullptr, TRUE);
    PumpUntilIdle();
    EXPECT_FALSE(rec.Has(w, WM_PAINT));
    SendMessageA(w, WM_SETREDRAW, TRUE, 0);
    PumpUntilIdle();
    EXPECT_TRUE(rec.Has(w, WM_PAINT));

    // A locked window takes no drawing through its DCs.
    Fill(w, RECT{0, 0, 100, 100}, RGB(255, 255, 255));
    ASSERT_TRUE(LockWindowUpdate(w));
    Fill(w, RECT{0, 0, 100, 100}, kRed);
    EXPECT_EQ(ClientPixel(w, 50, 50), RGB(255, 255, 255));
    LockWindowUpdate(nullptr);
    Fill(w, RECT{0, 0, 100, 100}, kRed);
    EXPECT_EQ(ClientPixel(w, 50, 50), kRed);
    DestroyWindow(w);
}

TEST_F(PaintTest, CaretInvertsItsRectangleAndGivesWayToPainting) {
    HWND w = CreateWindowExA(0, "White", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    PumpUntilIdle();
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
    SetCaretPos(5, 5);
    EXPECT_EQ(ClientPixel(w, 5, 5), white);  // created hidden
    ShowCaret(w);
    EXPECT_EQ(ClientPixel(w, 5, 5), black);
    EXPECT_EQ(ClientPixel(w, 6, 14), black);
    EXPECT_EQ(ClientPixel(w, 7, 5), white);
    SetCaretPos(20, 5);
    EXPECT_EQ(ClientPixel(w, 5, 5), white);
    EXPECT_EQ(ClientPixel(w, 20, 5), black);
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 20);
    HideCaret(w);
    EXPECT_EQ(ClientPixel(w, 20, 5), white);
    ShowCaret(w);
    // A repaint takes it off first; the next blink puts it back.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    EXPECT_EQ(ClientPixel(w, 20, 5), white);
    SetCaretBlinkTime(10);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, WM_TIMER, WM_TIMER));
    DispatchMessageA(&m);
    EXPECT_EQ(ClientPixel(w, 20, 5), black);
    DestroyCaret();
    EXPECT_EQ(ClientPixel(w, 20, 5), white);
    SetCaretBlinkTime(530);
    DestroyWindow(w);
}

TEST_F(PaintTest, SiblingsInFrontAreClippedOut) {
    HWND p = CreateWindowExA(0, "Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                             nullptr, nullptr, nullptr);
    // The first child created lies in front of the later ones.
    HWND above = CreateWindowExA(0, "Plain", "", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, p,
                                 nullptr, nullptr, nullptr);
    HWND below = CreateWindowExA(0, "Plain", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, p,
                                 nullptr, nullptr, nullptr);
    PumpUntilIdle();
    Fill(above, RECT{0, 0, 100, 100}, kBlue);
    Fill(below, RECT{0, 0, 100, 100}, kRed);
    EXPECT_EQ(ClientPixel(p, 20, 20), kRed);
    EXPECT_EQ(ClientPixel(p, 60, 60), kBlue);  // the window in front keeps its pixels
    // A hidden child no longer covers anything.
    ShowWindow(above, SW_HIDE);
    Fill(below, RECT{0, 0, 100, 100}, kRed);
    EXPECT_EQ(ClientPixel(p, 60, 60), kRed);
    DestroyWindow(p);
}

TEST_F(PaintTest, WindowDcFromAnotherThreadWhileTheUiThreadPaints) {
    HWND panel = MakePanel();
    COLORREF green = RGB(0, 160, 0);
    RECT strip{370, 0, 430, 313};
    rec.handler = [&](HWND hwnd, UINT m, WPARAM wp, LPARAM lp, LRESULT* result) {
        if (XorEraseHandler(hwnd, m, wp, lp, result)) return true;
        if (m != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH b = CreateSolidBrush(green);
        FillRect(dc, &strip, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return true;
    };
    ShowWindow(panel, SW_SHOW);
    PumpUntilIdle();

    // An 8-bit grey picture, bottom-up, as the capture thread draws it.
    GreyInfo info = MakeGreyInfo();
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread capture([&] {
        std::vector<BYTE> bits(360 * 288);
        for (int n = 0; n < 200 && !stop; ++n) {
            std::fill(bits.begin(), bits.end(), static_cast<BYTE>(n % 2 ? 100 : 101));
            HDC dc = GetDC(panel);
            SetDIBitsToDevice(dc, 5, 5, 360, 288, 0, 0, 0, 288, bits.data(),
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
            ReleaseDC(panel, dc);
            ++frames;
        }
    });
    for (int n = 0; n < 200; ++n) {
        RECT all{0, 0, 430, 313};
        InvalidateRect(panel, &all, TRUE);
        UpdateWindow(panel);
    }
    capture.join();
    EXPECT_EQ(frames.load(), 200);
    EXPECT_EQ(ClientPixel(panel, 100, 100), RGB(100, 100, 100));  // frame 199 was odd
    EXPECT_EQ(ClientPixel(panel, 364, 292), RGB(100, 100, 100));
    EXPECT_EQ(ClientPixel(panel, 400, 100), green);
    EXPECT_EQ(ClientPixel(panel, 2, 2), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(panel);
}

}  // namespace
