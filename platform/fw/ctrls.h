// The framework's wrappers of the basic controls: CButton (with the owner-drawn entry
// DrawItem that WM_DRAWITEM reaches through reflection), CStatic and CEdit.
#pragma once

#include "platform/fw/cwnd.h"

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("Button", text, style, rect, parent, id);
    }
    int GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }
    void SetCheck(int check) { ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
    UINT GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetState(BOOL highlight) { ::SendMessageA(m_hWnd, BM_SETSTATE, highlight, 0); }
    UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle()) & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) {
        ::SendMessageA(m_hWnd, BM_SETSTYLE, style, redraw);
    }
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, BM_SETIMAGE, 1 /* IMAGE_ICON */,
                                                      reinterpret_cast<LPARAM>(icon)));
    }
    HBITMAP GetBitmap() const {
        return reinterpret_cast<HBITMAP>(
            ::SendMessageA(m_hWnd, BM_GETIMAGE, 0 /* IMAGE_BITMAP */, 0));
    }
    HICON GetIcon() const {
        return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, BM_GETIMAGE, 1 /* IMAGE_ICON */, 0));
    }

    // An owner-drawn button draws itself here (BS_OWNERDRAW).
    virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CWnd::Create("Static", text, style, rect, parent, id);
    }
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(
            ::SendMessageA(m_hWnd, 0x0170 /* STM_SETICON */, reinterpret_cast<WPARAM>(icon), 0));
    }
    HICON GetIcon() const {
        return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, 0x0171 /* STM_GETICON */, 0, 0));
    }
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("Edit", nullptr, style, rect, parent, id);
    }
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        ::SendMessageA(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end);
        (void)noScroll;
    }
    DWORD GetSel() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, EM_GETSEL, 0, 0)); }
    void LimitText(int count = 0) {
        ::SendMessageA(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
    }
    UINT GetLimitText() const {
        return static_cast<UINT>(::SendMessageA(m_hWnd, EM_GETLIMITTEXT, 0, 0));
    }
};
