// Internal interface between the message queues and the window system. System code
// never includes it.
//
// Retrieval order in PeekMessage / GetMessage, as on the classic platform:
//   1. messages other threads sent (hooks.process_sent, run with no lock held),
//   2. posted messages (PostMessage, PostThreadMessage, TranslateMessage's WM_CHAR),
//   3. WM_QUIT from PostQuitMessage,
//   4. messages the window system makes on demand: input, WM_PAINT, WM_TIMER
//      (hooks.next_generated, with no lock held).
// Whoever changes what step 1 or 4 would find for a thread calls WakeThread for it, so
// a thread blocked in GetMessage / MsgWaitForMultipleObjects looks again; a thread
// waiting for a timer is woken at hooks.next_due.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/kernel/wintypes.h"
#include "platform/user/messages.h"

namespace pelmo::user {

struct WindowSystemHooks {
    // Step 1: runs the messages other threads sent to the calling thread; true if any ran.
    std::function<bool()> process_sent;
    // Step 4: the next generated message for thread `tid` that fits the filter (hwnd as
    // PeekMessage takes it), taken out when `remove`.
    std::function<bool(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove)>
        next_generated;
    // When the thread's next timer falls due, if it has one.
    std::function<std::optional<std::chrono::steady_clock::time_point>(DWORD tid)> next_due;
    // The cursor position stamped on posted messages (screen coordinates).
    std::function<POINT()> cursor_pos;
    // Key state for TranslateMessage (GetKeyState's meaning: bit 15 down, bit 0 toggled).
    // Without it, the queue keeps the state of the key messages each thread retrieved.
    std::function<SHORT(int vk)> key_state;
};

// Installs the hooks (once, when the window system starts; later calls replace them).
void SetWindowSystemHooks(WindowSystemHooks hooks);

// Something for thread `tid` may be ready in step 1 or 4.
void WakeThread(DWORD tid);
// The same, saying what kind (QS_* bits), so that a wait's wake mask can tell.
void WakeThreadFor(DWORD tid, DWORD qs_bits);

// The last message the calling thread retrieved (GetMessagePos, GetMessageTime).
MSG LastMessage();

// The queue's own key state for the calling thread (see WindowSystemHooks::key_state).
SHORT QueueKeyState(int vk);

// Whether a message fits a retrieval filter as PeekMessage takes it: hwnd (null: any,
// -1: thread messages only) and a message range (0, 0: all; a reversed range wraps).
bool MessageMatches(const MSG& m, HWND filter, UINT min, UINT max);

// Whether the calling thread has a queue, without making one (for tests).
bool HasQueue(DWORD tid);

}  // namespace pelmo::user
