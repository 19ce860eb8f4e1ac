// The framework's device-context and bitmap classes, reduced to what the memory DC
// needs. They stand in until the framework brings its own CDC, CGdiObject and CBitmap;
// then this file goes and mem_dc.h includes the framework's header instead.
#pragma once

#include <map>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"

class CDC;

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() { DeleteObject(); }

    BOOL DeleteObject() {
        if (!m_hObject) return FALSE;
        BOOL ok = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return ok;
    }
    HGDIOBJ Detach() {
        HGDIOBJ h = m_hObject;
        m_hObject = nullptr;
        return h;
    }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    HGDIOBJ m_hObject = nullptr;
};

class CBitmap : public CGdiObject {
public:
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    operator HBITMAP() const { return m_hObject; }

    // A temporary wrapper for a handle the caller does not own (as SelectObject returns).
    static CBitmap* FromHandle(HBITMAP handle) {
        if (!handle) return nullptr;
        thread_local std::map<HBITMAP, std::unique_ptr<CBitmap, void (*)(CBitmap*)>> temporaries;
        auto it = temporaries.find(handle);
        if (it == temporaries.end()) {
            auto* b = new CBitmap;
            b->m_hObject = handle;
            // Temporaries never delete the handle they wrap.
            it = temporaries.emplace(handle, std::unique_ptr<CBitmap, void (*)(CBitmap*)>(b, [](CBitmap* p) {
                         p->Detach();
                         delete p;
                     })).first;
        }
        return it->second.get();
    }
};

class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC() {
        if (m_hDC) ::DeleteDC(m_hDC);
    }

    BOOL Attach(HDC hdc) {
        if (!hdc) return FALSE;
        m_hDC = m_hAttribDC = hdc;
        m_bPrinting = PelmoIsPrinting(hdc);
        return TRUE;
    }
    HDC Detach() {
        HDC h = m_hDC;
        m_hDC = m_hAttribDC = nullptr;
        m_bPrinting = FALSE;
        return h;
    }
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
    BOOL DeleteDC() {
        if (!m_hDC) return FALSE;
        return ::DeleteDC(Detach());
    }

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL IsPrinting() const { return m_bPrinting; }

    CBitmap* SelectObject(CBitmap* bitmap) {
        HGDIOBJ old = ::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr);
        return CBitmap::FromHandle(static_cast<HBITMAP>(old));
    }
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    void FillSolidRect(const RECT* rect, COLORREF colour) {
        COLORREF old = ::SetBkColor(m_hDC, colour);
        ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
        ::SetBkColor(m_hDC, old);
    }

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    BOOL m_bPrinting = FALSE;
};

inline BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    DeleteObject();
    m_hObject = ::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height);
    return m_hObject != nullptr;
}
