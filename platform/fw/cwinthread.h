// The framework's thread: a worker function or an object whose InitInstance / Run /
// ExitInstance make up the thread's life, on a kernel thread handle.
#pragma once

#include "platform/fw/cmdtarget.h"
#include "platform/fw/cwnd.h"
#include "platform/kernel/kernel.h"
// The platform header renames PostThreadMessage and friends; seeing it here keeps the
// member names the same for every includer.
#include "platform/user/user.h"

typedef UINT (*AFX_THREADPROC)(LPVOID parameter);

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC threadProc, LPVOID parameter);
    ~CWinThread() override;

    // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread. FALSE when
    // the kernel could not create it (the object is left as it was).
    BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0,
                      LPSECURITY_ATTRIBUTES attributes = nullptr);

    int GetThreadPriority();
    BOOL SetThreadPriority(int priority);
    DWORD SuspendThread();
    DWORD ResumeThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    operator HANDLE() const { return m_hThread; }

    // The thread's life: InitInstance; FALSE goes straight to ExitInstance, TRUE runs
    // the message loop, whose end (WM_QUIT) calls ExitInstance. Its result is the exit
    // code; Delete comes last.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    // Frees the thread's temporary window objects (CWnd::FromHandle); TRUE asks for more.
    virtual BOOL OnIdle(LONG count);
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual int ExitInstance();
    virtual CWnd* GetMainWnd();
    // Deletes the object when m_bAutoDelete is set.
    virtual void Delete();

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    MSG m_msgCur{};

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    static DWORD WINAPI ThreadEntry(LPVOID self);
    UINT m_lastMouseMessage = 0;
    POINT m_lastMousePoint{-1, -1};
};

// Creates and starts a thread object of the given class (it must allow dynamic
// creation), or a worker running proc(parameter). Null on failure.
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0,
                           LPSECURITY_ATTRIBUTES attributes = nullptr);
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter,
                           int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, LPSECURITY_ATTRIBUTES attributes = nullptr);
// Ends the calling framework thread with exitCode, deleting its object first.
[[noreturn]] void AfxEndThread(UINT exitCode, BOOL deleteThread = TRUE);

// The framework thread object of the calling thread; on a thread the framework did not
// start, the application object (or null without one).
CWinThread* AfxGetThread();
// The main window of the calling thread, else of the application; null without one.
CWnd* AfxGetMainWnd();
