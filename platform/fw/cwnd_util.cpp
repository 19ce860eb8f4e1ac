// CWnd's conveniences over the window system, the safe owner, the idle update of a
// dialog's controls and the framework's message box.
#include <vector>

#include "platform/fw/cdc.h"
#include "platform/fw/cwinapp.h"
#include "platform/fw/cwinthread.h"
#include "platform/fw/cwnd.h"
#include "platform/fw/gdiobj.h"

void CWnd::GetWindowText(CString& text) const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    text = buffer.data();
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    text.Empty();
    HWND control = ::GetDlgItem(m_hWnd, id);
    if (control == nullptr) return 0;
    FromHandle(control)->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    ::SendMessageA(m_hWnd, WM_SETFONT,
                   reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
    auto font = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    return font != nullptr ? CFont::FromHandle(font) : nullptr;
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                  reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const {
    return reinterpret_cast<HICON>(
        ::SendMessageA(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}

CWnd* CWnd::GetTopLevelParent() const {
    if (m_hWnd == nullptr) return nullptr;
    HWND top = m_hWnd;
    while (::GetWindowLongA(top, GWL_STYLE) & WS_CHILD) {
        HWND parent = ::GetParent(top);
        if (parent == nullptr) break;
        top = parent;
    }
    return FromHandle(top);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    if (swpFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
    const DWORD style = GetExStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(changed));
    if (swpFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongA(m_hWnd, GWL_ID, id)); }

void CWnd::ClientToScreen(LPRECT rect) const {
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}

void CWnd::ScreenToClient(LPRECT rect) const {
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // The special positions (HWND_TOP, HWND_TOPMOST ...) come as pseudo objects whose
    // address is the handle.
    HWND after = insertAfter == nullptr ? nullptr : insertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT self{};
    GetWindowRect(&self);
    RECT area{};
    HWND around = alternateOwner != nullptr ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (around == nullptr && !(GetStyle() & WS_CHILD)) around = ::GetWindow(m_hWnd, GW_OWNER);
    if (GetStyle() & WS_CHILD) {
        ::GetClientRect(around, &area);
    } else if (around != nullptr && ::IsWindowVisible(around) && !::IsIconic(around)) {
        ::GetWindowRect(around, &area);
    } else {
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    int x = (area.left + area.right - width) / 2;
    int y = (area.top + area.bottom - height) / 2;
    if (!(GetStyle() & WS_CHILD)) {
        // Keep it on the screen.
        RECT screen{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
        if (x + width > screen.right) x = screen.right - width;
        if (y + height > screen.bottom) y = screen.bottom - height;
        if (x < screen.left) x = screen.left;
        if (y < screen.top) y = screen.top;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc != nullptr ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
    if (caption == nullptr) caption = AfxGetAppName();
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::SendMessageA(child, message, wParam, lParam);
        if (deep && ::GetWindow(child, GW_CHILD) != nullptr)
            FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

HWND CWnd::GetSafeOwner_(HWND parent, HWND* top) {
    HWND owner = parent;
    if (owner == nullptr) {
        CWnd* main = AfxGetMainWnd();
        owner = main != nullptr ? main->m_hWnd : nullptr;
    }
    if (owner != nullptr && !::IsWindow(owner)) owner = nullptr;
    // A pop-up is never owned by a child window: its top-level window owns it.
    while (owner != nullptr && (::GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = ::GetParent(owner);
    HWND topLevel = owner;
    // Without a parent, the pop-up that is active over the main window (a dialog the
    // main window opened) owns the new one, so that one disables the other in turn.
    if (parent == nullptr && owner != nullptr) {
        HWND active = ::GetActiveWindow();
        for (HWND w = active; w != nullptr && w != owner; w = ::GetWindow(w, GW_OWNER)) {
            if (::GetWindow(w, GW_OWNER) == owner) {
                owner = active;
                break;
            }
        }
    }
    if (top != nullptr) {
        // The top-level window above the owner is disabled too when it is another one.
        *top = nullptr;
        if (topLevel != nullptr && topLevel != owner && ::IsWindowEnabled(topLevel)) {
            *top = topLevel;
            ::EnableWindow(topLevel, FALSE);
        }
    }
    return owner;
}

CWnd* CWnd::GetSafeOwner(CWnd* parent, HWND* top) {
    return FromHandle(GetSafeOwner_(HwndOf(parent), top));
}

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
    CCmdUI state;
    CWnd temporary;
    // Children may come and go while handlers run: take the list first.
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (HWND child : children) {
        if (!::IsWindow(child)) continue;
        temporary.m_hWnd = child;
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
        state.m_pOther = &temporary;
        // The control's own reflected update handler first.
        if (CWnd* object = FromHandlePermanent(child);
            object != nullptr &&
            object->CWnd::OnCmdMsg(0,
                                   static_cast<int>(MAKELONG(0xFFFF, WM_COMMAND + WM_REFLECT_BASE)),
                                   &state, nullptr))
            continue;
        // Then the dialog's.
        if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) continue;
        // Only push buttons are disabled for lack of a handler: check boxes and the like
        // work without one.
        BOOL disable = disableIfNoHandler;
        if (disable) {
            if ((::SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) == 0) {
                disable = FALSE;
            } else {
                const UINT type =
                    static_cast<UINT>(::GetWindowLongA(child, GWL_STYLE)) & BS_TYPEMASK;
                if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_GROUPBOX ||
                    type == BS_AUTORADIOBUTTON)
                    disable = FALSE;
            }
        }
        state.DoUpdate(target, disable);
    }
    temporary.m_hWnd = nullptr;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
    // The owner is the active window of the application, or its main window.
    HWND owner = ::GetActiveWindow();
    if (owner == nullptr) {
        CWnd* main = AfxGetMainWnd();
        owner = main != nullptr ? main->m_hWnd : nullptr;
    }
    if (owner != nullptr) owner = CWnd::GetSafeOwner_(owner, nullptr);
    // A box without an icon gets the framework's: a warning for OK boxes, a question
    // for Yes/No ones.
    if ((type & MB_ICONMASK) == 0) {
        switch (type & MB_TYPEMASK) {
            case MB_OK:
            case MB_OKCANCEL: type |= MB_ICONEXCLAMATION; break;
            case MB_YESNO:
            case MB_YESNOCANCEL: type |= MB_ICONQUESTION; break;
            default: break;
        }
    }
    LPCTSTR caption = AfxGetAppName();
    return ::MessageBoxA(owner, text, caption != nullptr ? caption : "", type);
}
