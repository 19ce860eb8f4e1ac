// The library's own view of its classes: one window procedure per control, listed
// in register.cpp, and the helpers the basic controls share. Not for users of the
// controls; they go through messages.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/user/control_messages.h"
#include "platform/user/window_api.h"

namespace pelmo::controls {

struct ControlClass {
    const char* name;
    WNDPROC proc;
    UINT style;
};

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK HeaderProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK DateTimeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ComboListProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Every class keeps its state behind the window's first extra pointer.
template <typename T>
T* StateOf(HWND hwnd) {
    return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, 0));
}
template <typename T>
void SetState(HWND hwnd, T* state) {
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
}

// WM_COMMAND with `code` to the control's parent.
void NotifyParent(HWND hwnd, UINT code);

// The brush (and, in the DC, the colours) the parent chooses for the control through
// WM_CTLCOLORxxx; the default procedure's answer when the parent gives none.
HBRUSH ParentBrush(HWND hwnd, HDC hdc, UINT ctlcolor);

// The control's font (WM_SETFONT), else the system font, selected into `hdc`; returns
// what was selected before.
HGDIOBJ SelectControlFont(HWND hwnd, HDC hdc);

// The window's text as it stands (WM_GETTEXT, so a subclass sees the request).
std::string WindowText(HWND hwnd);

// DrawText in the DC's text colour, or embossed grey (a white copy one pixel down and
// right under the shadow-grey text) for a disabled control.
void DrawControlText(HDC hdc, const std::string& text, RECT rect, UINT format, bool disabled);

// An icon's size through its bitmaps (GetIconInfo); FALSE for a handle that is no icon.
BOOL IconSize(HICON icon, SIZE* size);

// A numeric resource name as it reaches a control's window text: MAKEINTRESOURCE, the
// template's ordinal form (0xFF and a little-endian word) or "#123". 0 when it is none.
WORD ResourceOrdinal(LPCSTR name);

}  // namespace pelmo::controls
