#include "platform/fw/cwnd.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/fw/cdc.h"
#include "platform/fw/cwinapp.h"
#include "platform/fw/cwinthread.h"
#include "platform/fw/gdiobj.h"
#include "platform/user/window.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

// The base map: the messages a control gets a first look at (reflection) and the
// clean-up after the window is gone.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_DRAWITEM()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_CTLCOLOR()
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

// The attached objects of every thread: a window made on the UI thread is looked up
// from the capture thread too. Never destroyed, so that objects that outlive static
// destruction can still detach.
struct PermanentMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> objects;
};
PermanentMap& Permanent() {
    static PermanentMap* map = new PermanentMap;
    return *map;
}

// Stand-ins for windows nobody attached an object to, per thread; one per handle.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_temporary;

// A dialog-based program never idles in the thread's own loop, so the map is also
// pruned of windows that are gone once it grows; nobody may use those objects any more.
constexpr std::size_t kPruneAt = 256;

void PruneTemporaries() {
    for (auto it = t_temporary.begin(); it != t_temporary.end();) {
        if (!IsWindow(it->first)) {
            it->second->m_hWnd = nullptr;
            it = t_temporary.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

CWnd::~CWnd() {
    // Only an attached object owns its window; a temporary one never does.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    PermanentMap& map = Permanent();
    std::lock_guard guard(map.lock);
    auto it = map.objects.find(hwnd);
    return it == map.objects.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    if (CWnd* attached = FromHandlePermanent(hwnd)) return attached;
    if (t_temporary.size() >= kPruneAt && t_temporary.find(hwnd) == t_temporary.end())
        PruneTemporaries();
    std::unique_ptr<CWnd>& temporary = t_temporary[hwnd];
    if (!temporary) {
        temporary = std::make_unique<CWnd>();
        // Not in the permanent map: its destructor leaves the window alone.
        temporary->m_hWnd = hwnd;
    }
    return temporary.get();
}

void CWnd::DeleteTempMap() {
    // Moved out first: a destructor must not see the map half cleared.
    auto temporaries = std::move(t_temporary);
    t_temporary.clear();
    for (auto& [hwnd, object] : temporaries) object->m_hWnd = nullptr;
}

BOOL CWnd::Attach(HWND hwnd) {
    if (hwnd == nullptr || m_hWnd != nullptr) return FALSE;
    PermanentMap& map = Permanent();
    std::lock_guard guard(map.lock);
    if (!map.objects.emplace(hwnd, this).second) return FALSE;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd == nullptr) return nullptr;
    {
        PermanentMap& map = Permanent();
        std::lock_guard guard(map.lock);
        auto it = map.objects.find(hwnd);
        if (it != map.objects.end() && it->second == this) map.objects.erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}

// ---- the framework's window procedure ---------------------------------------------------

namespace {

// The message the calling thread handles now (Default, reflection).
thread_local MSG t_lastMsg{};
// The object the next window created on this thread is attached to.
thread_local CWnd* t_wndInit = nullptr;
thread_local HHOOK t_hook = nullptr;
thread_local int t_hookUsers = 0;

}  // namespace

// Attaches the object waiting for the window being created and subclasses the window,
// before WM_NCCREATE, so that the object sees every message of it.
LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_wndInit != nullptr) {
        CWnd* wnd = t_wndInit;
        t_wndInit = nullptr;
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        if (wnd->Attach(hwnd)) {
            wnd->PreSubclassWindow();
            auto old = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
            if (old != &AfxWndProc) wnd->m_pfnSuper = old;
        }
    }
    return ::CallNextHookEx(t_hook, code, wParam, lParam);
}

const MSG* AfxGetCurrentMessage() { return &t_lastMsg; }

HWND& AfxLockoutNotifyWindow() {
    static thread_local HWND window = nullptr;
    return window;
}

void AfxHookWindowCreate(CWnd* wnd) {
    if (t_hookUsers++ == 0) t_hook = ::SetWindowsHookExA(WH_CBT, &AfxCbtFilterHook, nullptr, 0);
    t_wndInit = wnd;
}

BOOL AfxUnhookWindowCreate() {
    BOOL consumed = t_wndInit == nullptr;
    t_wndInit = nullptr;
    if (t_hookUsers > 0 && --t_hookUsers == 0 && t_hook != nullptr) {
        ::UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
    return consumed;
}

LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG saved = t_lastMsg;
    t_lastMsg.hwnd = hwnd;
    t_lastMsg.message = message;
    t_lastMsg.wParam = wParam;
    t_lastMsg.lParam = lParam;
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // A map that took WM_NCDESTROY without the base handler still lets the object go.
    if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) wnd->NcDestroyCleanup();
    t_lastMsg = saved;
    return result;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd == nullptr) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    return AfxCallWndProc(wnd, hwnd, message, wParam, lParam);
}

// ---- creation and subclassing -------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

void CWnd::PreSubclassWindow() {}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    if (m_hWnd != nullptr) return FALSE;
    CREATESTRUCT cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    AfxHookWindowCreate(this);
    HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                  static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    AfxUnhookWindowCreate();
    if (hwnd == nullptr) {
        // The window went before WM_NCDESTROY could let the object go.
        if (m_hWnd != nullptr) {
            m_pfnSuper = nullptr;
            Detach();
        }
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, LPVOID param) {
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, HwndOf(parent),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, param);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    const bool attached = FromHandlePermanent(m_hWnd) == this;
    BOOL result = ::DestroyWindow(m_hWnd);
    // A window that sent no WM_NCDESTROY (not a window of ours) still lets go.
    if (attached && m_hWnd != nullptr && !::IsWindow(m_hWnd)) Detach();
    return result;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND control = ::GetDlgItem(HwndOf(parent), static_cast<int>(id));
    return control != nullptr && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd == nullptr) return nullptr;
    if (m_pfnSuper != nullptr)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

void CWnd::PostNcDestroy() {}

void CWnd::NcDestroyCleanup() {
    if (CWinThread* thread = AfxGetThread()) {
        if (thread->m_pMainWnd == this) thread->m_pMainWnd = nullptr;
        if (thread->m_pActiveWnd == this) thread->m_pActiveWnd = nullptr;
    }
    if (m_pfnSuper != nullptr &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == &AfxWndProc)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    PostNcDestroy();
}

void CWnd::OnNcDestroy() {
    Default();
    NcDestroyCleanup();
}

// ---- default processing -----------------------------------------------------------------

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    return DefWindowProc(t_lastMsg.message, t_lastMsg.wParam, t_lastMsg.lParam);
}

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnTimer(UINT) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }

void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
    // bar is any control's object (see the dispatch), read as the window it is.
    if (bar != nullptr && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
    // bar is any control's object (see the dispatch), read as the window it is.
    if (bar != nullptr && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
    Default();
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item) {
    if (item != nullptr && item->CtlType != ODT_MENU && ReflectLastMsg(item->hwndItem)) return;
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
    LRESULT result = 0;
    if (wnd != nullptr && ReflectLastMsg(wnd->m_hWnd, &result))
        return reinterpret_cast<HBRUSH>(result);
    return reinterpret_cast<HBRUSH>(Default());
}

// ---- commands, notifications, reflection ----------------------------------------------------

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, handlerInfo);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const HWND control = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    if (control == nullptr) {
        code = CN_COMMAND;  // a menu command or an accelerator
    } else {
        // Set by UpdateData: what the exchange itself changes is no command.
        if (AfxLockoutNotifyWindow() == m_hWnd) return TRUE;
        // The control's own object has the first word.
        if (ReflectLastMsg(control)) return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr) return FALSE;
    const HWND control = header->hwndFrom;
    const UINT id = control != nullptr ? static_cast<UINT>(::GetDlgCtrlID(control))
                                       : static_cast<UINT>(header->idFrom);
    if (control != nullptr && ReflectLastMsg(control, result)) return TRUE;
    AFX_NOTIFY notify{result, header};
    return OnCmdMsg(id, static_cast<int>(MAKELONG(header->code, WM_NOTIFY)), &notify, nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
    CWnd* wnd = FromHandlePermanent(child);
    if (wnd == nullptr) return FALSE;
    const MSG message = t_lastMsg;
    return wnd->OnChildNotify(message.message, message.wParam, message.lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT local = 0;
    if (result == nullptr) result = &local;
    switch (message) {
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_DELETEITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_COMPAREITEM:
        case WM_PARENTNOTIFY:
            return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
        case WM_COMMAND: {
            const int code = HIWORD(wParam);
            if (CWnd::OnCmdMsg(0, static_cast<int>(MAKELONG(code, WM_REFLECT_BASE + WM_COMMAND)),
                               nullptr, nullptr)) {
                *result = 1;
                return TRUE;
            }
            return FALSE;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header == nullptr) return FALSE;
            AFX_NOTIFY notify{result, header};
            return CWnd::OnCmdMsg(
                0, static_cast<int>(MAKELONG(header->code, WM_REFLECT_BASE + WM_NOTIFY)), &notify,
                nullptr);
        }
        default: return FALSE;
    }
}

// ---- pre-translation and the modal loop ---------------------------------------------------

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    for (HWND hwnd = msg->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
        if (CWnd* wnd = FromHandlePermanent(hwnd); wnd != nullptr && wnd->PreTranslateMessage(msg))
            return TRUE;
        if (hwnd == stop) break;
    }
    return FALSE;
}

BOOL AfxPumpMessage() {
    MSG msg;
    if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) return FALSE;
    CWinThread* thread = AfxGetThread();
    BOOL taken = thread != nullptr ? thread->PreTranslateMessage(&msg)
                                   : CWnd::WalkPreTranslateTree(nullptr, &msg);
    if (!taken) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return TRUE;
}

BOOL CWnd::ContinueModal() { return m_bContinueModal; }

void CWnd::EndModalLoop(int result) {
    m_nModalResult = result;
    if (m_bContinueModal) {
        m_bContinueModal = FALSE;
        // Wakes the loop if it waits for a message.
        ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
    }
}

namespace {

// Messages after which idle work need not run again: a mouse that did not move, and
// painting.
struct IdleFilter {
    UINT lastMouse = 0;
    POINT lastPoint{-1, -1};
    bool IsIdleMessage(const MSG& msg) {
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
            bool same =
                msg.message == lastMouse && msg.pt.x == lastPoint.x && msg.pt.y == lastPoint.y;
            lastMouse = msg.message;
            lastPoint = msg.pt;
            return !same;
        }
        return msg.message != WM_PAINT && msg.message != 0x0118 /* the caret's system timer */;
    }
};

}  // namespace

int CWnd::RunModalLoop(DWORD flags) {
    if (m_hWnd == nullptr) return -1;
    const HWND self = m_hWnd;
    bool idle = true;
    LONG idleCount = 0;
    bool showIdle = (flags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    m_bContinueModal = TRUE;
    IdleFilter filter;
    MSG msg;
    for (;;) {
        // Idle: while nothing waits, show the window (once) and kick the idle handlers.
        while (idle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (showIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                showIdle = false;
            }
            if (!ContinueModal()) return m_nModalResult;
            if ((flags & MLF_NOKICKIDLE) ||
                !::SendMessageA(self, WM_KICKIDLE, MSGF_DIALOGBOX, idleCount++))
                idle = false;
        }
        do {
            if (!ContinueModal()) return m_nModalResult;
            if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
            if (msg.message == WM_QUIT) {
                // The loop that owns the quit gets it too.
                ::GetMessageA(&msg, nullptr, 0, 0);
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                m_bContinueModal = FALSE;
                return -1;
            }
            if (!AfxPumpMessage()) {
                m_bContinueModal = FALSE;
                return -1;
            }
            if (showIdle && (msg.message == 0x0118 || msg.message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                showIdle = false;
            }
            if (!::IsWindow(self)) {
                m_bContinueModal = FALSE;
                return m_nModalResult;
            }
            if (!ContinueModal()) return m_nModalResult;
            if (filter.IsIdleMessage(msg)) {
                idle = true;
                idleCount = 0;
            }
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
        if (!idle) {
            // Nothing to do until a message comes.
            if (!ContinueModal()) return m_nModalResult;
            ::WaitMessage();
        }
    }
}
