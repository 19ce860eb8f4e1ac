// The base of the program's worker threads and the stop protocol the UI thread runs
// without freezing its windows.
#pragma once

#include "platform/fw/collections.h"
#include "platform/fw/csync.h"
#include "platform/fw/cwinthread.h"

// The live worker threads of whoever starts them; threads add themselves at construction
// and remove themselves at destruction, under the mutex.
struct PelmoThreadList {
    CMutex mutex;
    CPtrList threads{10};
};

class PelmoWinThread : public CWinThread {
    DECLARE_DYNCREATE(PelmoWinThread)

public:
    explicit PelmoWinThread(PelmoThreadList* owner = nullptr);
    ~PelmoWinThread() override;

    // The work loop: WorkStep until a stop is asked for or the step says it is done.
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Marks the loop as left; the object itself stays (auto-delete is off).
    void Delete() override;

    // Asks the loop to end, waits for it while dispatching the caller's messages, and
    // deletes the object.
    virtual void Stop();
    // One unit of work; TRUE ends the loop. This one waits for a stop request.
    virtual BOOL WorkStep();

protected:
    HANDLE m_stopEvent;
    HANDLE m_finishedEvent;
    PelmoThreadList* m_owner;

    DECLARE_MESSAGE_MAP()
};

// Starts a constructed thread object suspended, sets its priority and resumes it.
// When the thread cannot be created the object is deleted and FALSE returned; an object
// whose thread was started already is left alone, also with FALSE.
BOOL StartWorkerThread(PelmoWinThread* thread, int priority);
// Stops a running thread, or deletes one that no longer runs. The pointer dangles after.
// A derived thread's destructor must not throw (destructors are noexcept).
BOOL StopWorkerThread(PelmoWinThread* thread);
// TRUE while the thread has been started and has not ended.
BOOL IsWorkerThreadRunning(PelmoWinThread* thread);
