// The framework's dialog: a window made from a dialog template, run modally (DoModal) or
// created modeless (Create), with data exchange between its controls and members
// (DoDataExchange, UpdateData) and OK / Cancel handling.
#pragma once

#include "platform/fw/cwnd.h"

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    // No parent: the framework's safe owner (the application's main window) owns it.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);

    // A modeless dialog.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(LPCTSTR templateName, CWnd* parent = nullptr);
    BOOL CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent = nullptr);
    // DoModal from a template in memory instead of a resource.
    BOOL InitModalIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent = nullptr);

    // Disables the owner for the dialog's whole life, runs the modal loop (WM_KICKIDLE
    // whenever the queue is empty), then enables and activates the owner again and
    // destroys the window. Returns EndDialog's result; -1 when the dialog could not be
    // made (no template, a control class missing).
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    // Default: UpdateData(FALSE); TRUE gives the focus to the first tab stop.
    virtual BOOL OnInitDialog();
    // UpdateData(TRUE), then EndDialog(IDOK); a failed validation leaves the dialog open.
    virtual void OnOK();
    virtual void OnCancel();

    // TRUE: controls to members, validating; FALSE: members to controls. A failed
    // validation has told the user, put the focus on the control and returns FALSE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
    DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
    void MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

    BOOL PreTranslateMessage(MSG* msg) override;

    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
    CWnd* m_pParentWnd = nullptr;
    HWND m_hWndTop = nullptr;

protected:
    BOOL CreateDlgIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent, HINSTANCE instance);
    // The template of m_lpszTemplateName or m_lpDialogTemplate, or null.
    LPCDLGTEMPLATE FindTemplate() const;

    DECLARE_MESSAGE_MAP()
};

// The dialog procedure behind every framework dialog: WM_INITDIALOG → OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
