#include "platform/fw/cwinthread.h"

#include "platform/fw/cdc.h"
#include "platform/fw/cwinapp.h"
#include "platform/user/user.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

namespace {

thread_local CWinThread* t_currentThread = nullptr;

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC threadProc, LPVOID parameter)
    : m_pfnThreadProc(threadProc), m_pThreadParams(parameter) {}

CWinThread::~CWinThread() {
    if (m_hThread != nullptr) {
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (t_currentThread == this) t_currentThread = nullptr;
}

DWORD WINAPI CWinThread::ThreadEntry(LPVOID self) {
    auto* thread = static_cast<CWinThread*>(self);
    t_currentThread = thread;
    int result;
    if (thread->m_pfnThreadProc != nullptr)
        result = static_cast<int>(thread->m_pfnThreadProc(thread->m_pThreadParams));
    else if (!thread->InitInstance())
        result = thread->ExitInstance();
    else
        result = thread->Run();
    // The object may be gone after Delete; nothing of it is touched from here on.
    t_currentThread = nullptr;
    thread->Delete();
    return static_cast<DWORD>(result);
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, LPSECURITY_ATTRIBUTES attributes) {
    if (m_hThread != nullptr) return FALSE;  // one object, one thread
    // Always start suspended, so that the handle and id are in place before the
    // thread can look at them.
    DWORD id = 0;
    HANDLE handle = ::CreateThread(attributes, stackSize, &ThreadEntry, this,
                                   createFlags | CREATE_SUSPENDED, &id);
    if (handle == nullptr) return FALSE;
    m_hThread = handle;
    m_nThreadID = id;
    if (!(createFlags & CREATE_SUSPENDED)) ::ResumeThread(handle);
    return TRUE;
}

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) {
    return ::SetThreadPriority(m_hThread, priority);
}

DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() { return TRUE; }

int CWinThread::Run() {
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        while (idle && !::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) idle = FALSE;
        }
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    // The framework windows from the message's window up to the main window translate it
    // first (a dialog's keyboard navigation).
    CWnd* main = AfxGetMainWnd();
    return CWnd::WalkPreTranslateTree(main != nullptr ? main->m_hWnd : nullptr, msg);
}

BOOL CWinThread::PumpMessage() {
    // WM_QUIT (0) and a failed wait (-1) both end the loop.
    if (::GetMessageA(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG count) {
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    return count < 0;
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
    if (msg == nullptr) return FALSE;
    // A mouse that did not move and the paint and caret ticks that keep coming must not
    // restart idle work forever.
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        bool same = msg->message == m_lastMouseMessage && msg->pt.x == m_lastMousePoint.x &&
                    msg->pt.y == m_lastMousePoint.y;
        m_lastMouseMessage = msg->message;
        m_lastMousePoint = msg->pt;
        return !same;
    }
    constexpr UINT kSysTimer = 0x0118;
    return msg->message != WM_PAINT && msg->message != kSysTimer;
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd != nullptr ? m_pActiveWnd : m_pMainWnd; }

void CWinThread::Delete() {
    if (m_bAutoDelete) delete this;
}

namespace {

// Starts a new thread object suspended, sets its priority and lets it run unless the
// caller asked for it suspended. A thread that cannot be created is deleted.
CWinThread* BeginThread(CWinThread* thread, int priority, UINT stackSize, DWORD createFlags,
                        LPSECURITY_ATTRIBUTES attributes) {
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, attributes)) {
        thread->Delete();
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

}  // namespace

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize,
                           DWORD createFlags, LPSECURITY_ATTRIBUTES attributes) {
    if (threadClass == nullptr || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    auto* thread = static_cast<CWinThread*>(threadClass->CreateObject());
    if (thread == nullptr) return nullptr;
    return BeginThread(thread, priority, stackSize, createFlags, attributes);
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT stackSize,
                           DWORD createFlags, LPSECURITY_ATTRIBUTES attributes) {
    if (proc == nullptr) return nullptr;
    return BeginThread(new CWinThread(proc, parameter), priority, stackSize, createFlags,
                       attributes);
}

void AfxEndThread(UINT exitCode, BOOL deleteThread) {
    CWinThread* thread = t_currentThread;
    t_currentThread = nullptr;
    if (thread != nullptr && deleteThread) thread->Delete();
    ::ExitThread(exitCode);
}

CWinThread* AfxGetThread() {
    if (t_currentThread != nullptr) return t_currentThread;
    return AfxGetApp();
}

CWnd* AfxGetMainWnd() {
    CWinThread* thread = AfxGetThread();
    CWnd* wnd = thread != nullptr ? thread->GetMainWnd() : nullptr;
    if (wnd == nullptr) {
        if (CWinApp* app = AfxGetApp(); app != nullptr && app != thread) wnd = app->GetMainWnd();
    }
    return wnd;
}
