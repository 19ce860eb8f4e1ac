// The framework's device contexts and graphics objects: ownership of handles,
// temporary wrappers, the attribute DC, and the window DCs.
#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/fw/cdc.h"
#include "platform/fw/cwinthread.h"

namespace {

int g_paints = 0;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        ++g_paints;
        CPaintDC dc(h);
        RECT r{0, 0, 10, 10};
        dc.FillSolidRect(&r, RGB(0, 0, 255));
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// Anything with m_hWnd passes for a framework window.
struct FakeWnd {
    HWND m_hWnd;
};

class CdcTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "CdcTest";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "CdcTest", "", WS_POPUP | WS_VISIBLE, 20, 30, 80, 60, nullptr,
                                 nullptr, nullptr, nullptr);
        Pump();
    }
    void TearDown() override {
        DestroyWindow(window);
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
    }
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    COLORREF Screen(int x, int y) {
        return pelmo::gdi::FromPixel(screen.desktop().PixelAt(20 + x, 30 + y));
    }
    pelmo::display::ScopedHeadlessDisplay screen;
    HWND window = nullptr;
};

TEST_F(CdcTest, WindowDcsGetAndGiveBackTheirHandles) {
    EXPECT_GE(g_paints, 1);
    EXPECT_EQ(Screen(5, 5), RGB(0, 0, 255));  // CPaintDC drew and validated
    int paints = g_paints;
    Pump();
    EXPECT_EQ(g_paints, paints);

    HDC held;
    {
        FakeWnd wnd{window};
        CClientDC dc(&wnd);
        held = dc.GetSafeHdc();
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(dc.IsPrinting());
        dc.Draw3dRect(20, 20, 10, 8, RGB(255, 0, 0), RGB(0, 255, 0));
    }
    EXPECT_EQ(GetObjectType(held), 0u);  // released
    EXPECT_EQ(Screen(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(Screen(28, 20), RGB(255, 0, 0));
    EXPECT_EQ(Screen(29, 20), RGB(0, 255, 0));  // the bottom-right owns the corners
    EXPECT_EQ(Screen(20, 27), RGB(0, 255, 0));
    EXPECT_EQ(Screen(24, 24), RGB(255, 255, 255));
    EXPECT_EQ(Screen(30, 20), RGB(255, 255, 255));
}

TEST_F(CdcTest, OwnedObjectsDieWithTheirWrapperTemporariesDoNot) {
    HGDIOBJ pen, brush;
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&mem, 20, 20));
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    ASSERT_NE(oldBitmap, nullptr);
    HGDIOBJ firstBitmap = oldBitmap->m_hObject;  // the wrapper goes with the temporaries
    {
        CPen p(PS_SOLID, 1, RGB(255, 0, 0));
        CBrush b(RGB(0, 0, 255));
        pen = p.m_hObject;
        brush = b.m_hObject;
        CPen* oldPen = mem.SelectObject(&p);
        CBrush* oldBrush = mem.SelectObject(&b);
        mem.Rectangle(2, 2, 10, 10);
        EXPECT_EQ(mem.GetPixel(2, 2), RGB(255, 0, 0));
        EXPECT_EQ(mem.GetPixel(5, 5), RGB(0, 0, 255));
        // Selecting back hands out the same temporaries for the same handles.
        EXPECT_EQ(mem.SelectObject(oldPen), CPen::FromHandle(static_cast<HPEN>(pen)));
        EXPECT_EQ(mem.SelectObject(oldBrush), CBrush::FromHandle(static_cast<HBRUSH>(brush)));
        EXPECT_EQ(CPen::FromHandle(nullptr), nullptr);
    }
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(GetObjectType(brush), 0u);
    // A temporary of a stock object leaves it alone when the map goes.
    CGdiObject* stock = mem.SelectStockObject(NULL_BRUSH);
    ASSERT_NE(stock, nullptr);
    CGdiObject::DeleteTempMap();
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    // CDC::FromHandle wraps without owning.
    HDC raw = mem.GetSafeHdc();
    CDC* temp = CDC::FromHandle(raw);
    EXPECT_EQ(temp, CDC::FromHandle(raw));
    EXPECT_EQ(temp->GetSafeHdc(), raw);
    CDC::DeleteTempMap();
    EXPECT_NE(GetObjectType(raw), 0u);
    mem.SelectObject(CBitmap::FromHandle(static_cast<HBITMAP>(firstBitmap)));
    HGDIOBJ bits = bitmap.m_hObject;
    bitmap.DeleteObject();
    EXPECT_EQ(GetObjectType(bits), 0u);
    EXPECT_TRUE(mem.DeleteDC());
    EXPECT_EQ(GetObjectType(raw), 0u);
}

TEST_F(CdcTest, AttributesReachBothDcsAndMeasuringUsesTheAttributeDc) {
    HDC out = CreateCompatibleDC(nullptr), attrib = CreateCompatibleDC(nullptr);
    CDC dc;
    dc.m_hDC = out;
    dc.m_hAttribDC = attrib;
    SetTextColor(attrib, RGB(1, 2, 3));
    EXPECT_EQ(dc.SetTextColor(RGB(9, 9, 9)), RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(out), RGB(9, 9, 9));
    EXPECT_EQ(GetTextColor(attrib), RGB(9, 9, 9));
    dc.SetBkMode(TRANSPARENT);
    EXPECT_EQ(GetBkMode(out), TRANSPARENT);
    EXPECT_EQ(GetBkMode(attrib), TRANSPARENT);
    CFont font;
    ASSERT_TRUE(font.CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Terminal"));
    CFont* old = dc.SelectObject(&font);
    SIZE s = dc.GetTextExtent(CString("abc"));
    SIZE direct;
    GetTextExtentPoint32A(attrib, "abc", 3, &direct);
    EXPECT_EQ(s.cx, direct.cx);
    EXPECT_EQ(s.cy, 12);
    dc.SelectObject(old);
    dc.Detach();
    DeleteDC(out);
    DeleteDC(attrib);
}

TEST_F(CdcTest, RegionsCombineAndClip) {
    CRgn all, picture;
    ASSERT_TRUE(all.CreateRectRgn(0, 0, 80, 60));
    ASSERT_TRUE(picture.CreateRectRgn(10, 10, 50, 40));
    EXPECT_EQ(all.CombineRgn(&all, &picture, RGN_XOR), COMPLEXREGION);
    EXPECT_TRUE(all.PtInRegion(5, 5));
    EXPECT_FALSE(all.PtInRegion(POINT{20, 20}));
    CClientDC dc(window);
    dc.SelectClipRgn(&all);
    CBrush red(RGB(255, 0, 0));
    RECT r{0, 0, 80, 60};
    dc.FillRect(&r, &red);
    EXPECT_EQ(Screen(5, 5), RGB(255, 0, 0));
    EXPECT_NE(Screen(20, 20), RGB(255, 0, 0));
}

TEST_F(CdcTest, TemporariesGoAtTheThreadsIdleTime) {
    CClientDC dc(window);
    CDC* temp = CDC::FromHandle(dc.GetSafeHdc());
    temp->m_bPrinting = TRUE;  // a mark: a fresh wrapper reads the DC's own flag
    CBrush brush(RGB(1, 2, 3));
    CBrush* tempBrush = CBrush::FromHandle(brush);
    tempBrush->m_hObject = GetStockObject(NULL_BRUSH);  // the same kind of mark
    CWinThread thread;
    thread.OnIdle(0);
    EXPECT_FALSE(CDC::FromHandle(dc.GetSafeHdc())->m_bPrinting);
    EXPECT_EQ(CBrush::FromHandle(brush)->m_hObject, brush.m_hObject);
}

}  // namespace
