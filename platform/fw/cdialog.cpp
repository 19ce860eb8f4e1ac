#include "platform/fw/cdialog.h"

#include "platform/controls/controls.h"
#include "platform/fw/afxdd.h"
#include "platform/fw/cexception.h"
#include "platform/fw/cwinapp.h"
#include "platform/kernel/resource.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd == nullptr || !wnd->IsKindOf(RUNTIME_CLASS(CDialog))) return TRUE;
    return static_cast<CDialog*>(wnd)->OnInitDialog();
}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)),
      m_nIDHelp(templateId),
      m_pParentWnd(parent) {}

CDialog::CDialog(LPCTSTR templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

LPCDLGTEMPLATE CDialog::FindTemplate() const {
    if (m_lpDialogTemplate != nullptr) return m_lpDialogTemplate;
    if (m_lpszTemplateName == nullptr) return nullptr;
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(instance, m_lpszTemplateName, RT_DIALOG);
    if (found == nullptr) return nullptr;
    HGLOBAL data = ::LoadResource(instance, found);
    return data != nullptr ? static_cast<LPCDLGTEMPLATE>(::LockResource(data)) : nullptr;
}

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent, HINSTANCE instance) {
    if (tmpl == nullptr || m_hWnd != nullptr) return FALSE;
    RegisterControlClasses();
    AfxHookWindowCreate(this);
    HWND hwnd = ::CreateDialogIndirectParamA(instance, tmpl, HwndOf(parent), &AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    if (hwnd == nullptr) {
        if (m_hWnd != nullptr) {
            // The dialog went before its object could be let go.
            m_pfnSuper = nullptr;
            Detach();
        }
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    return Create(MAKEINTRESOURCE(templateId), parent);
}

BOOL CDialog::Create(LPCTSTR templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    if (IS_INTRESOURCE(templateName) && m_nIDHelp == 0)
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
    m_pParentWnd = parent;
    return CreateDlgIndirect(FindTemplate(), parent, AfxGetResourceHandle());
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent) {
    m_pParentWnd = parent;
    return CreateDlgIndirect(tmpl, parent, AfxGetInstanceHandle());
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent) {
    m_lpDialogTemplate = tmpl;
    m_pParentWnd = parent;
    return tmpl != nullptr;
}

INT_PTR CDialog::DoModal() {
    LPCDLGTEMPLATE tmpl = FindTemplate();
    if (tmpl == nullptr) return -1;
    // The owner: the parent's top-level window, or the application's main window.
    HWND owner = CWnd::GetSafeOwner_(HwndOf(m_pParentWnd), &m_hWndTop);
    BOOL enableOwner = FALSE;
    if (owner != nullptr && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        enableOwner = TRUE;
    }
    m_nModalResult = -1;
    m_bContinueModal = TRUE;
    if (CreateDlgIndirect(tmpl, CWnd::FromHandle(owner), AfxGetResourceHandle())) {
        // EndDialog in OnInitDialog ends it before the loop.
        if (m_bContinueModal) {
            DWORD flags = MLF_SHOWONIDLE;
            if (GetStyle() & DS_NOIDLEMSG) flags |= MLF_NOIDLEMSG;
            RunModalLoop(flags);
        }
        // Hidden before the owner comes back, so that activation does not flicker.
        if (m_hWnd != nullptr)
            ::SetWindowPos(
                m_hWnd, nullptr, 0, 0, 0, 0,
                SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    m_bContinueModal = FALSE;
    if (enableOwner) ::EnableWindow(owner, TRUE);
    if (owner != nullptr &&
        (m_hWnd == nullptr || ::GetActiveWindow() == m_hWnd || ::GetActiveWindow() == nullptr))
        ::SetActiveWindow(owner);
    DestroyWindow();
    if (m_hWndTop != nullptr) ::EnableWindow(m_hWndTop, TRUE);
    m_hWndTop = nullptr;
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    if (m_bContinueModal) {
        EndModalLoop(result);
    } else {
        m_nModalResult = result;
    }
    if (m_hWnd != nullptr) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (m_hWnd == nullptr) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    HWND& lockout = AfxLockoutNotifyWindow();
    HWND previous = lockout;
    lockout = m_hWnd;
    BOOL ok = FALSE;
    try {
        DoDataExchange(&dx);
        ok = TRUE;
    } catch (CUserException* e) {
        // The user has been told already; what the exchange stored before is undone.
        dx.Rollback();
        e->Delete();
    } catch (CException* e) {
        char text[256] = "An unsupported operation was attempted.";
        e->GetErrorMessage(text, sizeof text);
        dx.Rollback();
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        e->Delete();
    }
    lockout = previous;
    return ok;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control != nullptr)
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1);
}

void CDialog::NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }

void CDialog::PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Keyboard and mouse input of the dialog and its controls: navigation, Enter, Esc.
    if (m_hWnd == nullptr) return FALSE;
    const bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                       (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
    return input && ::IsDialogMessageA(m_hWnd, msg);
}
