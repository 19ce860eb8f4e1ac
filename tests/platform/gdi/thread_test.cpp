#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"

using pelmo::gdi::Region;
using pelmo::gdi::Surface;

// Two threads draw into disjoint halves of one window surface (as the capture thread
// draws the picture while the UI thread paints the controls) while a presenter takes
// the changed rectangle and copies pixels out; ThreadSanitizer checks the locking.
TEST(GdiThreads, DisjointDrawingAndPresentingShareOneSurface) {
    auto surface = std::make_shared<Surface>(400, 200, 0x808080);
    std::atomic<int> wakeups{0};
    surface->SetDirtyListener([&] { wakeups.fetch_add(1, std::memory_order_relaxed); });
    std::atomic<bool> stop{false};
    constexpr int kFrames = 60;

    // The left half: an 8-bit picture with SetDIBitsToDevice and text over it.
    std::thread picture([&] {
        HDC dc = PelmoCreateSurfaceDC(surface, POINT{0, 0}, Region(RECT{0, 0, 200, 200}));
        std::vector<BYTE> frame(sizeof(BITMAPINFOHEADER) + 1024 + 180 * 180);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(frame.data());
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = 180;
        h->biHeight = 180;
        h->biPlanes = 1;
        h->biBitCount = 8;
        auto* pal = reinterpret_cast<RGBQUAD*>(frame.data() + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        BYTE* px = frame.data() + sizeof(BITMAPINFOHEADER) + 1024;
        HFONT font = CreateFont(-11, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Terminal");
        for (int f = 0; f < kFrames; ++f) {
            std::memset(px, f, 180 * 180);
            SetDIBitsToDevice(dc, 10, 10, 180, 180, 0, 0, 0, 180, px,
                              reinterpret_cast<BITMAPINFO*>(frame.data()), DIB_RGB_COLORS);
            HGDIOBJ old = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            RECT r{15, 15, 185, 60};
            DrawText(dc, "25 Fps / 175 Mhz", -1, &r, 0);
            SelectObject(dc, old);
        }
        std::memset(px, 77, 180 * 180);
        SetDIBitsToDevice(dc, 10, 10, 180, 180, 0, 0, 0, 180, px,
                          reinterpret_cast<BITMAPINFO*>(frame.data()), DIB_RGB_COLORS);
        DeleteObject(font);
        DeleteDC(dc);
    });

    // The right half, through a DC whose origin is the half's corner, but whose
    // visible area is wider than the half: its clip keeps it out of the left half.
    std::thread controls([&] {
        HDC dc = PelmoCreateSurfaceDC(surface, POINT{200, 0}, Region(RECT{0, 0, 200, 200}));
        HRGN clip = CreateRectRgn(0, 0, 200, 200);
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
        HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
        for (int f = 0; f < kFrames; ++f) {
            RECT all{-200, 0, 200, 200};  // reaches into the other half: must be clipped
            FillRect(dc, &all, face);
            RECT edge{10, 10, 190, 40};
            DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
            SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            TextOut(dc, 20, 60, "Channels", 8);
            Ellipse(dc, 50, 100, 150, 190);
        }
        DeleteObject(face);
        DeleteDC(dc);
    });

    std::thread presenter([&] {
        std::vector<uint32_t> screen(400 * 200);
        while (!stop.load()) {
            RECT dirty;
            std::lock_guard lock(surface->mutex());
            if (surface->TakeDirtyLocked(&dirty))
                for (LONG y = dirty.top; y < dirty.bottom; ++y)
                    std::memcpy(&screen[y * 400 + dirty.left], surface->row(y) + dirty.left,
                                (dirty.right - dirty.left) * 4);
        }
    });

    picture.join();
    controls.join();
    stop = true;
    presenter.join();

    EXPECT_EQ(surface->At(100, 150), 0x4D4D4Du);  // 77 grey, picture's last frame
    EXPECT_EQ(surface->At(5, 5), 0x808080u);      // untouched margin of the left half
    EXPECT_EQ(surface->At(199, 100), 0x808080u);  // the right half's fill stayed out
    EXPECT_EQ(surface->At(205, 195), 0xC0C0C0u);
    EXPECT_EQ(surface->At(210, 20), 0xDFDFDFu);  // the raised edge's outer light side
    EXPECT_GT(wakeups.load(), 0);
}

// Objects are shared between threads: creating, selecting, using and deleting them from
// several threads at once (as the UI and capture threads both do) must not race.
TEST(GdiThreads, ObjectsAreCreatedUsedAndDeletedFromSeveralThreads) {
    HRGN shared = CreateEllipticRgn(0, 0, 40, 40);
    HFONT sharedFont = CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Terminal");
    auto work = [&](int seed) {
        for (int i = 0; i < 40; ++i) {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bm = CreateCompatibleBitmap(dc, 64, 32);
            HGDIOBJ oldBm = SelectObject(dc, bm);
            HPEN pen = CreatePen(PS_SOLID, 1 + i % 3, RGB(seed, i, 0));
            HBRUSH brush = CreateSolidBrush(RGB(i, seed, 0));
            HFONT font =
                CreateFont(-(9 + i % 4), 0, 0, 0, (i & 1) ? FW_BOLD : 0, 0, 0, 0, ANSI_CHARSET, 0,
                           0, 0, 0, (i & 2) ? "MS Sans Serif" : "WebDings");
            HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
            HGDIOBJ oldFont = SelectObject(dc, (i & 4) ? sharedFont : font);
            SelectClipRgn(dc, shared);
            Ellipse(dc, 0, 0, 30, 30);
            TextOut(dc, 1, 1, "Ab=;", 4);
            EXPECT_TRUE(PtInRegion(shared, 20, 20));
            SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            DeleteObject(font);  // deleting what another thread may have cached is fine
            SelectObject(dc, oldFont);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldBm);
            DeleteObject(pen);
            DeleteObject(brush);
            DeleteObject(bm);
            DeleteDC(dc);
        }
    };
    std::thread a(work, 1), b(work, 2), c(work, 3);
    a.join();
    b.join();
    c.join();
    DeleteObject(shared);
    DeleteObject(sharedFont);
}
