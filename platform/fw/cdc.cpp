#include "platform/fw/cdc.h"

#include "platform/fw/temp_map.h"

namespace {

pelmo::fw::TempMap<CDC>& TempDCs() {
    thread_local pelmo::fw::TempMap<CDC> map;
    return map;
}

HGDIOBJ Handle(const CGdiObject* o) { return o ? o->m_hObject : nullptr; }

}  // namespace

CDC::~CDC() {
    if (m_hDC) ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC hdc) {
    if (!hdc) return FALSE;
    m_hDC = m_hAttribDC = hdc;
    m_bPrinting = PelmoIsPrinting(hdc);
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_bPrinting = FALSE;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hdc) { return TempDCs().Get(hdc); }
void CDC::DeleteTempMap() { TempDCs().Clear(); }

CPen* CDC::SelectObject(CPen* pen) {
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, Handle(pen))));
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, Handle(brush))));
}
CFont* CDC::SelectObject(CFont* font) {
    HGDIOBJ old = ::SelectObject(m_hDC, Handle(font));
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        ::SelectObject(m_hAttribDC, Handle(font));  // measuring follows
    return CFont::FromHandle(static_cast<HFONT>(old));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, Handle(bitmap))));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, Handle(object)));
}
CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ stock = ::GetStockObject(index);
    if (!stock) return nullptr;
    HGDIOBJ old = ::SelectObject(m_hDC, stock);
    if (GetObjectType(stock) == OBJ_FONT && m_hAttribDC && m_hAttribDC != m_hDC)
        ::SelectObject(m_hAttribDC, stock);
    return CGdiObject::FromHandle(old);
}

POINT CDC::SetViewportOrg(int x, int y) {
    POINT old{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    if (m_hAttribDC && m_hAttribDC != m_hDC) ::SetViewportOrgEx(m_hAttribDC, x, y, nullptr);
    return old;
}

POINT CDC::SetWindowOrg(int x, int y) {
    POINT old{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    if (m_hAttribDC && m_hAttribDC != m_hDC) ::SetWindowOrgEx(m_hAttribDC, x, y, nullptr);
    return old;
}

// Attributes go to the attribute DC and to the output DC when it is another one; the
// previous value is the attribute DC's.
template <class F>
auto SetBoth(HDC out, HDC attrib, F set) {
    decltype(set(out)) old{};
    if (attrib) old = set(attrib);
    if (out && out != attrib) {
        auto o = set(out);
        if (!attrib) old = o;
    }
    return old;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    return SetBoth(m_hDC, m_hAttribDC, [&](HDC h) { return ::SetTextColor(h, c); });
}
COLORREF CDC::SetBkColor(COLORREF c) {
    return SetBoth(m_hDC, m_hAttribDC, [&](HDC h) { return ::SetBkColor(h, c); });
}
int CDC::SetBkMode(int mode) {
    return SetBoth(m_hDC, m_hAttribDC, [&](HDC h) { return ::SetBkMode(h, mode); });
}
UINT CDC::SetTextAlign(UINT a) {
    return SetBoth(m_hDC, m_hAttribDC, [&](HDC h) { return ::SetTextAlign(h, a); });
}
int CDC::SetROP2(int mode) {
    return SetBoth(m_hDC, m_hAttribDC, [&](HDC h) { return ::SetROP2(h, mode); });
}

SIZE CDC::GetTextExtent(LPCSTR text, int length) const {
    SIZE s{0, 0};
    ::GetTextExtentPoint32A(m_hAttribDC, text, length, &s);
    return s;
}

BOOL CDC::DrawState(POINT pt, SIZE size, LPCSTR text, UINT flags, BOOL prefixText, int textLength,
                    HBRUSH brush) {
    UINT kind = prefixText ? DST_PREFIXTEXT : DST_TEXT;
    return ::DrawStateA(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(text),
                        static_cast<WPARAM>(textLength), pt.x, pt.y, size.cx, size.cy,
                        (flags & ~0x000Fu) | kind);
}

BOOL CDC::DrawState(POINT pt, SIZE size, HICON icon, UINT flags, HBRUSH brush) {
    return ::DrawStateA(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(icon), 0, pt.x, pt.y,
                        size.cx, size.cy, (flags & ~0x000Fu) | DST_ICON);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
    if (!rect) return;
    COLORREF old = ::SetBkColor(m_hDC, colour);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, colour);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
    if (!rect) return;
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft,
               bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
    return ::FillRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr,
                     brush ? static_cast<HBRUSH>(*brush) : nullptr);
}

POINT CDC::MoveTo(int x, int y) {
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}

CPaintDC::CPaintDC(HWND hwnd) : m_hWnd(hwnd) {
    if (hwnd) Attach(::BeginPaint(hwnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    if (m_hWnd && m_hDC) ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(HWND hwnd) : m_hWnd(hwnd) { Attach(::GetDC(hwnd)); }

CClientDC::~CClientDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(HWND hwnd) : m_hWnd(hwnd) { Attach(::GetWindowDC(hwnd)); }

CWindowDC::~CWindowDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}
