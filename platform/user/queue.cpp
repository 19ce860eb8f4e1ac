// Per-thread message queues.
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"
#include "platform/user/queue.h"
#include "platform/user/user.h"

namespace pelmo::user {
namespace {

using Clock = std::chrono::steady_clock;

// The platform refuses posts beyond this many waiting messages; so do we, so that a
// runaway poster cannot eat the memory.
constexpr size_t kMaxPosted = 10000;

// What a waiting owner thread waits for: arrivals it has not looked at yet.
// Guarded by the kernel's SyncMutex(), like every waitable object.
class QueueSignal final : public kernel::WaitableObject {
public:
    bool IsSignaled(DWORD) const override { return (new_bits & wake_mask) != 0; }
    bool Acquire(DWORD) override { return false; }

    DWORD new_bits = 0;
    DWORD wake_mask = QS_ALLINPUT;
};

struct Queue {
    explicit Queue(DWORD tid) : tid(tid), signal(std::make_shared<QueueSignal>()) {}

    void Arrived(DWORD bits) {
        std::lock_guard sync(kernel::SyncMutex());
        signal->new_bits |= bits;
        signal->Notify();
    }
    // The owner looks at its queue now: what arrived so far counts as seen.
    void Looked() {
        std::lock_guard sync(kernel::SyncMutex());
        signal->new_bits = 0;
        last_look = Clock::now();
    }

    const DWORD tid;
    const std::shared_ptr<QueueSignal> signal;
    Clock::time_point last_look{};  // owner thread only

    std::mutex lock;  // taken before SyncMutex(), never after
    std::deque<MSG> posted;
    bool quit = false;
    int quit_code = 0;
};

struct QueueRegistry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
};

QueueRegistry& Queues() {
    static QueueRegistry* registry = [] {
        auto* r = new QueueRegistry;
        // A thread's queue and what waits in it go when the thread ends.
        kernel::AddThreadExitHook([r](DWORD tid) {
            std::shared_ptr<Queue> gone;
            std::lock_guard guard(r->lock);
            auto it = r->queues.find(tid);
            if (it == r->queues.end()) return;
            gone = std::move(it->second);
            r->queues.erase(it);
        });
        return r;
    }();
    return *registry;
}

// The queue of thread `tid`; made on demand for a live thread.
std::shared_ptr<Queue> QueueOf(DWORD tid) {
    QueueRegistry& r = Queues();
    bool own = tid == GetCurrentThreadId();
    std::lock_guard guard(r.lock);
    auto it = r.queues.find(tid);
    if (it != r.queues.end()) return it->second;
    if (!own && !kernel::IsLiveThreadId(tid)) return nullptr;
    auto q = std::make_shared<Queue>(tid);
    r.queues.emplace(tid, q);
    return q;
}

std::shared_ptr<Queue> OwnQueue() { return QueueOf(GetCurrentThreadId()); }

struct HookState {
    std::mutex lock;
    std::shared_ptr<const WindowSystemHooks> hooks = std::make_shared<WindowSystemHooks>();
};
HookState& Hooks() {
    static HookState* state = new HookState;
    return *state;
}
std::shared_ptr<const WindowSystemHooks> CurrentHooks() {
    HookState& h = Hooks();
    std::lock_guard guard(h.lock);
    return h.hooks;
}

thread_local MSG t_last_message{};
thread_local BYTE t_keys[256]{};  // bit 7: down, bit 0: toggled

void NoteKey(int vk, bool down) {
    BYTE& k = t_keys[vk & 0xFF];
    if (down) {
        if (!(k & 0x80)) k ^= 0x01;
        k |= 0x80;
    } else {
        k &= static_cast<BYTE>(~0x80);
    }
}

// The thread's own key state follows the input messages it retrieves, as on the classic platform.
void NoteRetrieved(const MSG& m) {
    t_last_message = m;
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
            int vk = static_cast<int>(m.wParam & 0xFF);
            NoteKey(vk, down);
            if (vk == 0xA0 || vk == 0xA1) NoteKey(0x10, down);  // left/right shift: shift
            if (vk == 0xA2 || vk == 0xA3) NoteKey(0x11, down);  // control
            if (vk == 0xA4 || vk == 0xA5) NoteKey(0x12, down);  // alt
            break;
        }
        case WM_LBUTTONDOWN: NoteKey(0x01, true); break;
        case WM_LBUTTONUP: NoteKey(0x01, false); break;
        case WM_RBUTTONDOWN: NoteKey(0x02, true); break;
        case WM_RBUTTONUP: NoteKey(0x02, false); break;
        case WM_MBUTTONDOWN: NoteKey(0x04, true); break;
        case WM_MBUTTONUP: NoteKey(0x04, false); break;
        default: break;
    }
}

bool Peek(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    std::shared_ptr<Queue> q = OwnQueue();
    q->Looked();
    auto hooks = CurrentHooks();
    if (hooks->process_sent) hooks->process_sent();
    bool found = false;
    {
        std::lock_guard guard(q->lock);
        auto it = std::find_if(q->posted.begin(), q->posted.end(),
                               [&](const MSG& m) { return MessageMatches(m, filter, min, max); });
        if (it != q->posted.end()) {
            *out = *it;
            if (remove) q->posted.erase(it);
            found = true;
        } else if (q->quit) {
            *out =
                MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0, GetTickCount(), {0, 0}};
            if (remove) q->quit = false;
            found = true;
        }
    }
    if (!found && hooks->next_generated)
        found = hooks->next_generated(q->tid, out, filter, min, max, remove);
    if (found && remove) NoteRetrieved(*out);
    return found;
}

// Waits until something the thread has not seen arrives (for the wake mask), one of the
// handles is signalled, or the deadline passes. Returns the kernel wait's result with
// the queue at index `objects.size()`.
DWORD WaitForQueue(Queue& q, std::vector<kernel::WaitableObject*> objects, bool wait_all,
                   std::optional<Clock::time_point> deadline, DWORD wake_mask) {
    const DWORD queue_index = static_cast<DWORD>(objects.size());
    // A timer that fell due after the thread last looked counts as an arrival.
    std::optional<Clock::time_point> timer;
    if ((wake_mask & QS_TIMER) && !wait_all) {
        auto hooks = CurrentHooks();
        if (hooks->next_due) {
            timer = hooks->next_due(q.tid);
            if (timer && *timer <= q.last_look) timer.reset();
        }
    }
    std::optional<Clock::time_point> until = deadline;
    bool timer_first = false;
    if (timer && (!until || *timer < *until)) {
        until = timer;
        timer_first = true;
    }
    {
        std::lock_guard sync(kernel::SyncMutex());
        q.signal->wake_mask = wake_mask;
    }
    objects.push_back(q.signal.get());
    DWORD r = kernel::WaitOn(objects, wait_all, until);
    if (r == WAIT_TIMEOUT && timer_first) return WAIT_OBJECT_0 + queue_index;
    if (wait_all && r == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    return r;
}

bool Post(Queue& q, const MSG& m) {
    {
        std::lock_guard guard(q.lock);
        if (q.posted.size() >= kMaxPosted) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        q.posted.push_back(m);
    }
    q.Arrived(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

MSG MakeMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto hooks = CurrentHooks();
    POINT pt{0, 0};
    if (hooks->cursor_pos) pt = hooks->cursor_pos();
    return MSG{hwnd, msg, wparam, lparam, GetTickCount(), pt};
}

SHORT KeyState(int vk) {
    auto hooks = CurrentHooks();
    if (hooks->key_state) return hooks->key_state(vk);
    return QueueKeyState(vk);
}

bool Down(int vk) { return (KeyState(vk) & 0x8000) != 0; }
bool Toggled(int vk) { return (KeyState(vk) & 0x0001) != 0; }

// The character a key types on a US keyboard, 0 for none.
int CharForKey(int vk, bool shift, bool caps, bool ctrl) {
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return vk - 'A' + 1;
        return (shift != caps) ? vk : vk + ('a' - 'A');
    }
    if (vk >= '0' && vk <= '9') {
        if (ctrl) return 0;
        return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    }
    if (vk >= 0x60 && vk <= 0x69) return '0' + (vk - 0x60);  // numeric keypad
    switch (vk) {
        case 0x20: return ' ';
        case 0x0D: return ctrl ? '\n' : '\r';
        case 0x08: return ctrl ? 0x7F : '\b';
        case 0x09: return ctrl ? 0 : '\t';
        case 0x1B: return 0x1B;
        case 0x6A: return '*';
        case 0x6B: return '+';
        case 0x6D: return '-';
        case 0x6E: return '.';
        case 0x6F: return '/';
        default: break;
    }
    struct Oem {
        int vk;
        char plain, shifted, control;
    };
    static constexpr Oem kOem[] = {
        {0xBA, ';', ':', 0},    {0xBB, '=', '+', 0},    {0xBC, ',', '<', 0},
        {0xBD, '-', '_', 0},    {0xBE, '.', '>', 0},    {0xBF, '/', '?', 0},
        {0xC0, '`', '~', 0},    {0xDB, '[', '{', 0x1B}, {0xDC, '\\', '|', 0x1C},
        {0xDD, ']', '}', 0x1D}, {0xDE, '\'', '"', 0},
    };
    for (const Oem& o : kOem) {
        if (o.vk != vk) continue;
        if (ctrl) return o.control;
        return shift ? o.shifted : o.plain;
    }
    return 0;
}

using TimerCallback = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

}  // namespace

void SetWindowSystemHooks(WindowSystemHooks hooks) {
    auto shared = std::make_shared<const WindowSystemHooks>(std::move(hooks));
    HookState& h = Hooks();
    std::lock_guard guard(h.lock);
    h.hooks = std::move(shared);
}

void WakeThread(DWORD tid) { WakeThreadFor(tid, QS_ALLINPUT); }

void WakeThreadFor(DWORD tid, DWORD qs_bits) {
    if (std::shared_ptr<Queue> q = QueueOf(tid)) q->Arrived(qs_bits);
}

MSG LastMessage() { return t_last_message; }

SHORT QueueKeyState(int vk) {
    BYTE k = t_keys[vk & 0xFF];
    SHORT state = (k & 0x80) ? static_cast<SHORT>(0xFF80) : 0;
    if (k & 0x01) state |= 1;
    return state;
}

bool HasQueue(DWORD tid) {
    QueueRegistry& r = Queues();
    std::lock_guard guard(r.lock);
    return r.queues.count(tid) != 0;
}

bool MessageMatches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd != nullptr) return false;
    } else if (filter != nullptr && m.hwnd != filter) {
        return false;
    }
    if (min == 0 && max == 0) return true;
    if (min <= max) return m.message >= min && m.message <= max;
    return m.message >= min || m.message <= max;  // a reversed range wraps around
}

}  // namespace pelmo::user

using namespace pelmo::user;

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wparam, lparam);
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::shared_ptr<Queue> q = QueueOf(hwnd->thread_id);
    if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // its thread has ended
        return FALSE;
    }
    return Post(*q, MakeMessage(hwnd, msg, wparam, lparam)) ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageA(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::shared_ptr<Queue> q = QueueOf(thread_id);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return Post(*q, MakeMessage(nullptr, msg, wparam, lparam)) ? TRUE : FALSE;
}

void WINAPI PostQuitMessage(int exit_code) {
    std::shared_ptr<Queue> q = OwnQueue();
    {
        std::lock_guard guard(q->lock);
        q->quit = true;
        q->quit_code = exit_code;
    }
    q->Arrived(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Peek(msg, hwnd, min, max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    std::shared_ptr<Queue> q = OwnQueue();
    for (;;) {
        if (Peek(msg, hwnd, min, max, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForQueue(*q, {}, false, std::nullopt, QS_ALLINPUT);
    }
}

BOOL WINAPI WaitMessage() {
    std::shared_ptr<Queue> q = OwnQueue();
    WaitForQueue(*q, {}, false, std::nullopt, QS_ALLINPUT);
    return TRUE;
}

LONG WINAPI GetMessageTime() { return static_cast<LONG>(t_last_message.time); }

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    switch (msg->message) {
        case WM_KEYUP:
        case WM_SYSKEYUP: return TRUE;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: break;
        default: return FALSE;
    }
    bool sys = msg->message == WM_SYSKEYDOWN;
    int vk = static_cast<int>(msg->wParam & 0xFF);
    // Alt with a key (WM_SYSKEYDOWN) types its plain character as WM_SYSCHAR.
    int ch = CharForKey(vk, Down(0x10), Toggled(0x14), !sys && Down(0x11));
    if (ch != 0) {
        std::shared_ptr<Queue> q = OwnQueue();
        MSG c = *msg;
        c.message = sys ? WM_SYSCHAR : WM_CHAR;
        c.wParam = static_cast<WPARAM>(ch);
        Post(*q, c);
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a callback calls it instead of the window procedure.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TimerCallback>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam,
                                                     GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;  // thread messages have no window to go to
    if (!IsWindow(msg->hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDPROC proc = msg->hwnd->proc.load();
    if (!proc) return 0;
    // No platform lock is held here: the procedure may post, send, wait or pump.
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                       DWORD milliseconds, DWORD wake_mask) {
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<pelmo::kernel::WaitableObject>> held;
    std::vector<pelmo::kernel::WaitableObject*> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto o = pelmo::kernel::LookupWaitable(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(o.get());
        held.push_back(std::move(o));
    }
    std::shared_ptr<Queue> q = OwnQueue();
    return WaitForQueue(*q, std::move(objects), wait_all != FALSE,
                        pelmo::kernel::DeadlineAfter(milliseconds), wake_mask);
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                         DWORD wake_mask, DWORD flags) {
    if (flags & MWMO_INPUTAVAILABLE) {
        // Messages already waiting count too: look without taking them.
        MSG m;
        if (Peek(&m, nullptr, 0, 0, false)) return WAIT_OBJECT_0 + count;
    }
    return MsgWaitForMultipleObjects(count, handles, (flags & MWMO_WAITALL) ? TRUE : FALSE,
                                     milliseconds, wake_mask);
}
