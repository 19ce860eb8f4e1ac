// Threads: suspended start, exit codes, priorities, waits on thread handles.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/kernel.h"

namespace {

struct Gate {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> runs{0};
    DWORD seen_id = 0;
    ~Gate() { CloseHandle(go); }
};

DWORD WINAPI WaitForGate(LPVOID p) {
    auto* g = static_cast<Gate*>(p);
    g->seen_id = GetCurrentThreadId();
    ++g->runs;
    WaitForSingleObject(g->go, INFINITE);
    return 42;
}

DWORD WINAPI LeaveEarly(LPVOID) { ExitThread(7); }

TEST(Thread, ExitCodeIsStillActiveUntilItEnds) {
    Gate g;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, WaitForGate, &g, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    SetEvent(g.go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(g.seen_id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_FALSE(CloseHandle(t));
    EXPECT_FALSE(GetExitCodeThread(t, &code));
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume) {
    Gate g;
    SetEvent(g.go);
    HANDLE t = CreateThread(nullptr, 0, WaitForGate, &g, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_EQ(g.runs.load(), 0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // Suspended twice needs two resumes.
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g.runs.load(), 1);
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(SuspendThread(t), static_cast<DWORD>(-1));  // a started thread cannot be
    CloseHandle(t);
}

TEST(Thread, ExitThreadSetsTheExitCode) {
    HANDLE t = CreateThread(nullptr, 0, LeaveEarly, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
}

TEST(Thread, ClosingTheHandleDoesNotStopTheThread) {
    Gate g;
    HANDLE t = CreateThread(nullptr, 0, WaitForGate, &g, 0, nullptr);
    while (g.runs.load() == 0) Sleep(1);
    ASSERT_TRUE(CloseHandle(t));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
    SetEvent(g.go);  // the thread still runs and ends normally
    Sleep(10);
}

TEST(Thread, PrioritiesAreKeptEvenWhenTheHostRefuses) {
    Gate g;
    SetEvent(g.go);
    HANDLE t = CreateThread(nullptr, 0, WaitForGate, &g, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    for (int p :
         {THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
          THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_IDLE, THREAD_PRIORITY_NORMAL}) {
        EXPECT_TRUE(SetThreadPriority(t, p)) << p;
        EXPECT_EQ(GetThreadPriority(t), p);
    }
    EXPECT_FALSE(SetThreadPriority(t, 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
    ResumeThread(t);
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_HIGHEST));  // while running
    WaitForSingleObject(t, INFINITE);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_HIGHEST);
    CloseHandle(t);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Thread, CurrentThreadPseudoHandle) {
    HANDLE self = GetCurrentThread();
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(self, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_BELOW_NORMAL);
    SetThreadPriority(self, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(self));  // closing it does nothing
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

TEST(Thread, WaitForManyThreads) {
    Gate g;
    HANDLE threads[4];
    for (HANDLE& t : threads) t = CreateThread(nullptr, 0, WaitForGate, &g, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, 20), WAIT_TIMEOUT);
    SetEvent(g.go);
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g.runs.load(), 4);
    for (HANDLE t : threads) CloseHandle(t);
}

TEST(Thread, NullStartIsRefused) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
