#include "util/worker_thread.h"

#include "platform/kernel/kernel.h"
#include "util/lock_pumping.h"

IMPLEMENT_DYNCREATE(PelmoWinThread, CWinThread)

BEGIN_MESSAGE_MAP(PelmoWinThread, CWinThread)
END_MESSAGE_MAP()

PelmoWinThread::PelmoWinThread(PelmoThreadList* owner)
    : m_stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_finishedEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_owner(owner) {
    m_bAutoDelete = FALSE;
    if (m_owner != nullptr) {
        PumpedLock lock(&m_owner->mutex);
        m_owner->threads.AddTail(this);
        lock.Unlock();
    }
}

PelmoWinThread::~PelmoWinThread() {
    if (m_owner != nullptr) {
        PumpedLock lock(&m_owner->mutex);
        if (POSITION pos = m_owner->threads.Find(this); pos != nullptr)
            m_owner->threads.RemoveAt(pos);
        lock.Unlock();
    }
    CloseHandle(m_stopEvent);
    CloseHandle(m_finishedEvent);
}

BOOL PelmoWinThread::InitInstance() {
    BOOL done = FALSE;
    while (WaitForSingleObject(m_stopEvent, 0) != WAIT_OBJECT_0 && !done) done = WorkStep();
    // No message loop for this thread: the framework goes on to ExitInstance.
    return FALSE;
}

int PelmoWinThread::ExitInstance() { return CWinThread::ExitInstance(); }

void PelmoWinThread::Delete() {
    SetEvent(m_finishedEvent);
    CWinThread::Delete();
}

void PelmoWinThread::Stop() {
    SetEvent(m_stopEvent);
    // A thread that was never started has no loop to leave.
    if (m_hThread != nullptr) {
        SetThreadPriority(THREAD_PRIORITY_HIGHEST);
        while (WaitForSingleObject(m_finishedEvent, 1000) == WAIT_TIMEOUT) PumpMessages();
        WaitForSingleObject(m_hThread, INFINITE);
    }
    delete this;
}

BOOL PelmoWinThread::WorkStep() {
    while (WaitForSingleObject(m_stopEvent, 1000) == WAIT_TIMEOUT) {}
    return TRUE;
}

BOOL StartWorkerThread(PelmoWinThread* thread, int priority) {
    if (thread == nullptr) return FALSE;
    // A second start is refused, and the thread already running is not ours to delete.
    if (thread->m_hThread != nullptr) return FALSE;
    if (!thread->CreateThread(CREATE_SUSPENDED, 0, nullptr)) {
        delete thread;
        return FALSE;
    }
    thread->SetThreadPriority(priority);
    thread->ResumeThread();
    return TRUE;
}

BOOL IsWorkerThreadRunning(PelmoWinThread* thread) {
    if (thread == nullptr || thread->m_hThread == nullptr) return FALSE;
    DWORD exitCode = 0;
    return GetExitCodeThread(thread->m_hThread, &exitCode) && exitCode == STILL_ACTIVE;
}

BOOL StopWorkerThread(PelmoWinThread* thread) {
    if (thread == nullptr) return FALSE;
    if (IsWorkerThreadRunning(thread)) {
        thread->Stop();
        return TRUE;
    }
    // Destructors are noexcept here, so there is nothing to catch: a worker's destructor
    // that threw would end the process before any handler ran. Derived threads report
    // failures another way.
    delete thread;
    return TRUE;
}
