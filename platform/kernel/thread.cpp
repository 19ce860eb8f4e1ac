// Threads on pthreads: suspended start, exit codes, priorities as nice values.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"

namespace pelmo::kernel {
namespace {

#define PELMO_CURRENT_THREAD_PSEUDO_HANDLE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)))

class ThreadObject final : public WaitableObject {
public:
    explicit ThreadObject(DWORD id) : id(id) {}
    bool IsSignaled(DWORD) const override { return exited; }
    bool Acquire(DWORD) override { return false; }

    const DWORD id;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    // Guarded by SyncMutex().
    DWORD suspend_count = 0;
    bool running = false;  // left the suspended start
    bool exited = false;
    DWORD exit_code = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    pid_t host_tid = 0;
    std::condition_variable resumed;
};

struct ThreadRegistry {
    std::mutex lock;
    std::set<DWORD> live;
    std::vector<std::function<void(DWORD)>> exit_hooks;
};
ThreadRegistry& Registry() {
    static ThreadRegistry* registry = new ThreadRegistry;
    return *registry;
}

std::atomic<DWORD> g_next_thread_id{0x100};

DWORD NewThreadId() {
    DWORD id = g_next_thread_id.fetch_add(4);
    ThreadRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.live.insert(id);
    return id;
}

void ThreadEnded(DWORD id) {
    ThreadRegistry& r = Registry();
    std::vector<std::function<void(DWORD)>> hooks;
    {
        // No longer live first, so that nothing new is made for the thread after its
        // hooks have cleaned up.
        std::lock_guard guard(r.lock);
        r.live.erase(id);
        hooks = r.exit_hooks;
    }
    for (auto& hook : hooks) hook(id);
    AbandonOwnedMutexes();
}

// The calling thread's own record. Threads not made by CreateThread (the main thread,
// host library threads) get theirs on first use and end it in its destructor.
struct CurrentThread {
    DWORD id = 0;
    bool ours = false;
    DWORD pending_exit_code = 0;
    std::shared_ptr<ThreadObject> object;

    ~CurrentThread() {
        if (id == 0 || ours) return;
        ThreadEnded(id);
        if (object) {
            std::lock_guard lock(SyncMutex());
            object->exited = true;
            object->exit_code = 0;
            object->Notify();
        }
    }
};
thread_local CurrentThread t_current;

DWORD CurrentId() {
    if (t_current.id == 0) t_current.id = NewThreadId();
    return t_current.id;
}

std::shared_ptr<ThreadObject> CurrentObject() {
    if (!t_current.object) {
        auto object = std::make_shared<ThreadObject>(CurrentId());
        object->running = true;
        object->host_tid = static_cast<pid_t>(syscall(SYS_gettid));
        t_current.object = object;
    }
    return t_current.object;
}

std::shared_ptr<ThreadObject> LookupThread(HANDLE handle) {
    if (handle == PELMO_CURRENT_THREAD_PSEUDO_HANDLE) return CurrentObject();
    return LookupAs<ThreadObject>(handle);
}

bool ValidPriority(int p) {
    switch (p) {
        case THREAD_PRIORITY_IDLE:
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
        case THREAD_PRIORITY_TIME_CRITICAL: return true;
        default: return false;
    }
}

// The process's nice value when the kernel was first used is "normal".
int BaseNice() {
    static const int base = [] {
        errno = 0;
        int n = getpriority(PRIO_PROCESS, 0);
        return errno ? 0 : n;
    }();
    return base;
}

// Best effort: an unprivileged host refuses to lower a nice value, which is fine.
void ApplyNice(pid_t host_tid, int priority) {
    if (host_tid == 0) return;
    int offset = 0;
    switch (priority) {
        case THREAD_PRIORITY_IDLE: offset = 19; break;
        case THREAD_PRIORITY_LOWEST: offset = 4; break;
        case THREAD_PRIORITY_BELOW_NORMAL: offset = 2; break;
        case THREAD_PRIORITY_ABOVE_NORMAL: offset = -2; break;
        case THREAD_PRIORITY_HIGHEST: offset = -4; break;
        case THREAD_PRIORITY_TIME_CRITICAL: offset = -20; break;
        default: break;
    }
    int nice = std::clamp(BaseNice() + offset, -20, 19);
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(host_tid), nice);
}

// Runs the thread's body and records its end even when it leaves through ExitThread
// (pthread_exit unwinds the stack, so the destructor below runs).
struct ThreadFinish {
    std::shared_ptr<ThreadObject> self;
    ~ThreadFinish() {
        ThreadEnded(self->id);
        std::lock_guard lock(SyncMutex());
        self->exited = true;
        self->exit_code = t_current.pending_exit_code;
        self->Notify();
    }
};

void* ThreadMain(void* arg) {
    std::shared_ptr<ThreadObject> self =
        std::move(*static_cast<std::shared_ptr<ThreadObject>*>(arg));
    delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
    t_current.id = self->id;
    t_current.ours = true;
    t_current.object = self;
    int priority;
    pid_t host_tid = static_cast<pid_t>(syscall(SYS_gettid));
    {
        std::unique_lock lock(SyncMutex());
        self->host_tid = host_tid;
        self->resumed.wait(lock, [&] { return self->suspend_count == 0; });
        self->running = true;
        priority = self->priority;
    }
    ApplyNice(host_tid, priority);
    ThreadFinish finish{self};
    t_current.pending_exit_code = self->start(self->parameter);
    return nullptr;
}

}  // namespace

WaitableObject* LookupWaitableLocked(HANDLE handle) {
    if (handle == PELMO_CURRENT_THREAD_PSEUDO_HANDLE) return CurrentObject().get();
    KernelObject* object = LookupObjectLocked(handle);
    return object ? object->AsWaitable() : nullptr;
}

std::shared_ptr<WaitableObject> LookupWaitable(HANDLE handle) {
    if (handle == PELMO_CURRENT_THREAD_PSEUDO_HANDLE) return CurrentObject();
    return LookupAs<WaitableObject>(handle);
}

bool IsLiveThreadId(DWORD tid) {
    ThreadRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    return r.live.count(tid) != 0;
}

void AddThreadExitHook(std::function<void(DWORD tid)> hook) {
    ThreadRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.exit_hooks.push_back(std::move(hook));
}

}  // namespace pelmo::kernel

using namespace pelmo::kernel;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, size_t stack_size, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD thread_id) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    (void)BaseNice();
    auto object = std::make_shared<ThreadObject>(NewThreadId());
    object->start = start;
    object->parameter = parameter;
    object->suspend_count = (flags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t default_size = 0;
    pthread_attr_getstacksize(&attr, &default_size);
    // Smaller stacks than the host's default buy nothing here and break sanitizer builds.
    if (stack_size > default_size) pthread_attr_setstacksize(&attr, stack_size);

    HANDLE handle = InsertObject(object);
    auto* arg = new std::shared_ptr<ThreadObject>(object);
    pthread_t pt;
    int err = pthread_create(&pt, &attr, ThreadMain, arg);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete arg;
        RemoveObject(handle);
        {
            std::lock_guard guard(Registry().lock);
            Registry().live.erase(object->id);
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (thread_id) *thread_id = object->id;
    return handle;
}

DWORD WINAPI ResumeThread(HANDLE thread) {
    auto t = LookupThread(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard lock(SyncMutex());
    DWORD previous = t->suspend_count;
    if (t->suspend_count > 0 && --t->suspend_count == 0) t->resumed.notify_all();
    return previous;
}

DWORD WINAPI SuspendThread(HANDLE thread) {
    auto t = LookupThread(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard lock(SyncMutex());
    if (t->running || t->exited) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return static_cast<DWORD>(-1);
    }
    return t->suspend_count++;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
    auto t = LookupThread(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!ValidPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pid_t host_tid = 0;
    {
        std::lock_guard lock(SyncMutex());
        t->priority = priority;
        if (t->running && !t->exited) host_tid = t->host_tid;
    }
    ApplyNice(host_tid, priority);
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE thread) {
    auto t = LookupThread(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard lock(SyncMutex());
    return t->priority;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
    auto t = LookupThread(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!exit_code) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(SyncMutex());
    *exit_code = t->exited ? t->exit_code : STILL_ACTIVE;
    return TRUE;
}

void WINAPI ExitThread(DWORD exit_code) {
    t_current.pending_exit_code = exit_code;
    pthread_exit(nullptr);
}

DWORD WINAPI GetCurrentThreadId() { return CurrentId(); }

HANDLE WINAPI GetCurrentThread() { return PELMO_CURRENT_THREAD_PSEUDO_HANDLE; }
