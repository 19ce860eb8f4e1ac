#include "platform/fw/cwinthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/fw/cmdtarget.h"
#include "platform/user/user.h"

namespace {

// Records the order of the framework's calls; the exit code comes from ExitInstance.
class RecordingThread : public CWinThread {
    DECLARE_DYNCREATE(RecordingThread)
public:
    RecordingThread() { m_bAutoDelete = FALSE; }

    BOOL InitInstance() override {
        log += "init;";
        sawSelf = AfxGetThread() == this;
        return initResult;
    }
    int ExitInstance() override {
        log += "exit;";
        return exitCode;
    }
    void Delete() override {
        log += "delete;";
        CWinThread::Delete();
    }

    std::string log;
    BOOL initResult = FALSE;
    int exitCode = 42;
    bool sawSelf = false;
};

IMPLEMENT_DYNCREATE(RecordingThread, CWinThread)

// A thread with a message loop that ends itself with exit code 7 when told.
class LoopThread : public CWinThread {
public:
    explicit LoopThread(HANDLE ready) : m_ready(ready) { m_bAutoDelete = FALSE; }
    BOOL InitInstance() override {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
        SetEvent(m_ready);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_USER + 1) {
            ++seen;
            if (msg->wParam == 99) PostQuitMessage(7);
            return TRUE;
        }
        return FALSE;
    }
    std::atomic<int> seen{0};

private:
    HANDLE m_ready;
};

// Tells the test through an event that it was destroyed.
class SelfDeletingThread : public CWinThread {
public:
    explicit SelfDeletingThread(HANDLE destroyed) : m_destroyed(destroyed) {}
    ~SelfDeletingThread() override { SetEvent(m_destroyed); }
    BOOL InitInstance() override { return FALSE; }

private:
    HANDLE m_destroyed;
};

DWORD ExitCodeOf(HANDLE thread) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    return code;
}

UINT WorkerProc(LPVOID parameter) {
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 5;
}

}  // namespace

TEST(WinThreadTest, SuspendedThreadRunsOnlyAfterResume) {
    RecordingThread thread;
    EXPECT_EQ(thread.m_hThread, nullptr);
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    ASSERT_NE(thread.m_hThread, nullptr);
    EXPECT_NE(thread.m_nThreadID, 0u);
    EXPECT_TRUE(thread.SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(thread.GetThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(WaitForSingleObject(thread.m_hThread, 20), WAIT_TIMEOUT);
    EXPECT_EQ(ExitCodeOf(thread.m_hThread), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_FALSE(thread.CreateThread());  // one object, one thread

    EXPECT_EQ(thread.ResumeThread(), 1u);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, INFINITE), WAIT_OBJECT_0);
    // InitInstance FALSE: straight to ExitInstance, whose result is the exit code; then
    // Delete, which keeps the object because auto-delete is off.
    EXPECT_EQ(thread.log, "init;exit;delete;");
    EXPECT_EQ(ExitCodeOf(thread.m_hThread), 42u);
    EXPECT_TRUE(thread.sawSelf);
}

TEST(WinThreadTest, MessageLoopEndsWithTheQuitCode) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    LoopThread thread(ready);
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(thread.PostThreadMessage(WM_USER + 1, 1, 0));
    EXPECT_TRUE(thread.PostThreadMessage(WM_USER + 1, 99, 0));
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(thread.seen.load(), 2);
    EXPECT_EQ(ExitCodeOf(thread.m_hThread), 7u);
    CloseHandle(ready);
}

TEST(WinThreadTest, AutoDeleteDestroysTheObjectAtTheEnd) {
    HANDLE destroyed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto* thread = new SelfDeletingThread(destroyed);
    ASSERT_TRUE(thread->CreateThread());
    EXPECT_EQ(WaitForSingleObject(destroyed, INFINITE), WAIT_OBJECT_0);
    CloseHandle(destroyed);
}

TEST(WinThreadTest, BeginThreadByClassAndByFunction) {
    CWinThread* created = AfxBeginThread(RUNTIME_CLASS(RecordingThread),
                                         THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(created->IsKindOf(RUNTIME_CLASS(RecordingThread)));
    EXPECT_EQ(created->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    created->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(created->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(static_cast<RecordingThread*>(created)->log, "init;exit;delete;");
    delete created;  // auto-delete is off for this class

    // A class without dynamic creation or not a thread gives null.
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWinThread)), nullptr);
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CObject)), nullptr);

    std::atomic<int> calls{0};
    CWinThread* worker =
        AfxBeginThread(WorkerProc, &calls, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(worker, nullptr);
    worker->m_bAutoDelete = FALSE;
    worker->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(worker->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(worker->m_hThread), 5u);
    EXPECT_EQ(calls.load(), 1);
    delete worker;
}

namespace {

class MapBase : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
};
class MapDerived : public MapBase {
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MapBase, CCmdTarget){WM_USER, 0, 0, 0, 1, nullptr},
    END_MESSAGE_MAP()

        BEGIN_MESSAGE_MAP(MapDerived, MapBase) END_MESSAGE_MAP()

}  // namespace

TEST(WinThreadTest, EmptyMessageMapChainsToItsBase) {
    MapDerived target;
    const AFX_MSGMAP* map = AfxGetMessageMap(&target);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(AfxFindMessageEntry(map->lpEntries, WM_USER, 0, 0), nullptr);
    const AFX_MSGMAP_ENTRY* hit = AfxFindMessageEntryInMap(map, WM_USER, 0, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->nSig, 1u);
    EXPECT_EQ(AfxFindMessageEntryInMap(map, WM_USER + 1, 0, 0), nullptr);
}
