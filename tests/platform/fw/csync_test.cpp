#include "platform/fw/csync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs body on another thread and waits for it, so that ownership checks see a
// different owner.
template <class F>
void OnOtherThread(F body) {
    std::thread t(body);
    t.join();
}

}  // namespace

TEST(SyncTest, SingleLockIsRecursiveForItsOwner) {
    CMutex mutex;
    CSingleLock outer(&mutex);
    EXPECT_FALSE(outer.IsLocked());
    EXPECT_TRUE(outer.Lock());
    {
        CSingleLock inner(&mutex, TRUE);
        EXPECT_TRUE(inner.IsLocked());
        EXPECT_TRUE(inner.Lock(0));  // already held: no second count
    }
    // Still owned through outer: another thread cannot take it.
    OnOtherThread([&] {
        CSingleLock other(&mutex);
        EXPECT_FALSE(other.Lock(0));
        EXPECT_FALSE(other.IsLocked());
    });
    EXPECT_TRUE(outer.Unlock());
    EXPECT_FALSE(outer.IsLocked());
    EXPECT_TRUE(outer.Unlock());  // unlocking a lock not held is harmless
    OnOtherThread([&] {
        CSingleLock other(&mutex);
        EXPECT_TRUE(other.Lock(0));
    });
}

TEST(SyncTest, LockTimesOutWhileAnotherThreadHoldsTheMutex) {
    CMutex mutex;
    CEvent held(FALSE, TRUE);
    CEvent release(FALSE, TRUE);
    std::thread holder([&] {
        CSingleLock lock(&mutex, TRUE);
        held.SetEvent();
        WaitForSingleObject(release, INFINITE);
        // The destructor releases the mutex.
    });
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);

    CSingleLock lock(&mutex);
    EXPECT_FALSE(lock.Lock(0));
    EXPECT_FALSE(lock.Lock(20));
    EXPECT_FALSE(lock.IsLocked());

    release.SetEvent();
    EXPECT_TRUE(lock.Lock(INFINITE));
    EXPECT_TRUE(lock.IsLocked());
    holder.join();
}

TEST(SyncTest, DestructorReleasesAndManyThreadsExclude) {
    CMutex mutex;
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    auto work = [&] {
        for (int i = 0; i < 500; ++i) {
            CSingleLock lock(&mutex, TRUE);
            if (inside.fetch_add(1) != 0) overlap = true;
            ++counter;
            inside.fetch_sub(1);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 1500);
    EXPECT_FALSE(overlap);
}

TEST(SyncTest, InitiallyOwnedMutexAndEvents) {
    CMutex owned(TRUE);
    OnOtherThread([&] {
        CSingleLock other(&owned);
        EXPECT_FALSE(other.Lock(0));
    });
    EXPECT_TRUE(owned.Unlock());

    CEvent manual(FALSE, TRUE);
    CSingleLock wait(&manual);
    EXPECT_FALSE(wait.Lock(0));
    manual.SetEvent();
    EXPECT_TRUE(wait.Lock(0));
    wait.Unlock();
    EXPECT_TRUE(wait.Lock(0));  // manual reset: still set
    wait.Unlock();
    manual.ResetEvent();
    EXPECT_FALSE(wait.Lock(0));

    CEvent automatic(TRUE, FALSE);
    EXPECT_TRUE(automatic.Lock(0));
    EXPECT_FALSE(automatic.Lock(0));  // auto reset: consumed

    CSingleLock none(nullptr);
    EXPECT_FALSE(none.Lock(0));
}
