// The framework's window object: a CCmdTarget around an HWND. A window created through
// CreateEx (or subclassed with SubclassWindow / SubclassDlgItem) has its procedure
// replaced by the framework's, so every message goes WindowProc → OnWndMsg → the
// handler the message map names, and whatever no handler takes goes on to the window's
// original procedure (DefWindowProc / Default).
#pragma once

#include "platform/fw/afxmsg.h"
#include "platform/fw/ccmdui.h"
#include "platform/fw/cmdtarget.h"
#include "platform/fw/cpoint.h"
#include "platform/fw/cstring.h"
#include "platform/kernel/wintypes.h"
#include "platform/user/dialog.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

class CDC;
class CFont;
class CScrollBar;

#define afx_msg

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    // Destroys a window this object still has (children of a dialog go with it).
    ~CWnd() override;

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Callers test the pointer first: a member call on null is undefined in C++.
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The window of an object that may be null.
    static HWND HwndOf(const CWnd* wnd) { return wnd != nullptr ? wnd->m_hWnd : nullptr; }
    BOOL operator==(const CWnd& other) const { return m_hWnd == other.m_hWnd; }

    // The object attached to hwnd; for a window no object is attached to, a temporary one
    // of the calling thread that lives until DeleteTempMap (the thread's idle time) or,
    // once the thread holds many, until its window is gone.
    // Null for a null handle.
    static CWnd* FromHandle(HWND hwnd);
    // The attached object only, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // Deletes the calling thread's temporary objects.
    static void DeleteTempMap();

    // Makes this object the one of hwnd. FALSE for a null handle, when this object
    // already has a window, or when another object is attached to hwnd.
    BOOL Attach(HWND hwnd);
    // Lets go of the window and returns it; the window lives on.
    HWND Detach();

    // ---- creation and subclassing ------------------------------------------------------
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();
    // May change the creation parameters; FALSE cancels the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Called when an existing window is attached (and before WM_CREATE for windows the
    // framework creates): the window exists, its messages already come here.
    virtual void PreSubclassWindow();
    // Attaches to an existing window and routes its messages through the message map;
    // its own procedure does the default processing.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Gives the window its own procedure back and detaches.
    HWND UnsubclassWindow();

    // ---- messages --------------------------------------------------------------------------
    // The framework's window procedure: OnWndMsg, then DefWindowProc when nothing took it.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The map lookup and the dispatch; TRUE when a handler took the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The original window procedure (the class's, or the one replaced by subclassing).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled now, with its own parameters.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Lets every framework window from msg's window up to (and including) stop translate
    // the message first; TRUE when one of them took it.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // A control's chance at a message it sent to its parent (WM_COMMAND, WM_NOTIFY,
    // WM_DRAWITEM, WM_HSCROLL ...): the reflected entries of its map, or DrawItem.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Hands the message being handled to the framework object of child, if it has one.
    static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
    // Called after the window is gone (after WM_NCDESTROY); the object may delete itself.
    virtual void PostNcDestroy();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                  BOOL deep = TRUE);

    // ---- state ---------------------------------------------------------------------------
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int id);
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    BOOL IsChild(const CWnd* wnd) const { return ::IsChild(m_hWnd, HwndOf(wnd)); }

    void SetWindowText(LPCTSTR text) { ::SetWindowTextA(m_hWnd, text); }
    int GetWindowText(LPTSTR buffer, int size) const {
        return ::GetWindowTextA(m_hWnd, buffer, size);
    }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;

    // ---- relations -----------------------------------------------------------------------
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, HwndOf(parent))); }
    CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void GetDlgItem(int id, HWND* out) const { *out = ::GetDlgItem(m_hWnd, id); }
    void SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }
    int GetDlgItemText(int id, LPTSTR buffer, int size) const {
        return static_cast<int>(::GetDlgItemTextA(m_hWnd, id, buffer, size));
    }
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) {
        ::SetDlgItemInt(m_hWnd, id, value, isSigned);
    }
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
    }
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const {
        return FromHandle(::GetNextDlgTabItem(m_hWnd, HwndOf(control), previous));
    }
    CWnd* GetNextDlgGroupItem(CWnd* control, BOOL previous = FALSE) const {
        return FromHandle(::GetNextDlgGroupItem(m_hWnd, HwndOf(control), previous));
    }
    // The framework's owner for a modal window: parent's top-level window, or the
    // application's main window when parent is null; null when there is neither.
    static HWND GetSafeOwner_(HWND parent, HWND* top);
    static CWnd* GetSafeOwner(CWnd* parent = nullptr, HWND* top = nullptr);
    // Calls UpdateDialogControls-style update handlers of target for every child.
    void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);

    // ---- geometry ------------------------------------------------------------------------
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
        ::MapWindowPoints(m_hWnd, HwndOf(to), points, count);
    }
    void MapWindowPoints(CWnd* to, LPRECT rect) const {
        ::MapWindowPoints(m_hWnd, HwndOf(to), reinterpret_cast<LPPOINT>(rect), 2);
    }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   repaint);
    }
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    int SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const {
        return ::GetWindowPlacement(m_hWnd, placement);
    }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement) {
        return ::SetWindowPlacement(m_hWnd, placement);
    }

    // ---- painting ------------------------------------------------------------------------
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void InvalidateRgn(HRGN region, BOOL erase = TRUE) { ::InvalidateRgn(m_hWnd, region, erase); }
    void ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }
    void SetRedraw(BOOL redraw = TRUE) { ::SendMessageA(m_hWnd, WM_SETREDRAW, redraw, 0); }
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);

    // ---- input ---------------------------------------------------------------------------
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // ---- the modal loop ----------------------------------------------------------------
    // Runs the thread's messages through the framework windows' translation until
    // EndModalLoop; sends WM_KICKIDLE (wParam MSGF_DIALOGBOX, lParam the idle count)
    // whenever the queue is empty, until a handler answers 0, and again after each
    // message that is not idle noise (mouse that did not move, paint).
    int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int result);

    // ---- default handlers (each is the window's default processing) ----------------------
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSysColorChange();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnTimer(UINT id);
    // The scroll messages, WM_DRAWITEM and WM_CTLCOLOR go to the control first
    // (reflection), then to the default processing.
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg UINT OnGetDlgCode();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);

    HWND m_hWnd = nullptr;

protected:
    // The procedure the framework's replaced: default processing goes there.
    WNDPROC m_pfnSuper = nullptr;
    // RunModalLoop's state.
    BOOL m_bContinueModal = FALSE;
    int m_nModalResult = 0;

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK AfxCbtFilterHook(int, WPARAM, LPARAM);
    void NcDestroyCleanup();
};

// The modal loop's flags and WM_KICKIDLE's wParam.
#define MLF_NOIDLEMSG 0x0001
#define MLF_NOKICKIDLE 0x0002
#define MLF_SHOWONIDLE 0x0004
#define MSGF_DIALOGBOX 0

// The framework's window procedure: what CreateEx and subclassing install.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The next window the calling thread creates is attached to wnd and subclassed, before
// its first message; AfxUnhookWindowCreate drops an attachment nobody used.
void AfxHookWindowCreate(CWnd* wnd);
BOOL AfxUnhookWindowCreate();
// The message being handled on this thread (for Default and reflection).
const MSG* AfxGetCurrentMessage();
// The framework's message box: owner the active window of the application, caption the
// application's name. Returns the button chosen.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The window whose control notifications are ignored while UpdateData runs (the
// controls' own changes must not come back as commands), per thread.
HWND& AfxLockoutNotifyWindow();
// Pumps one message through the framework (the thread's PreTranslateMessage, then the
// windows'); FALSE on WM_QUIT, which stays for the loop that owns it.
BOOL AfxPumpMessage();

// Minimal control wrappers the framework's dialogs and the program need; the common
// controls have theirs beside them.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
};
