#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/fw/afx.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "util/worker_thread.h"

namespace {

// A worker that counts its steps and its destruction.
class CountingThread : public PelmoWinThread {
public:
    CountingThread(PelmoThreadList* owner, BOOL finishAfterFirstStep, std::atomic<int>* destroyed)
        : PelmoWinThread(owner), finish_(finishAfterFirstStep), destroyed_(destroyed) {}
    ~CountingThread() override {
        if (destroyed_) ++*destroyed_;
    }
    BOOL WorkStep() override {
        ++steps;
        Sleep(1);
        return finish_;
    }
    HANDLE Handle() const { return m_hThread; }
    void RequestStop() { SetEvent(m_stopEvent); }
    HANDLE FinishedEvent() const { return m_finishedEvent; }

    std::atomic<int> steps{0};

private:
    BOOL finish_;
    std::atomic<int>* destroyed_;
};

TEST(PelmoWinThreadTest, HasDynamicRunTimeClass) {
    CRuntimeClass* cls = RUNTIME_CLASS(PelmoWinThread);
    EXPECT_STREQ(cls->m_lpszClassName, "PelmoWinThread");
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CWinThread)));
    EXPECT_EQ(CRuntimeClass::FromName("PelmoWinThread"), cls);
    CObject* object = cls->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(PelmoWinThread)));
    auto* thread = static_cast<PelmoWinThread*>(object);
    EXPECT_FALSE(thread->m_bAutoDelete);
    EXPECT_FALSE(IsWorkerThreadRunning(thread));
    EXPECT_TRUE(StopWorkerThread(thread));
}

TEST(PelmoWinThreadTest, NullArgumentsAndNeverStartedThreads) {
    EXPECT_FALSE(StartWorkerThread(nullptr, THREAD_PRIORITY_NORMAL));
    EXPECT_FALSE(StopWorkerThread(nullptr));
    EXPECT_FALSE(IsWorkerThreadRunning(nullptr));

    std::atomic<int> destroyed{0};
    auto* thread = new CountingThread(nullptr, FALSE, &destroyed);
    EXPECT_EQ(thread->Handle(), nullptr);
    EXPECT_FALSE(IsWorkerThreadRunning(thread));  // no handle yet
    EXPECT_TRUE(StopWorkerThread(thread));        // deleted without waiting
    EXPECT_EQ(destroyed, 1);

    // Stop on a thread that never ran has no loop to wait for either.
    auto* idle = new CountingThread(nullptr, FALSE, &destroyed);
    idle->Stop();
    EXPECT_EQ(destroyed, 2);
}

// The stop request is looked at before every step, the first included.
TEST(PelmoWinThreadTest, AStopAskedBeforeTheStartRunsNoStep) {
    std::atomic<int> destroyed{0};
    auto* thread = new CountingThread(nullptr, FALSE, &destroyed);
    thread->RequestStop();
    ASSERT_TRUE(StartWorkerThread(thread, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(WaitForSingleObject(thread->FinishedEvent(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(thread->steps, 0);
    EXPECT_TRUE(StopWorkerThread(thread));
    EXPECT_EQ(destroyed, 1);
}

// The framework refuses to start one object twice; the running thread is not deleted
// under itself.
TEST(PelmoWinThreadTest, ASecondStartIsRefusedAndDeletesNothing) {
    std::atomic<int> destroyed{0};
    auto* thread = new CountingThread(nullptr, FALSE, &destroyed);
    ASSERT_TRUE(StartWorkerThread(thread, THREAD_PRIORITY_NORMAL));
    EXPECT_FALSE(StartWorkerThread(thread, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(IsWorkerThreadRunning(thread));
    EXPECT_TRUE(StopWorkerThread(thread));
    EXPECT_EQ(destroyed, 1);
}

TEST(PelmoWinThreadTest, RegistersInItsOwnersListForItsLifetime) {
    PelmoThreadList list;
    std::atomic<int> destroyed{0};
    auto* first = new CountingThread(&list, FALSE, &destroyed);
    auto* second = new CountingThread(&list, FALSE, &destroyed);
    ASSERT_EQ(list.threads.GetCount(), 2);
    EXPECT_EQ(list.threads.GetHead(), static_cast<void*>(first));
    EXPECT_EQ(list.threads.GetTail(), static_cast<void*>(second));

    ASSERT_TRUE(StartWorkerThread(first, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_TRUE(IsWorkerThreadRunning(first));
    EXPECT_EQ(GetThreadPriority(first->Handle()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_TRUE(StopWorkerThread(first));
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(list.threads.GetCount(), 1);
    EXPECT_EQ(list.threads.GetHead(), static_cast<void*>(second));

    EXPECT_TRUE(StopWorkerThread(second));
    EXPECT_EQ(list.threads.GetCount(), 0);
}

// Another thread holds the owner's list until a message posted to this thread has been
// dispatched: registering and unregistering must pump while they wait for the list.
std::atomic<HANDLE> g_letGo{nullptr};

LRESULT CALLBACK LetGoWindowProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_APP) SetEvent(g_letGo.load());
    return 0;
}

class ListHolder {
public:
    explicit ListHolder(PelmoThreadList& list) {
        HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, &list, held] {
            CSingleLock lock(&list.mutex, TRUE);
            SetEvent(held);
            // Long enough that only the message can end it in time.
            releasedByMessage = WaitForSingleObject(letGo_, 10000) == WAIT_OBJECT_0;
        });
        WaitForSingleObject(held, INFINITE);
        CloseHandle(held);
    }
    ~ListHolder() {
        if (thread_.joinable()) thread_.join();
        CloseHandle(letGo_);
    }
    void Join() { thread_.join(); }
    HANDLE letGo() const { return letGo_; }

    std::atomic<bool> releasedByMessage{false};

private:
    HANDLE letGo_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread thread_;
};

TEST(PelmoWinThreadTest, RegistrationPumpsMessagesWhileTheListIsBusy) {
    HWND window = PelmoCreateBareWindow(&LetGoWindowProc);
    ASSERT_NE(window, nullptr);
    PelmoThreadList list;
    PelmoWinThread* thread = nullptr;
    {
        ListHolder holder(list);
        g_letGo = holder.letGo();
        ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));
        thread = new PelmoWinThread(&list);
        holder.Join();
        EXPECT_TRUE(holder.releasedByMessage);
    }
    EXPECT_EQ(list.threads.GetCount(), 1);
    {
        ListHolder holder(list);
        g_letGo = holder.letGo();
        ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));
        EXPECT_TRUE(StopWorkerThread(thread));  // never started: only deleted
        holder.Join();
        EXPECT_TRUE(holder.releasedByMessage);
    }
    EXPECT_EQ(list.threads.GetCount(), 0);
    g_letGo = nullptr;
    PelmoDestroyBareWindow(window);
}

TEST(PelmoWinThreadTest, BaseWorkStepWaitsForTheStopRequest) {
    PelmoThreadList list;
    auto* thread = new PelmoWinThread(&list);
    ASSERT_TRUE(StartWorkerThread(thread, THREAD_PRIORITY_NORMAL));
    HANDLE handle = thread->m_hThread;
    EXPECT_EQ(WaitForSingleObject(handle, 50), WAIT_TIMEOUT);  // still waiting
    EXPECT_TRUE(IsWorkerThreadRunning(thread));
    EXPECT_TRUE(StopWorkerThread(thread));
    EXPECT_EQ(list.threads.GetCount(), 0);
}

TEST(PelmoWinThreadTest, StopWorkerThreadDeletesAFinishedThreadWithoutWaiting) {
    PelmoThreadList list;
    std::atomic<int> destroyed{0};
    auto* thread = new CountingThread(&list, TRUE, &destroyed);
    ASSERT_TRUE(StartWorkerThread(thread, THREAD_PRIORITY_NORMAL));
    ASSERT_EQ(WaitForSingleObject(thread->Handle(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(thread->steps, 1);  // TRUE from the step ended the loop
    EXPECT_FALSE(IsWorkerThreadRunning(thread));
    EXPECT_EQ(destroyed, 0);  // the framework does not delete it
    EXPECT_EQ(list.threads.GetCount(), 1);

    EXPECT_TRUE(StopWorkerThread(thread));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list.threads.GetCount(), 0);
}

TEST(PelmoWinThreadTest, StopEndsABusyLoopBetweenSteps) {
    std::atomic<int> destroyed{0};
    auto* thread = new CountingThread(nullptr, FALSE, &destroyed);
    ASSERT_TRUE(StartWorkerThread(thread, THREAD_PRIORITY_NORMAL));
    while (thread->steps < 3) Sleep(1);
    EXPECT_TRUE(StopWorkerThread(thread));
    EXPECT_EQ(destroyed, 1);
}

// A long step that can finish only when the stopping thread dispatches a message the
// step posts to it: Stop has to keep pumping while it waits.
struct LongStepShared {
    HANDLE stepStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE messageHandled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
    std::atomic<bool> stepReturned{false};
    std::atomic<DWORD> handledOnThread{0};
    std::atomic<int> priorityWhenHandled{THREAD_PRIORITY_ERROR_RETURN};
    std::atomic<HANDLE> worker{nullptr};
    std::atomic<LONGLONG> handledAt{0};  // performance counter, nanoseconds
    ~LongStepShared() {
        CloseHandle(stepStarted);
        CloseHandle(messageHandled);
    }
};
LongStepShared* g_shared = nullptr;

LRESULT CALLBACK LongStepWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP && g_shared != nullptr) {
        g_shared->handledOnThread = GetCurrentThreadId();
        g_shared->priorityWhenHandled = GetThreadPriority(g_shared->worker.load());
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        g_shared->handledAt = now.QuadPart;
        SetEvent(g_shared->messageHandled);
        return 0;
    }
    (void)hwnd;
    (void)wParam;
    (void)lParam;
    return 0;
}

class LongStepThread : public PelmoWinThread {
public:
    explicit LongStepThread(LongStepShared* shared) : shared_(shared) {}
    BOOL WorkStep() override {
        SetEvent(shared_->stepStarted);
        PostMessageA(shared_->window, WM_APP, 0, 0);
        WaitForSingleObject(shared_->messageHandled, INFINITE);
        shared_->stepReturned = true;
        return FALSE;
    }

private:
    LongStepShared* shared_;
};

TEST(PelmoWinThreadTest, StopWaitsForTheStepWhileDispatchingMessages) {
    LongStepShared shared;
    g_shared = &shared;
    shared.window = PelmoCreateBareWindow(&LongStepWindowProc);
    ASSERT_NE(shared.window, nullptr);

    auto* thread = new LongStepThread(&shared);
    ASSERT_TRUE(StartWorkerThread(thread, THREAD_PRIORITY_NORMAL));
    shared.worker = thread->m_hThread;
    ASSERT_EQ(WaitForSingleObject(shared.stepStarted, 10000), WAIT_OBJECT_0);

    LARGE_INTEGER stopAt;
    QueryPerformanceCounter(&stopAt);
    EXPECT_TRUE(StopWorkerThread(thread));
    EXPECT_TRUE(shared.stepReturned);
    // Messages are dispatched only once a whole 1,000-ms slice of the wait has run out.
    EXPECT_GE(shared.handledAt.load() - stopAt.QuadPart, 1000LL * 1000 * 1000);
    EXPECT_EQ(shared.handledOnThread.load(), GetCurrentThreadId());
    EXPECT_EQ(shared.priorityWhenHandled.load(), THREAD_PRIORITY_HIGHEST);
    PelmoDestroyBareWindow(shared.window);
    g_shared = nullptr;
}

}  // namespace
