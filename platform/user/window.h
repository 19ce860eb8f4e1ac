// The object behind an HWND and the registry of live windows. The window system builds
// its windows on these handles; the queues need only what is here: the thread whose
// queue gets the window's posted messages, and its window procedure.
#pragma once

#include <atomic>

#include "platform/kernel/wintypes.h"
#include "platform/user/messages.h"

struct HWND__ {
    HWND__(DWORD thread, WNDPROC procedure) : thread_id(thread), proc(procedure) {}
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;
    virtual ~HWND__() = default;

    const DWORD thread_id;          // the creating thread; its queue gets the posted messages
    std::atomic<WNDPROC> proc;      // DispatchMessage calls it; subclassing stores a new one
    std::atomic<bool> valid{true};  // false once destroyed
};

// A window handle owned by the calling thread, with nothing but a window procedure.
// The window system's CreateWindowEx takes its handles from here too.
HWND PelmoCreateBareWindow(WNDPROC proc);
// Ends the handle: IsWindow turns FALSE at once, posts to it fail. The memory behind a
// destroyed handle stays readable for a long while, so a stale HWND is never a crash.
BOOL PelmoDestroyBareWindow(HWND hwnd);

BOOL WINAPI IsWindow(HWND hwnd);
