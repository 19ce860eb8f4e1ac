// The framework's device contexts: CDC over an HDC (output m_hDC, attributes and
// measuring m_hAttribDC), and the window ones that get and give back their HDC:
// CPaintDC (BeginPaint / EndPaint), CClientDC (GetDC), CWindowDC (GetWindowDC).
#pragma once

#include "platform/fw/cstring.h"
#include "platform/fw/gdiobj.h"
#include "platform/gdi/surface_dc.h"
#include "platform/user/window_api.h"

class CDC : public CObject {
public:
    CDC() = default;
    // Deletes the DC it holds; detach a DC that belongs to someone else first.
    ~CDC() override;

    BOOL Attach(HDC hdc);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    // TRUE for a printer's DC (then drawing goes to the page, never off-screen first).
    BOOL IsPrinting() const { return m_bPrinting; }

    // A temporary CDC of a DC the caller does not own, valid until DeleteTempMap.
    static CDC* FromHandle(HDC hdc);
    static void DeleteTempMap();

    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }

    // Selection: each returns the previously selected object as a temporary wrapper.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int index);
    int SelectClipRgn(CRgn* region) {
        return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr);
    }
    int GetClipBox(LPRECT box) const { return ::GetClipBox(m_hDC, box); }
    int IntersectClipRect(int l, int t, int r, int b) {
        return ::IntersectClipRect(m_hDC, l, t, r, b);
    }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    POINT SetViewportOrg(int x, int y);
    POINT SetWindowOrg(int x, int y);

    // Attributes are set on both DCs, read from the attribute DC.
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
    int SetBkMode(int mode);
    int GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
    UINT SetTextAlign(UINT align);
    int SetROP2(int mode);

    // Text.
    BOOL TextOut(int x, int y, LPCSTR text, int length) {
        return ::TextOutA(m_hDC, x, y, text, length);
    }
    BOOL TextOut(int x, int y, const CString& text) {
        return TextOut(x, y, text, text.GetLength());
    }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                    const int* dx = nullptr) {
        return ::ExtTextOutA(m_hDC, x, y, options, rect, text, count, dx);
    }
    int DrawText(LPCSTR text, int length, LPRECT rect, UINT format) {
        return ::DrawTextA(m_hDC, text, length, rect, format);
    }
    int DrawText(const CString& text, LPRECT rect, UINT format) {
        return DrawText(text, text.GetLength(), rect, format);
    }
    SIZE GetTextExtent(LPCSTR text, int length) const;
    SIZE GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRICA metrics) const {
        return ::GetTextMetricsA(m_hAttribDC, metrics);
    }
    // Text, DST_PREFIXTEXT or DST_TEXT as asked, in the DSS_xxx state of `flags`.
    BOOL DrawState(POINT pt, SIZE size, LPCSTR text, UINT flags, BOOL prefixText = TRUE,
                   int textLength = 0, HBRUSH brush = nullptr);
    BOOL DrawState(POINT pt, SIZE size, HICON icon, UINT flags, HBRUSH brush = nullptr);

    // Shapes and pixels.
    void FillRect(const RECT* rect, CBrush* brush) {
        ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
    }
    void FrameRect(const RECT* rect, CBrush* brush) {
        ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
    }
    void InvertRect(const RECT* rect) { ::InvertRect(m_hDC, rect); }
    void FillSolidRect(const RECT* rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    // A one-pixel frame: top and left in one colour, bottom and right in the other.
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags) {
        return ::DrawEdge(m_hDC, rect, edge, flags);
    }
    void DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    POINT MoveTo(int x, int y);
    POINT MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    COLORREF SetPixel(int x, int y, COLORREF colour) { return ::SetPixel(m_hDC, x, y, colour); }
    BOOL SetPixelV(int x, int y, COLORREF colour) { return ::SetPixelV(m_hDC, x, y, colour); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

    // Blits.
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc,
                            srcWidth, srcHeight, rop);
    }
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop) {
        return ::PatBlt(m_hDC, x, y, width, height, rop);
    }

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    BOOL m_bPrinting = FALSE;
};

// The paint DC of a window's WM_PAINT. Takes a window handle or a framework window
// (anything with m_hWnd).
class CPaintDC : public CDC {
public:
    explicit CPaintDC(HWND hwnd);
    template <class Wnd>
    explicit CPaintDC(Wnd* wnd) : CPaintDC(wnd ? wnd->m_hWnd : HWND{}) {}
    ~CPaintDC() override;

    PAINTSTRUCT m_ps{};
    HWND m_hWnd = nullptr;
};

// The window's client-area DC (GetDC / ReleaseDC).
class CClientDC : public CDC {
public:
    explicit CClientDC(HWND hwnd);
    template <class Wnd>
    explicit CClientDC(Wnd* wnd) : CClientDC(wnd ? wnd->m_hWnd : HWND{}) {}
    ~CClientDC() override;

    HWND m_hWnd = nullptr;
};

// The DC of the whole window, frame included (GetWindowDC / ReleaseDC).
class CWindowDC : public CDC {
public:
    explicit CWindowDC(HWND hwnd);
    template <class Wnd>
    explicit CWindowDC(Wnd* wnd) : CWindowDC(wnd ? wnd->m_hWnd : HWND{}) {}
    ~CWindowDC() override;

    HWND m_hWnd = nullptr;
};
