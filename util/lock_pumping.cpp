#include "util/lock_pumping.h"

#include "platform/user/user.h"

namespace {

thread_local LockPumpingTry t_tryLock = nullptr;

inline BOOL TryLock(CSingleLock* lock, DWORD slice) {
    if (t_tryLock != nullptr) return t_tryLock(lock, slice);
    return lock->Lock(slice);
}

}  // namespace

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

BOOL LockPumping(CSingleLock* lock, DWORD timeout) {
    if (lock == nullptr) return FALSE;
    constexpr double kFirstSlice = 2.0;
    constexpr double kLongestSlice = 2048.0;
    double slice = kFirstSlice;
    DWORD waited = 0;
    if (TryLock(lock, static_cast<DWORD>(slice))) return TRUE;
    for (;;) {
        waited += static_cast<DWORD>(slice);
        if (waited > timeout) {
            if (timeout != INFINITE) return FALSE;
            waited = 0;
        }
        PumpMessages();
        slice *= 2.0;
        if (slice > kLongestSlice) slice = kFirstSlice;
        if (TryLock(lock, static_cast<DWORD>(slice))) return TRUE;
    }
}

LockPumpingTry SetLockPumpingTry(LockPumpingTry tryLock) {
    const LockPumpingTry previous = t_tryLock;
    t_tryLock = tryLock;
    return previous;
}
