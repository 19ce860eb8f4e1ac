#include "app/mem_dc.h"

#include "platform/user/window_api.h"

PelmoMemDC::PelmoMemDC(CDC* dc, HWND window)
    : oldBitmap(nullptr), targetDC(dc), rect{0, 0, 0, 0}, isMemDC(FALSE) {
    if (window) GetClientRect(window, &rect);
    if (!dc) return;
    isMemDC = !dc->IsPrinting();
    if (isMemDC) {
        CreateCompatibleDC(dc);
        if (bitmap.CreateCompatibleBitmap(dc, rect.right - rect.left, rect.bottom - rect.top))
            oldBitmap = SelectObject(&bitmap);
    } else {
        // Printing: share the target's handles; drawing goes straight to it.
        m_bPrinting = dc->m_bPrinting;
        m_hDC = dc->m_hDC;
        m_hAttribDC = dc->m_hAttribDC;
    }
}

PelmoMemDC::~PelmoMemDC() {
    if (isMemDC) {
        if (targetDC && bitmap.m_hObject)
            targetDC->BitBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             this, rect.left, rect.top, SRCCOPY);
        if (oldBitmap) SelectObject(oldBitmap);
        DeleteDC();
    } else {
        // The handles are the target's: forget them without releasing them.
        m_hDC = nullptr;
        m_hAttribDC = nullptr;
    }
    bitmap.DeleteObject();
}
