// A DC's coordinate origins and its drawing attributes (colours, modes, alignment).
#include "platform/gdi/gdi_internal.h"

using namespace pelmo::gdi;

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return SetPointAttr(LookupDC(hdc), &DCState::viewportOrg, ClampPoint(POINT{x, y}), old);
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT org) {
    return GetPointAttr(LookupDC(hdc), &DCState::viewportOrg, org);
}

BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return FALSE;
    POINT now = dc->state.viewportOrg;
    return SetPointAttr(dc, &DCState::viewportOrg,
                        POINT{ClampCoord(now.x + int64_t(dx)), ClampCoord(now.y + int64_t(dy))},
                        old);
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return SetPointAttr(LookupDC(hdc), &DCState::windowOrg, ClampPoint(POINT{x, y}), old);
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT org) {
    return GetPointAttr(LookupDC(hdc), &DCState::windowOrg, org);
}

namespace {

// Sets one attribute of a DC's state and answers with its previous value, or `fail`
// for a bad handle or a value `valid` refuses.
template <class T, class V>
T SetAttr(HDC hdc, T DCState::*field, T value, T fail, V valid) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !valid(value)) return fail;
    T old = dc->state.*field;
    dc->state.*field = value;
    return old;
}

auto Any = [](auto) { return true; };

template <class T>
T GetAttr(HDC hdc, T DCState::*field, T fail) {
    HDC__* dc = LookupDC(hdc);
    return dc ? dc->state.*field : fail;
}

}  // namespace

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::textColour, c & 0xFFFFFF, CLR_INVALID, Any);
}

COLORREF WINAPI GetTextColor(HDC hdc) { return GetAttr(hdc, &DCState::textColour, CLR_INVALID); }

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::bkColour, c & 0xFFFFFF, CLR_INVALID, Any);
}

COLORREF WINAPI GetBkColor(HDC hdc) { return GetAttr(hdc, &DCState::bkColour, CLR_INVALID); }

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    return SetAttr(hdc, &DCState::textAlign, align, GDI_ERROR, Any);
}

UINT WINAPI GetTextAlign(HDC hdc) { return GetAttr(hdc, &DCState::textAlign, GDI_ERROR); }

int WINAPI SetBkMode(HDC hdc, int mode) {
    return SetAttr(hdc, &DCState::bkMode, mode, 0,
                   [](int m) { return m == OPAQUE || m == TRANSPARENT; });
}

int WINAPI GetBkMode(HDC hdc) { return GetAttr(hdc, &DCState::bkMode, 0); }

int WINAPI SetROP2(HDC hdc, int mode) {
    return SetAttr(hdc, &DCState::rop2, mode, 0,
                   [](int m) { return m >= R2_BLACK && m <= R2_WHITE; });
}

int WINAPI GetROP2(HDC hdc) { return GetAttr(hdc, &DCState::rop2, 0); }

int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    return SetAttr(hdc, &DCState::polyFillMode, mode, 0,
                   [](int m) { return m == ALTERNATE || m == WINDING; });
}

COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::dcBrushColour, c & 0xFFFFFF, CLR_INVALID, Any);
}

COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::dcPenColour, c & 0xFFFFFF, CLR_INVALID, Any);
}
