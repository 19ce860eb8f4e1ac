#include "platform/fw/afxdd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls/commctrl.h"

namespace {

// The framework's number parsing: blanks, an optional sign, digits, blanks; nothing
// else, and the value must fit.
bool ParseSigned(const char* text, long long lowest, long long highest, long long* out) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > highest + 1LL) return false;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return false;
    if (negative) value = -value;
    if (value < lowest || value > highest) return false;
    *out = value;
    return true;
}

CString TextOf(HWND control) {
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    return text;
}

// Sets the text only when it differs, so an unchanged field does not flicker.
void SetTextIfChanged(HWND control, LPCTSTR text) {
    if (TextOf(control).Compare(text) != 0) ::SetWindowTextA(control, text);
}

}  // namespace

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (control == nullptr) AfxThrowNotSupportedException();
    m_hWndLastControl = control;
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl != nullptr) {
        // Back to the field that was refused, its text selected for retyping.
        ::SendMessageA(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL,
                       reinterpret_cast<WPARAM>(m_hWndLastControl), TRUE);
        if (::GetFocus() != m_hWndLastControl) ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.m_hWnd != nullptr) return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(hwnd)) AfxThrowNotSupportedException();
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long long parsed = 0;
        if (!ParseSigned(TextOf(control), INT_MIN, INT_MAX, &parsed)) {
            AfxMessageBox(AFX_TEXT_PARSE_INT);
            dx->Fail();
        }
        dx->Store(value, static_cast<int>(parsed));
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        SetTextIfChanged(control, text);
    }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long long parsed = 0;
        if (!ParseSigned(TextOf(control), 0, UINT_MAX, &parsed)) {
            AfxMessageBox(AFX_TEXT_PARSE_UINT);
            dx->Fail();
        }
        dx->Store(value, static_cast<UINT>(parsed));
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%u", value);
        SetTextIfChanged(control, text);
    }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        dx->Store(value, TextOf(control));
    else
        SetTextIfChanged(control, value);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
    if (dx->m_bSaveAndValidate && value.GetLength() > count) {
        // The framework's %1 insertion.
        std::string prompt = AFX_TEXT_PARSE_STRING_SIZE;
        prompt.replace(prompt.find("%1"), 2, std::to_string(count));
        AfxMessageBox(prompt.c_str(), MB_ICONEXCLAMATION);
        dx->Fail();
    } else if (!dx->m_bSaveAndValidate && dx->m_hWndLastControl != nullptr &&
               dx->m_bEditLastControl) {
        ::SendMessageA(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
    }
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value) {
    HWND control = dx->PrepareCtrl(id);
    SYSTEMTIME time{};
    if (dx->m_bSaveAndValidate) {
        if (::SendMessageA(control, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) ==
            GDT_VALID)
            dx->Store(value, CTime(time));
    } else if (value.GetAsSystemTime(time)) {
        ::SendMessageA(control, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        dx->Store(value, static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0)));
    else
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
