// Dialog data exchange and validation: the DDX_ functions move a value between a control
// and a member in the direction CDataExchange gives; the DDV_ functions check a value on
// the way in. A failure shows the framework's warning, puts the focus back on the control
// (an edit's text selected) and throws CUserException, which UpdateData catches.
#pragma once

#include <functional>
#include <vector>

#include "platform/fw/cexception.h"
#include "platform/fw/cstring.h"
#include "platform/fw/ctime.h"
#include "platform/fw/cwnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control of id (it must exist); it becomes the one a failure returns to.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Focus (and selection) back on the last prepared control; throws CUserException.
    [[noreturn]] void Fail();

    // Stores a value read from a control into its member, remembering the old one: a
    // failure later in the same exchange puts every member back (Rollback).
    template <class T>
    void Store(T& member, const T& value) {
        m_undo.emplace_back([&member, old = member] { member = old; });
        member = value;
    }
    void Rollback() {
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) (*it)();
        m_undo.clear();
    }

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;

private:
    std::vector<std::function<void()>> m_undo;
};

// The framework's warning texts.
#define AFX_TEXT_PARSE_INT "Please enter an integer."
#define AFX_TEXT_PARSE_UINT "Please enter a positive integer."
#define AFX_TEXT_PARSE_STRING_SIZE "Please enter no more than %1 characters."

// Attaches (subclasses) the control to the object, once.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Loading also limits the edit to that many characters (EM_LIMITTEXT).
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
// The date-time picker's time (DTM_GETSYSTEMTIME / DTM_SETSYSTEMTIME).
void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
