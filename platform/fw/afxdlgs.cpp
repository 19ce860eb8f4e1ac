#include "platform/fw/afxdlgs.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CFileDialog, CWnd)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags,
                         LPCTSTR filter, CWnd* parentWnd)
    : m_ofn{},
      m_bOpenFileDialog(openFileDialog),
      m_parent(parentWnd),
      m_szFileName{},
      m_szFileTitle{} {
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    m_ofn.Flags = flags | OFN_EXPLORER;
    if (defExt) {
        m_strDefExt = defExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (fileName) {
        std::strncpy(m_szFileName, fileName, sizeof m_szFileName - 1);
        m_szFileName[sizeof m_szFileName - 1] = '\0';
    }
    if (filter) {
        m_strFilter = filter;
        LPTSTR p = m_strFilter.GetBuffer(0);
        int n = m_strFilter.GetLength();
        for (int i = 0; i < n; ++i)
            if (p[i] == '|') p[i] = '\0';
        m_strFilter.ReleaseBuffer(n);
        m_ofn.lpstrFilter = m_strFilter;
    }
}

INT_PTR CFileDialog::DoModal() {
    // The framework's safe owner, unless the caller named one in m_ofn.
    if (!m_ofn.hwndOwner || !::IsWindow(m_ofn.hwndOwner))
        m_ofn.hwndOwner = GetSafeOwner_(HwndOf(m_parent), nullptr);
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const {
    const char* p = m_szFileName;
    const char* slash = std::strrchr(p, '/');
    const char* back = std::strrchr(p, '\\');
    if (back && (!slash || back > slash)) slash = back;
    return CString(slash ? slash + 1 : p);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    LPCTSTR s = name;
    const char* dot = std::strrchr(s, '.');
    return CString(dot ? dot + 1 : "");
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    LPCTSTR s = name;
    const char* dot = std::strrchr(s, '.');
    return dot ? CString(s, static_cast<int>(dot - s)) : name;
}
