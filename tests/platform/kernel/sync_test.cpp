// Events, mutexes and waits: time-outs, reset modes, ownership, and bad handles.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"

namespace {

// Each test's handles closed on every path.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

TEST(Event, ManualResetStaysSignalledUntilReset) {
    Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(e.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    DWORD before = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - before, 29u);  // the time-out is really waited
    ASSERT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesOneWaitPerSet) {
    Handle e(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    SetEvent(e);  // does not count
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters) {
    Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0) ++woken;
    };
    std::thread a(waiter), b(waiter);
    SetEvent(e);
    // One waiter is released; the second set releases the other.
    while (woken.load() < 1) Sleep(1);
    Sleep(20);
    EXPECT_EQ(woken.load(), 1);
    SetEvent(e);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(Event, SetFromAnotherThreadWakesInfiniteWait) {
    Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::thread t([&] {
        Sleep(10);
        SetEvent(e);
    });
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    t.join();
}

TEST(Mutex, RecursiveForOwnerAndReleasedOnlyByOwner) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    ASSERT_NE(m.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion

    std::thread other([&] {
        EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT);
        SetLastError(0);
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    });
    other.join();

    EXPECT_TRUE(ReleaseMutex(m));
    // Still owned once: another thread still cannot have it.
    std::thread still([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
    still.join();
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));  // released more often than taken

    std::thread now([&] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    });
    now.join();
}

TEST(Mutex, InitialOwnerHoldsIt) {
    Handle m(CreateMutexA(nullptr, TRUE, nullptr));
    std::thread other([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
    other.join();
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(Mutex, WaiterGetsItWhenReleased) {
    Handle m(CreateMutexA(nullptr, TRUE, nullptr));
    std::atomic<bool> got{false};
    std::thread other([&] {
        EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
        got = true;
        ReleaseMutex(m);
    });
    Sleep(20);
    EXPECT_FALSE(got.load());
    ReleaseMutex(m);
    other.join();
    EXPECT_TRUE(got.load());
}

TEST(Mutex, OwnerEndingAbandonsIt) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
    owner.join();
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(m));  // the new owner owns it normally
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));

    // In a wait-all the code names the abandoned mutex.
    Handle e(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    std::thread again([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
    again.join();
    HANDLE both[] = {e, m};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 1000), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(Mutex, MutualExclusionUnderContention) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    int counter = 0;  // guarded by m only: TSan flags any hole
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
            ++counter;
            ReleaseMutex(m);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 6000);
}

TEST(Named, SameNameGivesSameObject) {
    Handle a(CreateEventA(nullptr, TRUE, FALSE, "kernel-test-event"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    Handle b(CreateEventA(nullptr, TRUE, FALSE, "kernel-test-event"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(a.h, b.h);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    // A name held by an event is no mutex.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "kernel-test-event"), nullptr);
}

TEST(WaitMultiple, AnyReturnsLowestSignalledIndex) {
    Handle e0(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle e1(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle e2(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE all[] = {e0, e1, e2};
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 10), WAIT_TIMEOUT);
    SetEvent(e2);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(e1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
}

TEST(WaitMultiple, AllTakesNothingUntilEverythingIsSignalled) {
    Handle e(CreateEventA(nullptr, FALSE, TRUE, nullptr));  // auto-reset, signalled
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    Handle gate(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE all[] = {e, m, gate};
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 10), WAIT_TIMEOUT);
    // The failed wait-all left the auto-reset event signalled.
    std::thread t([&] {
        Sleep(10);
        SetEvent(gate);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, INFINITE), WAIT_OBJECT_0);
    t.join();
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // taken by the wait
    std::thread other([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
    other.join();
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(WaitMultiple, BadArgumentsFail) {
    Handle e(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    HANDLE twice[] = {e, e};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    HANDLE with_bad[] = {e, reinterpret_cast<HANDLE>(0x7777)};
    EXPECT_EQ(WaitForMultipleObjects(2, with_bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Handles, ClosedHandleFailsCleanlyAndClosesOnce) {
    HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(e));
    ASSERT_TRUE(CloseHandle(m));
    for (HANDLE h : {e, m, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_FALSE(SetEvent(e));
    EXPECT_FALSE(ReleaseMutex(m));
    // A new object never gets a just-closed handle value.
    Handle fresh(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    EXPECT_NE(fresh.h, e);
    EXPECT_NE(fresh.h, m);
    // Objects of the wrong kind are refused.
    EXPECT_FALSE(ReleaseMutex(fresh));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Handles, CloseDuringWaitLetsTheWaitFinish) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread t([&] { result = WaitForSingleObject(e, 200); });
    Sleep(20);
    CloseHandle(e);
    t.join();
    // The object lived on for the waiter, which timed out normally.
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

// Another kind of kernel object (as the device loader adds): CloseHandle runs its own
// close once, and the waits refuse it.
struct CountingObject : pelmo::kernel::KernelObject {
    explicit CountingObject(std::atomic<int>* closes) : closes(closes) {}
    BOOL OnClose() override {
        ++*closes;
        return TRUE;
    }
    std::atomic<int>* closes;
};

TEST(Handles, OtherObjectKindsCloseThroughTheirOwnHook) {
    std::atomic<int> closes{0};
    HANDLE h = pelmo::kernel::InsertObject(std::make_shared<CountingObject>(&closes));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(pelmo::kernel::LookupAs<CountingObject>(h), nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(closes.load(), 1);
    EXPECT_EQ(pelmo::kernel::LookupAs<CountingObject>(h), nullptr);
}

}  // namespace
