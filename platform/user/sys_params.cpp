// System metrics, colours and parameters.
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/gdi/surface_dc.h"
#include "platform/user/sys_params.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

void ResetSysColors() { PelmoResetSysColors(); }

}  // namespace pelmo::user

using namespace pelmo::user;

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXMAXIMIZED: return PelmoScreenSize().cx;
        case SM_CYSCREEN:
        case SM_CYMAXIMIZED: return PelmoScreenSize().cy;
        case SM_CYFULLSCREEN: return PelmoScreenSize().cy - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB: return 16;
        case SM_CYCAPTION: return 19;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXFRAME:
        case SM_CYFRAME: return 4;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CYMENU: return 19;
        case SM_MOUSEPRESENT: return 1;
        case SM_SWAPBUTTON: return 0;
        case SM_CXMIN: return 112;
        case SM_CYMIN: return 27;
        case SM_CXSIZE:
        case SM_CYSIZE: return 18;
        case SM_CXMINTRACK: return 112;
        case SM_CYMINTRACK: return 27;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return 4;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING: return 75;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CYSMCAPTION: return 15;
        case SM_CXSMSIZE: return 12;
        case SM_CYSMSIZE: return 14;
        case SM_CXMINIMIZED: return 160;
        case SM_CYMINIMIZED: return 24;
        case SM_CXDRAG:
        case SM_CYDRAG: return 4;
        case SM_CMONITORS: return 1;
    }
    return 0;
}

DWORD WINAPI GetSysColor(int index) { return PelmoSysColor(index); }

HBRUSH WINAPI GetSysColorBrush(int index) {
    if (index < 0 || index >= kSysColours) return nullptr;
    return PelmoSysColorBrush(index);
}

BOOL WINAPI SetSysColors(int count, const int* indices, const COLORREF* colours) {
    if (count < 0 || (count > 0 && (!indices || !colours))) return FALSE;
    PelmoSetSysColors(count, indices, colours);
    // Every top-level window hears of it and repaints.
    std::vector<HWND> tops;
    {
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        for (Window* t : d.topLevels) tops.push_back(t->hwnd);
    }
    for (HWND t : tops) {
        SendMessageA(t, WM_SYSCOLORCHANGE, 0, 0);
        RedrawWindow(t, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, PVOID param, UINT) {
    auto& d = TheDesktop();
    switch (action) {
        case SPI_GETWORKAREA: {
            if (!param) return FALSE;
            std::lock_guard lock(d.mu);
            *static_cast<RECT*>(param) = d.workArea;
            return TRUE;
        }
        case SPI_SETWORKAREA: {
            std::lock_guard lock(d.mu);
            d.workArea = param ? *static_cast<const RECT*>(param)
                               : RECT{0, 0, PelmoScreenSize().cx, PelmoScreenSize().cy};
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
