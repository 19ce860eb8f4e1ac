// The message pump and the lock wait that keeps a waiting thread's windows alive.
#pragma once

#include "platform/fw/afx.h"
#include "platform/fw/csync.h"

// Dispatches every message waiting for the calling thread.
void PumpMessages();

// Acquires lock, trying in slices of 2, 4, ... 2,048 ms (then 2 again) and dispatching
// the calling thread's messages between tries. TRUE when acquired, FALSE when more than
// timeout milliseconds were spent; an INFINITE timeout never gives up.
BOOL LockPumping(CSingleLock* lock, DWORD timeout);

// Holds a synchronisation object locked for the scope, taken with LockPumping and no
// time-out, so that the waiting thread's windows keep working meanwhile.
class PumpedLock {
public:
    explicit PumpedLock(CSyncObject* object) : m_lock(object, FALSE) {
        LockPumping(&m_lock, INFINITE);
    }
    PumpedLock(const PumpedLock&) = delete;
    PumpedLock& operator=(const PumpedLock&) = delete;

    void Unlock() { m_lock.Unlock(); }

private:
    CSingleLock m_lock;
};

// One try of LockPumping: lock with a time-out of slice milliseconds. Replaceable per
// thread so that tests can watch the slices; null restores the plain try.
using LockPumpingTry = BOOL (*)(CSingleLock* lock, DWORD slice);
// Installs tryLock for the calling thread and returns the one it replaces.
LockPumpingTry SetLockPumpingTry(LockPumpingTry tryLock);
