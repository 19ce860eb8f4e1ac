// SendMessage within and across threads. A message for a window of another thread is
// handed to that thread, which runs it the next time it looks at its queue (or while
// it waits in a SendMessage of its own); the sender waits and meanwhile runs what
// other threads send to it, so that two threads sending to each other never deadlock.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {
namespace {

struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    bool wantsReply = true;
    // Guarded by the sender's inbox mutex (the sender waits on its condition).
    bool done = false;
    LRESULT result = 0;
    DWORD sender = 0;
};

struct Inbox {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::shared_ptr<SentMessage>> pending;
    bool gone = false;  // the thread ended
};

std::mutex g_inboxes_mu;
std::unordered_map<DWORD, std::shared_ptr<Inbox>>& Inboxes() {
    static auto* m = new std::unordered_map<DWORD, std::shared_ptr<Inbox>>;
    return *m;
}

void CompleteAll(Inbox& box);

std::shared_ptr<Inbox> InboxOf(DWORD tid, bool create) {
    static bool hooked = [] {
        // Messages sent to a thread that ends are answered with 0, so no sender hangs.
        // The ended thread's inbox stays, marked gone, so that a late sender is refused
        // at once instead of queueing where nobody looks (thread ids are never reused).
        kernel::AddThreadExitHook([](DWORD tid) {
            std::shared_ptr<Inbox> box;
            {
                std::lock_guard lock(g_inboxes_mu);
                auto& slot = Inboxes()[tid];
                if (!slot) slot = std::make_shared<Inbox>();
                box = slot;
            }
            CompleteAll(*box);
        });
        return true;
    }();
    (void)hooked;
    std::lock_guard lock(g_inboxes_mu);
    auto it = Inboxes().find(tid);
    if (it != Inboxes().end()) return it->second;
    if (!create) return nullptr;
    auto box = std::make_shared<Inbox>();
    Inboxes().emplace(tid, box);
    return box;
}

void Reply(const std::shared_ptr<SentMessage>& m, LRESULT result) {
    if (!m->wantsReply) return;
    std::shared_ptr<Inbox> senderBox = InboxOf(m->sender, false);
    if (!senderBox) return;
    {
        std::lock_guard lock(senderBox->mu);
        if (m->done) return;
        m->done = true;
        m->result = result;
    }
    senderBox->cv.notify_all();
}

void CompleteAll(Inbox& box) {
    std::deque<std::shared_ptr<SentMessage>> left;
    {
        std::lock_guard lock(box.mu);
        box.gone = true;
        left.swap(box.pending);
    }
    for (auto& m : left) Reply(m, 0);
}

thread_local int t_inSend = 0;
thread_local std::shared_ptr<SentMessage> t_current;

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!IsWindow(hwnd)) return 0;
    WNDPROC proc = hwnd->proc.load();
    return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

void RunOne(const std::shared_ptr<SentMessage>& m) {
    ++t_inSend;
    auto saved = t_current;
    t_current = m;
    LRESULT r = CallProc(m->hwnd, m->msg, m->wparam, m->lparam);
    t_current = saved;
    --t_inSend;
    Reply(m, r);
}

bool RunPending(Inbox& box) {
    bool ran = false;
    for (;;) {
        std::shared_ptr<SentMessage> m;
        {
            std::lock_guard lock(box.mu);
            if (box.pending.empty()) return ran;
            m = box.pending.front();
            box.pending.pop_front();
        }
        RunOne(m);
        ran = true;
    }
}

// Hands the message to the window's thread; false when that thread is gone.
bool Deliver(const std::shared_ptr<SentMessage>& m, DWORD target) {
    std::shared_ptr<Inbox> box = InboxOf(target, pelmo::kernel::IsLiveThreadId(target));
    if (!box) return false;
    {
        std::lock_guard lock(box->mu);
        if (box->gone) return false;
        box->pending.push_back(m);
    }
    box->cv.notify_all();
    WakeThreadFor(target, QS_SENDMESSAGE);
    return true;
}

// Waits for the reply while running what is sent to this thread; false on time-out.
bool AwaitReply(const std::shared_ptr<SentMessage>& m,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::shared_ptr<Inbox> own = InboxOf(GetCurrentThreadId(), true);
    for (;;) {
        RunPending(*own);
        std::unique_lock lock(own->mu);
        if (m->done) return true;
        if (!own->pending.empty()) continue;
        if (deadline) {
            if (own->cv.wait_until(lock, *deadline) == std::cv_status::timeout && !m->done &&
                own->pending.empty())
                return false;
        } else {
            own->cv.wait(lock);
        }
    }
}

}  // namespace

bool ProcessSentMessages() {
    std::shared_ptr<Inbox> own = InboxOf(GetCurrentThreadId(), false);
    return own ? RunPending(*own) : false;
}

}  // namespace pelmo::user

using namespace pelmo::user;

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (hwnd == HWND_BROADCAST) {
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                auto* m = reinterpret_cast<MSG*>(p);
                SendMessageA(h, m->message, m->wParam, m->lParam);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(
                std::make_unique<MSG>(MSG{nullptr, msg, wparam, lparam, 0, {0, 0}}).get()));
        return 0;
    }
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    EnsureHooks();
    DWORD target = hwnd->thread_id;
    if (target == GetCurrentThreadId()) return CallProc(hwnd, msg, wparam, lparam);
    auto m = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wparam, lparam});
    m->sender = GetCurrentThreadId();
    InboxOf(m->sender, true);
    if (!Deliver(m, target)) return 0;
    AwaitReply(m, std::nullopt);
    return m->result;
}

LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT,
                                   UINT timeout, DWORD_PTR* result) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    EnsureHooks();
    if (hwnd->thread_id == GetCurrentThreadId()) {
        LRESULT r = CallProc(hwnd, msg, wparam, lparam);
        if (result) *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    auto m = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wparam, lparam});
    m->sender = GetCurrentThreadId();
    InboxOf(m->sender, true);
    if (!Deliver(m, hwnd->thread_id)) return 0;
    if (!AwaitReply(m, pelmo::kernel::DeadlineAfter(timeout))) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result) *result = static_cast<DWORD_PTR>(m->result);
    return 1;
}

BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (hwnd->thread_id == GetCurrentThreadId()) {
        CallProc(hwnd, msg, wparam, lparam);
        return TRUE;
    }
    auto m = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wparam, lparam});
    m->wantsReply = false;
    m->sender = GetCurrentThreadId();
    return Deliver(m, hwnd->thread_id) ? TRUE : FALSE;
}

BOOL WINAPI InSendMessage() { return t_inSend > 0 && t_current ? TRUE : FALSE; }

BOOL WINAPI ReplyMessage(LRESULT result) {
    if (!t_current) return FALSE;
    Reply(t_current, result);
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, msg, wparam, lparam) : 0;
}
