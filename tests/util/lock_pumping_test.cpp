#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/fw/afx.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "util/lock_pumping.h"
#include "util/power_off_message.h"

namespace {

// Records the slice of every try the calling thread makes, then really tries.
thread_local std::vector<DWORD> t_slices;

BOOL RecordingTry(CSingleLock* lock, DWORD slice) {
    t_slices.push_back(slice);
    return lock->Lock(slice);
}

class SliceRecorder {
public:
    explicit SliceRecorder(LockPumpingTry tryLock = &RecordingTry)
        : previous_(SetLockPumpingTry(tryLock)) {
        t_slices.clear();
    }
    ~SliceRecorder() { SetLockPumpingTry(previous_); }

private:
    LockPumpingTry previous_;
};

// Holds a mutex on a thread of its own until released.
class Holder {
public:
    explicit Holder(CMutex& mutex)
        : release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          held_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([this, &mutex] {
            CSingleLock lock(&mutex, TRUE);
            SetEvent(held_);
            WaitForSingleObject(release_, INFINITE);
            lock.Unlock();
        });
        WaitForSingleObject(held_, INFINITE);
    }
    ~Holder() {
        Release();
        thread_.join();
        CloseHandle(release_);
        CloseHandle(held_);
    }
    void Release() { SetEvent(release_); }
    HANDLE releaseEvent() const { return release_; }

private:
    HANDLE release_;
    HANDLE held_;
    std::thread thread_;
};

TEST(LockPumpingTest, UncontendedLockTakesOneTry) {
    CMutex mutex;
    SliceRecorder recorder;
    CSingleLock lock(&mutex, FALSE);
    EXPECT_TRUE(LockPumping(&lock, INFINITE));
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(t_slices, (std::vector<DWORD>{2}));
}

TEST(LockPumpingTest, TimeoutFiveFailsAfterTwoThenFourMs) {
    CMutex mutex;
    Holder holder(mutex);
    SliceRecorder recorder;
    CSingleLock lock(&mutex, FALSE);
    EXPECT_FALSE(LockPumping(&lock, 5));
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(t_slices, (std::vector<DWORD>{2, 4}));
}

TEST(LockPumpingTest, TimeoutZeroFailsAfterOneTry) {
    CMutex mutex;
    Holder holder(mutex);
    SliceRecorder recorder;
    CSingleLock lock(&mutex, FALSE);
    EXPECT_FALSE(LockPumping(&lock, 0));
    EXPECT_EQ(t_slices, (std::vector<DWORD>{2}));
}

TEST(LockPumpingTest, RecursiveLockPassesAtOnce) {
    CMutex mutex;
    CSingleLock outer(&mutex, TRUE);
    ASSERT_TRUE(outer.IsLocked());
    SliceRecorder recorder;
    CSingleLock inner(&mutex, FALSE);
    EXPECT_TRUE(LockPumping(&inner, 0));
    EXPECT_EQ(t_slices, (std::vector<DWORD>{2}));
    inner.Unlock();
    outer.Unlock();

    // Both releases really happened: another thread gets the mutex now.
    std::atomic<bool> got{false};
    std::thread other([&] {
        CSingleLock lock(&mutex, FALSE);
        got = lock.Lock(0);
    });
    other.join();
    EXPECT_TRUE(got);
}

// A try that never succeeds until the given count, without spending real time.
thread_local int t_failuresLeft = 0;
BOOL FailingTry(CSingleLock*, DWORD slice) {
    t_slices.push_back(slice);
    return t_failuresLeft-- <= 0;
}

TEST(LockPumpingTest, SlicesDoubleUpTo2048AndStartAgain) {
    SliceRecorder recorder(&FailingTry);
    CMutex mutex;
    CSingleLock lock(&mutex, FALSE);

    t_failuresLeft = 14;
    EXPECT_TRUE(LockPumping(&lock, INFINITE));  // an infinite wait never gives up
    const std::vector<DWORD> cycle{2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 2, 4, 8, 16};
    EXPECT_EQ(t_slices, cycle);

    // 2 + 4 + ... + 2048 = 4094 ms spent is not more than 4094: one more try, then out.
    t_slices.clear();
    t_failuresLeft = 1000;
    EXPECT_FALSE(LockPumping(&lock, 4094));
    EXPECT_EQ(t_slices, std::vector<DWORD>(cycle.begin(), cycle.begin() + 12));

    t_slices.clear();
    EXPECT_FALSE(LockPumping(&lock, 6));
    EXPECT_EQ(t_slices, (std::vector<DWORD>{2, 4, 8}));
    EXPECT_FALSE(LockPumping(nullptr, INFINITE));
}

// The window procedure of the test's window: a posted WM_APP releases the holder.
std::atomic<HANDLE> g_releaseOnMessage{nullptr};
std::atomic<DWORD> g_handledOnThread{0};

LRESULT CALLBACK ReleasingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        g_handledOnThread = GetCurrentThreadId();
        SetEvent(g_releaseOnMessage.load());
        return 0;
    }
    (void)hwnd;
    (void)wParam;
    (void)lParam;
    return 0;
}


TEST(LockPumpingTest, WaitingThreadKeepsDispatchingItsMessages) {
    HWND window = PelmoCreateBareWindow(&ReleasingWindowProc);
    ASSERT_NE(window, nullptr);
    CMutex mutex;
    Holder holder(mutex);
    g_releaseOnMessage = holder.releaseEvent();
    g_handledOnThread = 0;
    ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));

    // The holder lets go only when the posted message is handled, so the wait can end
    // only because LockPumping dispatched it on this thread.
    SliceRecorder recorder;
    CSingleLock lock(&mutex, FALSE);
    EXPECT_TRUE(LockPumping(&lock, INFINITE));
    EXPECT_EQ(g_handledOnThread.load(), GetCurrentThreadId());
    EXPECT_GE(t_slices.size(), 2u);
    lock.Unlock();
    PelmoDestroyBareWindow(window);
}

std::atomic<int> g_counted{0};
LRESULT CALLBACK CountingWindowProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_APP) ++g_counted;
    return 0;
}

// A time-out of 0 is one try and nothing else: the posted message stays queued. A
// time-out of 5 tries twice, dispatching once between the tries.
TEST(LockPumpingTest, ShortTimeOutsDispatchOnlyBetweenTries) {
    HWND window = PelmoCreateBareWindow(&CountingWindowProc);
    ASSERT_NE(window, nullptr);
    CMutex mutex;
    Holder holder(mutex);
    struct Case {
        DWORD timeout;
        int dispatched;
    };
    for (const Case c : {Case{0, 0}, Case{5, 1}}) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        g_counted = 0;
        ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));
        CSingleLock lock(&mutex, FALSE);
        EXPECT_FALSE(LockPumping(&lock, c.timeout)) << c.timeout;
        EXPECT_EQ(g_counted, c.dispatched) << c.timeout;
        EXPECT_EQ(PeekMessageA(&msg, window, WM_APP, WM_APP, PM_NOREMOVE), c.dispatched == 0)
            << c.timeout;
    }
    PelmoDestroyBareWindow(window);
}

TEST(PumpMessagesTest, DispatchesEverythingWaiting) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND window = PelmoCreateBareWindow(&ReleasingWindowProc);
    ASSERT_NE(window, nullptr);
    g_releaseOnMessage = event;
    PostMessageA(window, WM_APP, 0, 0);
    PostMessageA(window, WM_APP + 1, 0, 0);
    PumpMessages();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    PelmoDestroyBareWindow(window);
    CloseHandle(event);
}

TEST(PowerOffMessageTest, IsRegisteredBeforeMain) {
    EXPECT_GE(g_powerOffMessage, 0xC000u);
    EXPECT_EQ(g_powerOffMessage, RegisterWindowMessageA("RWMPELMOTVAVIWRITERPOWEROFF"));
}

}  // namespace
