#include "platform/controls/control_classes.h"

#include <vector>

namespace pelmo::controls {

void NotifyParent(HWND hwnd, UINT code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH ParentBrush(HWND hwnd, HDC hdc, UINT ctlcolor) {
    HWND parent = GetParent(hwnd);
    LRESULT r = parent ? SendMessageA(parent, ctlcolor, reinterpret_cast<WPARAM>(hdc),
                                      reinterpret_cast<LPARAM>(hwnd))
                       : 0;
    if (!r)
        r = DefWindowProcA(hwnd, ctlcolor, reinterpret_cast<WPARAM>(hdc),
                           reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(r);
}

HGDIOBJ SelectControlFont(HWND hwnd, HDC hdc) {
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    return SelectObject(hdc, font ? font : GetStockObject(SYSTEM_FONT));
}

std::string WindowText(HWND hwnd) {
    int n = static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    if (n <= 0) return {};
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    int got = static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data())));
    return std::string(buf.data(), static_cast<size_t>(std::max(0, std::min(got, n))));
}

void DrawControlText(HDC hdc, const std::string& text, RECT rect, UINT format, bool disabled) {
    int mode = SetBkMode(hdc, TRANSPARENT);
    if (!disabled) {
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    } else {
        COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT shifted = rect;
        OffsetRect(&shifted, 1, 1);
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &shifted, format);
        SetTextColor(hdc, GetSysColor(COLOR_BTNSHADOW));
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &rect, format);
        SetTextColor(hdc, old);
    }
    SetBkMode(hdc, mode);
}

BOOL IconSize(HICON icon, SIZE* size) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return FALSE;
    BITMAP bm{};
    BOOL ok = GetObjectA(info.hbmColor, sizeof bm, &bm) != 0;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (ok) *size = SIZE{bm.bmWidth, bm.bmHeight};
    return ok;
}

WORD ResourceOrdinal(LPCSTR name) {
    if (!name) return 0;
    if (IS_INTRESOURCE(name)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    const auto* b = reinterpret_cast<const unsigned char*>(name);
    if (b[0] == 0xFF) return static_cast<WORD>(b[1] | b[2] << 8);
    if (b[0] == '#') {
        unsigned v = 0;
        for (const unsigned char* p = b + 1; *p; ++p) {
            if (*p < '0' || *p > '9' || (v = v * 10 + (*p - '0')) > 0xFFFF) return 0;
        }
        return static_cast<WORD>(v);
    }
    return 0;
}

}  // namespace pelmo::controls
