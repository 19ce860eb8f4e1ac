#include "platform/fw/ccmdui.h"

#include <cstring>
#include <vector>

#include "platform/fw/cwnd.h"

void CCmdUI::Enable(BOOL on) {
    m_bEnableChanged = TRUE;
    if (m_pOther == nullptr) return;
    HWND control = m_pOther->m_hWnd;
    if (!on && ::GetFocus() == control) {
        // A disabled control cannot keep the focus: pass it on within the dialog.
        HWND parent = ::GetParent(control);
        if (parent != nullptr) ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
    }
    if ((::IsWindowEnabled(control) != FALSE) != (on != FALSE)) ::EnableWindow(control, on);
}

void CCmdUI::SetCheck(int check) {
    if (m_pOther == nullptr) return;
    HWND control = m_pOther->m_hWnd;
    if (::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CCmdUI::SetText(LPCTSTR text) {
    if (m_pOther == nullptr || text == nullptr) return;
    HWND control = m_pOther->m_hWnd;
    const int length = ::GetWindowTextLengthA(control);
    if (length == static_cast<int>(std::strlen(text))) {
        std::vector<char> current(static_cast<size_t>(length) + 1, '\0');
        ::GetWindowTextA(control, current.data(), length + 1);
        if (std::strcmp(current.data(), text) == 0) return;
    }
    ::SetWindowTextA(control, text);
}

void CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    if (target == nullptr) return;
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        // Enabled only when something would take the command.
        AFX_CMDHANDLERINFO info{};
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
}
