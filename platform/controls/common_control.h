// Helpers the common controls share beside control_classes.h's: notifications to the
// parent, the control's font, copying text out.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/controls/commctrl.h"
#include "platform/controls/control_classes.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace pelmo::controls {

inline LRESULT SendNotify(HWND hwnd, NMHDR* hdr, UINT code) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr->code = code;
    HWND parent = GetParent(hwnd);
    if (!parent) return 0;
    return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// WM_COMMAND with a notification code, as the classic controls send it.
inline void SendCommandNotify(HWND hwnd, int code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    int id = GetDlgCtrlID(hwnd);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// The font a control draws with: the one WM_SETFONT gave, else the GUI font.
inline HFONT ControlFont(HWND hwnd) {
    HFONT f = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

inline HBRUSH SysBrush(int index) { return GetSysColorBrush(index); }

inline DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

// Copies text into a caller's buffer of `size` bytes, always terminated; returns the
// bytes copied without the terminator.
inline int CopyOut(std::string_view text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace pelmo::controls
