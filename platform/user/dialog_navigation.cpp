// Keyboard navigation in dialogs: Tab and Shift+Tab over the tab stops, the arrows within
// a group, Enter for the default button, Esc for Cancel.
#include <vector>

#include "platform/user/dialog_internal.h"
#include "platform/user/user.h"

using namespace pelmo::user::dialog;

namespace {

std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> out;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        out.push_back(child);
    return out;
}

// The control's own state: a hidden dialog's controls still count (WM_INITDIALOG).
bool Reachable(HWND control) {
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

DWORD StyleOf(HWND control) { return static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)); }

// The direct child of the dialog that holds control (a control inside a child window).
HWND TopChild(HWND dialog, HWND control) {
    while (control != nullptr && GetParent(control) != dialog) control = GetParent(control);
    return control;
}

bool IsShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

void PressButton(HWND dialog, int id, HWND control) {
    if (control != nullptr && !IsWindowEnabled(control)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

}  // namespace

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> children = Children(dialog);
    if (children.empty()) return nullptr;
    const int n = static_cast<int>(children.size());
    int start = -1;
    if (HWND top = TopChild(dialog, control); top != nullptr) {
        for (int i = 0; i < n; ++i)
            if (children[i] == top) start = i;
    }
    const int step = previous ? n - 1 : 1;
    int i = start >= 0 ? start : (previous ? 0 : n - 1);
    for (int k = 0; k < n; ++k) {
        i = (i + step) % n;
        if ((StyleOf(children[i]) & WS_TABSTOP) && Reachable(children[i])) return children[i];
    }
    return control;
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> children = Children(dialog);
    const int n = static_cast<int>(children.size());
    HWND top = TopChild(dialog, control);
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (children[i] == top) at = i;
    if (at < 0) return n > 0 ? children[0] : nullptr;
    // The group: from the last WS_GROUP at or before the control to the next WS_GROUP.
    int first = at;
    while (first > 0 && !(StyleOf(children[first]) & WS_GROUP)) --first;
    int last = at + 1;
    while (last < n && !(StyleOf(children[last]) & WS_GROUP)) ++last;
    const int size = last - first;
    int i = at - first;
    for (int k = 1; k < size; ++k) {
        i = previous ? (i + size - 1) % size : (i + 1) % size;
        if (Reachable(children[first + i])) return children[first + i];
    }
    return control;
}

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (dialog == nullptr || msg == nullptr) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_CHAR;
    const LRESULT code =
        key ? SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg))
            : 0;
    if (key && (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) == 0) {
        if (msg->message == WM_KEYDOWN) {
            HWND focus = GetFocus();
            switch (msg->wParam) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB) break;
                    if (HWND next = GetNextDlgTabItem(dialog, focus, IsShiftDown()))
                        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    const BOOL back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(dialog, focus, back);
                    if (next != nullptr && next != focus) {
                        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                        if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                            SendMessageA(next, BM_CLICK, 0, 0);
                    }
                    return TRUE;
                }
                case VK_RETURN: {
                    // The focused push button, else the default one, else IDOK.
                    if (focus != nullptr && IsChild(dialog, focus) &&
                        (SendMessageA(focus, WM_GETDLGCODE, 0, 0) &
                         (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                        PressButton(dialog, GetDlgCtrlID(focus), focus);
                        return TRUE;
                    }
                    const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                    const int id = HIWORD(static_cast<DWORD>(def)) == DC_HASDEFID
                                       ? LOWORD(static_cast<DWORD>(def))
                                       : IDOK;
                    PressButton(dialog, id, GetDlgItem(dialog, id));
                    return TRUE;
                }
                case VK_ESCAPE:
                    PressButton(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
                    return TRUE;
                default: break;
            }
        } else {
            // The characters of the keys handled above go nowhere.
            const WPARAM ch = msg->wParam;
            if ((ch == '\t' && !(code & DLGC_WANTTAB)) || ch == '\r' || ch == 0x1B) return TRUE;
        }
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}
