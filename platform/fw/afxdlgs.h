// The framework's file dialog: CFileDialog over GetOpenFileNameA / GetSaveFileNameA.
#pragma once

#include "platform/dialogs/commdlg.h"
#include "platform/fw/cstring.h"
#include "platform/fw/cwnd.h"

class CFileDialog : public CWnd {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // filter: "Description|pattern|...||", as the framework takes it.
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCTSTR filter = nullptr, CWnd* parentWnd = nullptr);
    // IDOK with the chosen file, IDCANCEL on Cancel or failure.
    virtual INT_PTR DoModal();

    CString GetPathName() const { return CString(m_szFileName); }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

    OPENFILENAME m_ofn;

private:
    BOOL m_bOpenFileDialog;
    CWnd* m_parent;
    CString m_strDefExt;
    CString m_strFilter;  // with NULs where the caller wrote '|'
    char m_szFileName[4096];
    char m_szFileTitle[256];
};
