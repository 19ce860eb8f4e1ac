// Events, mutexes and the waits on every waitable object.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"

namespace pelmo::kernel {

std::mutex& SyncMutex() {
    static std::mutex* lock = new std::mutex;  // never destroyed: used up to the last thread's exit
    return *lock;
}

void WaitableObject::RemoveWaiter(Waiter* w) {
    auto it = std::find(waiters_.begin(), waiters_.end(), w);
    if (it != waiters_.end()) waiters_.erase(it);
}

void WaitableObject::Notify() {
    for (Waiter* w : waiters_) w->cv.notify_one();
}

std::optional<std::chrono::steady_clock::time_point> DeadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE) return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

namespace {

// Takes the objects if the wait is satisfied now; called with SyncMutex() held.
std::optional<DWORD> TrySatisfy(std::span<WaitableObject* const> objects, bool wait_all,
                                DWORD tid) {
    if (wait_all) {
        for (WaitableObject* o : objects)
            if (!o->IsSignaled(tid)) return std::nullopt;
        std::optional<DWORD> abandoned;  // the first abandoned mutex, as the platform says
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->Acquire(tid) && !abandoned) abandoned = static_cast<DWORD>(i);
        return abandoned ? WAIT_ABANDONED_0 + *abandoned : WAIT_OBJECT_0;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignaled(tid)) {
            bool abandoned = objects[i]->Acquire(tid);
            return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
        }
    }
    return std::nullopt;
}

}  // namespace

DWORD WaitOn(std::span<WaitableObject* const> objects, bool wait_all,
             std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(SyncMutex());
    return WaitOnLocked(lock, objects, wait_all, deadline);
}

DWORD WaitOnLocked(std::unique_lock<std::mutex>& lock, std::span<WaitableObject* const> objects,
                   bool wait_all, std::optional<std::chrono::steady_clock::time_point> deadline) {
    const DWORD tid = GetCurrentThreadId();
    if (auto r = TrySatisfy(objects, wait_all, tid)) return *r;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return WAIT_TIMEOUT;

    Waiter waiter;
    for (WaitableObject* o : objects) o->AddWaiter(&waiter);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        bool timed_out = false;
        if (deadline)
            timed_out = waiter.cv.wait_until(lock, *deadline) == std::cv_status::timeout;
        else
            waiter.cv.wait(lock);
        if (auto r = TrySatisfy(objects, wait_all, tid)) {
            result = *r;
            break;
        }
        if (timed_out) break;
    }
    for (WaitableObject* o : objects) o->RemoveWaiter(&waiter);
    return result;
}

namespace {

class EventObject final : public WaitableObject {
public:
    EventObject(bool manual, bool signaled) : manual_(manual), signaled_(signaled) {}
    bool IsSignaled(DWORD) const override { return signaled_; }
    bool Acquire(DWORD) override {
        if (!manual_) signaled_ = false;
        return false;
    }
    void Set() {
        signaled_ = true;
        Notify();
    }
    void Reset() { signaled_ = false; }

private:
    const bool manual_;
    bool signaled_;
};

class MutexObject;

// Every mutex, so that those a thread still owns when it ends can be abandoned. Its own
// lock (taken inside SyncMutex(), never around it) lets a mutex be destroyed anywhere.
struct MutexList {
    std::mutex lock;
    std::unordered_set<MutexObject*> all;
};
MutexList& Mutexes() {
    static MutexList* list = new MutexList;
    return *list;
}

class MutexObject final : public WaitableObject {
public:
    MutexObject() {
        std::lock_guard guard(Mutexes().lock);
        Mutexes().all.insert(this);
    }
    ~MutexObject() override {
        std::lock_guard guard(Mutexes().lock);
        Mutexes().all.erase(this);
    }
    bool IsSignaled(DWORD tid) const override { return owner_ == 0 || owner_ == tid; }
    bool Acquire(DWORD tid) override;
    // Returns false when `tid` does not own the mutex.
    bool Release(DWORD tid);
    // The owner ended without releasing it.
    void Abandon(DWORD tid) {
        if (owner_ != tid) return;
        owner_ = 0;
        count_ = 0;
        abandoned_ = true;
        Notify();
    }

private:
    DWORD owner_ = 0;
    DWORD count_ = 0;
    bool abandoned_ = false;
};

bool MutexObject::Acquire(DWORD tid) {
    if (owner_ == tid) {
        ++count_;
        return false;
    }
    owner_ = tid;
    count_ = 1;
    bool was_abandoned = abandoned_;
    abandoned_ = false;
    return was_abandoned;
}

bool MutexObject::Release(DWORD tid) {
    if (owner_ != tid || count_ == 0) return false;
    if (--count_ > 0) return true;
    owner_ = 0;
    Notify();
    return true;
}

// Named objects are shared within the process.
struct NameRegistry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<KernelObject>> objects;
};
NameRegistry& Names() {
    static NameRegistry* names = new NameRegistry;
    return *names;
}

template <class T, class Make>
HANDLE CreateNamed(LPCSTR name, Make make) {
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return InsertObject(make());
    }
    NameRegistry& names = Names();
    std::lock_guard guard(names.lock);
    auto& slot = names.objects[name];
    if (std::shared_ptr<KernelObject> existing = slot.lock()) {
        if (!std::dynamic_pointer_cast<T>(existing)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HANDLE h = InsertObject(existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
    std::shared_ptr<T> object = make();
    slot = object;
    SetLastError(ERROR_SUCCESS);
    return InsertObject(object);
}

}  // namespace

void AbandonOwnedMutexes() {
    const DWORD tid = GetCurrentThreadId();
    std::lock_guard lock(SyncMutex());
    std::lock_guard guard(Mutexes().lock);
    for (MutexObject* m : Mutexes().all) m->Abandon(tid);
}

}  // namespace pelmo::kernel

using namespace pelmo::kernel;

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state,
                           LPCSTR name) {
    return CreateNamed<EventObject>(name, [&] {
        return std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE);
    });
}

namespace {

// With SyncMutex() held.
template <class T>
T* LookupLocked(HANDLE handle) {
    return dynamic_cast<T*>(LookupObjectLocked(handle));
}

}  // namespace

namespace {

template <class Change>
BOOL ChangeEvent(HANDLE event, Change change) {
    std::unique_lock lock(SyncMutex());
    EventObject* e = LookupLocked<EventObject>(event);
    if (!e) {
        lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    change(*e);
    return TRUE;
}

}  // namespace

BOOL WINAPI SetEvent(HANDLE event) {
    return ChangeEvent(event, [](EventObject& e) { e.Set(); });
}

BOOL WINAPI ResetEvent(HANDLE event) {
    return ChangeEvent(event, [](EventObject& e) { e.Reset(); });
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
    HANDLE h = CreateNamed<MutexObject>(name, [] { return std::make_shared<MutexObject>(); });
    // Like the platform, an existing named mutex is not taken over.
    if (h && initial_owner && GetLastError() != ERROR_ALREADY_EXISTS) {
        auto m = LookupAs<MutexObject>(h);
        std::lock_guard lock(SyncMutex());
        m->Acquire(GetCurrentThreadId());
    }
    return h;
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
    const DWORD tid = GetCurrentThreadId();
    std::unique_lock lock(SyncMutex());
    MutexObject* m = LookupLocked<MutexObject>(mutex);
    DWORD error = !m ? ERROR_INVALID_HANDLE : m->Release(tid) ? ERROR_SUCCESS : ERROR_NOT_OWNER;
    lock.unlock();
    if (error == ERROR_SUCCESS) return TRUE;
    SetLastError(error);
    return FALSE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    const DWORD tid = GetCurrentThreadId();
    // Holds the object for a wait that blocks; declared first so that it is released
    // after the lock (no kernel object is destroyed under the lock).
    std::shared_ptr<KernelObject> keep;
    std::unique_lock lock(SyncMutex());
    WaitableObject* object = LookupWaitableLocked(handle);
    if (!object) {
        lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The common case, an uncontended mutex or a set event, takes nothing more.
    if (object->IsSignaled(tid)) return object->Acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    keep = object->shared_from_this();
    return WaitOnLocked(lock, std::span<WaitableObject* const>(&object, 1), false,
                        DeadlineAfter(milliseconds));
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                    DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<WaitableObject>> objects;
    std::vector<WaitableObject*> raw;
    objects.reserve(count);
    raw.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<WaitableObject> o = LookupWaitable(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        raw.push_back(o.get());
        objects.push_back(std::move(o));
    }
    if (wait_all) {
        // Waiting for one object twice in a wait-all is refused, as on the classic platform.
        std::vector<WaitableObject*> sorted = raw;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }
    return WaitOn(raw, wait_all != FALSE, DeadlineAfter(milliseconds));
}
