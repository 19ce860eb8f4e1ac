// A dialog's controls by ID, and dialog units.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/user/dialog_internal.h"

using namespace pelmo::user::dialog;

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
    State* state = GetState(dialog);
    if (state == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    rect->left = MulDiv(rect->left, state->baseX, 4);
    rect->right = MulDiv(rect->right, state->baseX, 4);
    rect->top = MulDiv(rect->top, state->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, state->baseY, 8);
    return TRUE;
}

LONG WINAPI GetDialogBaseUnits() {
    static int x = 0, y = 0;
    static std::once_flag once;
    std::call_once(once, [] { FontBaseUnits(nullptr, &x, &y); });
    return static_cast<LONG>(MAKELONG(x, y));
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && SetWindowTextA(control, text);
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, buffer, size));
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    char text[16];
    if (is_signed)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
    if (translated != nullptr) *translated = FALSE;
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return 0;
    const int length = GetWindowTextLengthA(control);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(control, text.data(), length + 1);
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (is_signed && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<unsigned>(*p++ - '0');
        if (value > 0xFFFFFFFFull) return 0;  // too big: not translated
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return 0;
    if (is_signed && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (translated != nullptr) *translated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? static_cast<UINT>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}
