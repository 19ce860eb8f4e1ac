// Internal interface of the kernel objects: the handle table, the wait machinery and
// the per-thread bookkeeping. Other parts of the platform (the device loader, the
// message queues) build their own kinds of object on it; system code never includes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/wintypes.h"

namespace pelmo::kernel {

// Anything a HANDLE can name. The table holds one reference per handle; a waiting
// thread or a running thread may hold more, so an object can outlive its handle.
class WaitableObject;

class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // Called exactly once, by CloseHandle, after the handle has left the table and
    // with no platform lock held (a device's close reaches driver code). Its result is
    // CloseHandle's; on FALSE it should have set the last error.
    virtual BOOL OnClose() { return TRUE; }

    virtual WaitableObject* AsWaitable() { return nullptr; }
};

// The one lock behind the handle table and every waitable object's state. A single
// lock keeps WaitForMultipleObjects (wait-all included) simple and free of lock-order
// problems, and lets an uncontended wait take one lock only; the program has a handful
// of threads, so contention is no issue. Never destroy a kernel object while holding it.
std::mutex& SyncMutex();

// One waiting thread; objects notify it when their state changes.
struct Waiter {
    std::condition_variable cv;
};

// A kernel object threads can wait for. Every member below is called with SyncMutex()
// held; a derived class changes its state under that lock and then calls Notify().
class WaitableObject : public KernelObject {
public:
    WaitableObject* AsWaitable() override { return this; }

    // Whether a wait by thread `tid` would be satisfied now.
    virtual bool IsSignaled(DWORD tid) const = 0;
    // The wait by `tid` was satisfied: take what the wait takes (auto-reset, ownership).
    // Returns true when the object was an abandoned mutex.
    virtual bool Acquire(DWORD tid) = 0;

    void AddWaiter(Waiter* w) { waiters_.push_back(w); }
    void RemoveWaiter(Waiter* w);
    void Notify();

private:
    std::vector<Waiter*> waiters_;
};

// Waits for the objects as WaitForMultipleObjects does and returns its codes
// (WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT). `deadline` empty waits
// forever. The objects must stay alive for the call (hold a shared_ptr).
DWORD WaitOn(std::span<WaitableObject* const> objects, bool wait_all,
             std::optional<std::chrono::steady_clock::time_point> deadline);
// The same with SyncMutex() already held by `lock`.
DWORD WaitOnLocked(std::unique_lock<std::mutex>& lock, std::span<WaitableObject* const> objects,
                   bool wait_all, std::optional<std::chrono::steady_clock::time_point> deadline);

// Deadline for a time-out in milliseconds; INFINITE gives none.
std::optional<std::chrono::steady_clock::time_point> DeadlineAfter(DWORD milliseconds);

// Handle table. Handle values are never reused, so a stale handle stays invalid.
HANDLE InsertObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);
// Takes the object out of the table without calling OnClose (CloseHandle does that).
std::shared_ptr<KernelObject> RemoveObject(HANDLE handle);

// With SyncMutex() held; the pointer is good while the lock is.
KernelObject* LookupObjectLocked(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

// Looks a waitable object up, GetCurrentThread()'s pseudo-handle included.
std::shared_ptr<WaitableObject> LookupWaitable(HANDLE handle);
// The same with SyncMutex() held.
WaitableObject* LookupWaitableLocked(HANDLE handle);

// Threads. Every thread that touches the platform gets a thread id of its own
// (never reused); ids of threads made by CreateThread are known before they start.
bool IsLiveThreadId(DWORD tid);

// Runs `hook(tid)` on every thread that ends after it was registered, on that thread,
// before its handle is signalled. Used by the message queues to drop a thread's queue.
void AddThreadExitHook(std::function<void(DWORD tid)> hook);

// Between the kernel's own files: abandons the mutexes the calling thread still owns
// (it is ending).
void AbandonOwnedMutexes();

// Win32 error code for an errno value.
DWORD ErrorFromErrno(int err);

}  // namespace pelmo::kernel
