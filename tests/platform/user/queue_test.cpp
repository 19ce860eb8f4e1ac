// Message queues: filters, removal, cross-thread posts, GetMessage and WM_QUIT,
// translation, dispatch, registered messages, message waits and the window-system hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/queue.h"
#include "platform/user/user.h"

namespace {

#define THREAD_ONLY (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    DWORD thread;
};
std::mutex g_seen_lock;
std::vector<Seen> g_seen;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::lock_guard guard(g_seen_lock);
    g_seen.push_back({hwnd, msg, wparam, lparam, GetCurrentThreadId()});
    return static_cast<LRESULT>(wparam) * 2;
}

class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard guard(g_seen_lock);
        g_seen.clear();
        Drain();
    }
    void TearDown() override {
        pelmo::user::SetWindowSystemHooks({});
        Drain();
    }
    static void Drain() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    }
};

TEST_F(Queue, PeekFiltersAndRemoves) {
    HWND a = PelmoCreateBareWindow(RecordingProc);
    HWND b = PelmoCreateBareWindow(RecordingProc);
    ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 3, 0));  // thread message
    ASSERT_TRUE(PostMessageA(a, WM_TIMER + 0, 4, 0));

    MSG m{};
    struct Case {
        HWND filter;
        UINT min, max;
        WPARAM expect;  // 0: nothing
    };
    // PM_NOREMOVE: each look finds the first match and leaves it there.
    const Case cases[] = {
        {nullptr, 0, 0, 1},      // everything, in order
        {b, 0, 0, 2},            // one window
        {THREAD_ONLY, 0, 0, 3},  // thread messages only
        {nullptr, WM_USER + 2, WM_USER + 3, 2},
        {nullptr, WM_TIMER, WM_TIMER, 4},
        {a, WM_USER + 2, WM_USER + 9, 0},     // window and range both must fit
        {nullptr, WM_USER + 2, WM_TIMER, 2},  // reversed range: outside (TIMER, USER+2)
        {THREAD_ONLY, WM_USER + 1, WM_USER + 2, 0},
    };
    for (const Case& c : cases) {
        BOOL found = PeekMessageA(&m, c.filter, c.min, c.max, PM_NOREMOVE);
        EXPECT_EQ(found != FALSE, c.expect != 0) << c.min;
        if (found) {
            EXPECT_EQ(m.wParam, c.expect);
        }
    }
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    std::vector<WPARAM> rest;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) rest.push_back(m.wParam);
    EXPECT_EQ(rest, (std::vector<WPARAM>{1, 3, 4}));
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    PelmoDestroyBareWindow(a);
    PelmoDestroyBareWindow(b);
}

TEST_F(Queue, PostedMessagesCarryTimeAndHooksCursor) {
    pelmo::user::WindowSystemHooks hooks;
    hooks.cursor_pos = [] { return POINT{12, 34}; };
    pelmo::user::SetWindowSystemHooks(hooks);
    DWORD before = GetTickCount();
    PostMessageA(nullptr, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_LE(m.time - before, 1000u);
    EXPECT_EQ(m.pt.x, 12);
    EXPECT_EQ(m.pt.y, 34);
    EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), m.time);
}

TEST_F(Queue, GetMessageBlocksUntilAnotherThreadPosts) {
    DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        Sleep(20);
        EXPECT_TRUE(PostThreadMessageA(me, WM_APP + 5, 55, 66));
    });
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 5));
    EXPECT_EQ(m.wParam, 55u);
    EXPECT_EQ(m.lParam, 66);
    EXPECT_EQ(m.hwnd, nullptr);
    poster.join();
}

TEST_F(Queue, GetMessageWithFilterSkipsOthersAndStillWakes) {
    DWORD me = GetCurrentThreadId();
    PostThreadMessageA(me, WM_USER + 1, 0, 0);  // does not fit the filter below
    std::thread poster([me] {
        Sleep(20);
        PostThreadMessageA(me, WM_USER + 7, 7, 0);
    });
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, WM_USER + 5, WM_USER + 9), TRUE);
    EXPECT_EQ(m.wParam, 7u);
    poster.join();
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
}

TEST_F(Queue, QuitComesAfterPostedMessagesWhateverTheFilter) {
    PostQuitMessage(3);
    PostMessageA(nullptr, WM_USER, 0, 0);
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(GetMessageA(&m, nullptr, WM_USER + 100, WM_USER + 200), FALSE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // taken once
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST_F(Queue, WindowMessagesGoToTheOwningThread) {
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> owner{0};
    std::atomic<int> exit_code{-1};
    std::thread ui([&] {
        owner = GetCurrentThreadId();
        window = PelmoCreateBareWindow(RecordingProc);
        MSG m;
        BOOL r;
        while ((r = GetMessageA(&m, nullptr, 0, 0)) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (m.message == WM_CLOSE) PostQuitMessage(9);
        }
        exit_code = static_cast<int>(m.wParam);
        PelmoDestroyBareWindow(window);
    });
    while (!window.load()) Sleep(1);
    ASSERT_TRUE(PostMessageA(window, WM_COMMAND, 100, 200));
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    ui.join();
    EXPECT_EQ(exit_code.load(), 9);
    std::lock_guard guard(g_seen_lock);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].msg, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(g_seen[0].wparam, 100u);
    EXPECT_EQ(g_seen[0].lparam, 200);
    EXPECT_EQ(g_seen[0].thread, owner.load());
    EXPECT_EQ(g_seen[1].msg, static_cast<UINT>(WM_CLOSE));
    // The window and its thread are gone: posting fails cleanly.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Queue, ManyPostersLoseNoMessageAndKeepTheirOrder) {
    constexpr int kPosters = 4, kEach = 500;
    std::atomic<DWORD> consumer{0};
    std::vector<int> next(kPosters, 0);
    bool in_order = true;
    int received = 0;
    std::thread reader([&] {
        consumer = GetCurrentThreadId();
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // make the queue before posts start
        while (received < kPosters * kEach && GetMessageA(&m, nullptr, 0, 0) > 0) {
            int poster = static_cast<int>(m.wParam), seq = static_cast<int>(m.lParam);
            if (seq != next[poster]) in_order = false;
            next[poster] = seq + 1;
            ++received;
        }
    });
    while (!consumer.load() || !pelmo::user::HasQueue(consumer.load())) Sleep(1);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostThreadMessageA(consumer, WM_APP, p, i));
        });
    for (auto& t : posters) t.join();
    reader.join();
    EXPECT_EQ(received, kPosters * kEach);
    EXPECT_TRUE(in_order);
}

DWORD WINAPI CountThreadMessages(LPVOID p) {
    auto* count = static_cast<std::atomic<int>*>(p);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) ++*count;
    return 0;
}

TEST_F(Queue, ThreadMessagesToLiveAndEndedThreads) {
    std::atomic<int> count{0};
    DWORD id = 0;
    // Posted before the thread ever looked at its queue: the queue is made for it.
    HANDLE t = CreateThread(nullptr, 0, CountThreadMessages, &count, CREATE_SUSPENDED, &id);
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(id, WM_QUIT, 0, 0));
    ResumeThread(t);
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_EQ(count.load(), 2);
    EXPECT_FALSE(pelmo::user::HasQueue(id));
    EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    EXPECT_FALSE(PostThreadMessageA(0xDEADBEE0, WM_USER, 0, 0));
}

LRESULT CALLBACK ReentrantProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_USER && wparam < 3) {
        // Window procedures run with no platform lock held: post and pump from inside.
        PostMessageA(hwnd, WM_USER, wparam + 1, 0);
        MSG m;
        while (PeekMessageA(&m, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    return RecordingProc(hwnd, msg, wparam, lparam);
}

TEST_F(Queue, DispatchCallsTheProcedureWithoutLocks) {
    HWND w = PelmoCreateBareWindow(ReentrantProc);
    MSG m{w, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageA(&m), 0);
    {
        std::lock_guard guard(g_seen_lock);
        ASSERT_EQ(g_seen.size(), 4u);  // 3, 2, 1, 0: the nested ones finish first
        EXPECT_EQ(g_seen[0].wparam, 3u);
    }
    m.wParam = 21;
    m.message = WM_COMMAND;
    EXPECT_EQ(DispatchMessageA(&m), 42);  // the procedure's result
    MSG thread_msg{nullptr, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageA(&thread_msg), 0);
    EXPECT_TRUE(PelmoDestroyBareWindow(w));
    EXPECT_FALSE(PelmoDestroyBareWindow(w));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(DispatchMessageA(&m), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(nullptr));
}

std::atomic<int> g_timer_calls{0};
void CALLBACK CountTimer(HWND, UINT msg, UINT_PTR id, DWORD) {
    if (msg == WM_TIMER && id == 5) ++g_timer_calls;
}

TEST_F(Queue, TimerMessageWithCallbackCallsIt) {
    g_timer_calls = 0;
    MSG m{nullptr, WM_TIMER, 5, reinterpret_cast<LPARAM>(&CountTimer), 0, {0, 0}};
    DispatchMessageA(&m);
    EXPECT_EQ(g_timer_calls.load(), 1);
}

TEST_F(Queue, TranslateTypesCharactersOfTheKeyState) {
    struct Case {
        UINT vk;
        bool shift, caps, ctrl;
        WPARAM expect;  // 0: no character
    };
    const Case cases[] = {
        {'A', false, false, false, 'a'},   {'A', true, false, false, 'A'},
        {'A', false, true, false, 'A'},    {'A', true, true, false, 'a'},
        {'C', false, false, true, 3},      {'1', false, false, false, '1'},
        {'1', true, false, false, '!'},    {0x20, false, false, false, ' '},
        {0x0D, false, false, false, '\r'}, {0x08, false, false, false, 8},
        {0x1B, false, false, false, 27},   {0x63, false, false, false, '3'},
        {0xBD, true, false, false, '_'},   {0xBE, false, false, false, '.'},
        {0x25, false, false, false, 0},    {0x70, false, false, false, 0},
        {0x10, true, false, false, 0},
    };
    static const Case* current = nullptr;
    pelmo::user::WindowSystemHooks hooks;
    hooks.key_state = [](int vk) -> SHORT {
        if (vk == 0x10) return current->shift ? static_cast<SHORT>(0xFF80) : 0;
        if (vk == 0x11) return current->ctrl ? static_cast<SHORT>(0xFF80) : 0;
        if (vk == 0x14) return current->caps ? 1 : 0;
        return 0;
    };
    pelmo::user::SetWindowSystemHooks(hooks);
    HWND w = PelmoCreateBareWindow(RecordingProc);
    for (const Case& c : cases) {
        current = &c;
        MSG key{w, WM_KEYDOWN, c.vk, 0x001E0001, 0, {0, 0}};
        EXPECT_TRUE(TranslateMessage(&key));
        MSG m;
        BOOL got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        EXPECT_EQ(got != FALSE, c.expect != 0) << c.vk;
        if (got) {
            EXPECT_EQ(m.message, static_cast<UINT>(WM_CHAR));
            EXPECT_EQ(m.wParam, c.expect) << c.vk;
            EXPECT_EQ(m.hwnd, w);
            EXPECT_EQ(m.lParam, 0x001E0001);
        }
    }
    MSG up{w, WM_KEYUP, 'A', 0, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&up));
    MSG other{w, WM_USER, 'A', 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&other));
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    PelmoDestroyBareWindow(w);
}

TEST_F(Queue, OwnKeyStateFollowsRetrievedKeyMessages) {
    // Without a window system the queue keeps the state of the keys the thread took.
    PostMessageA(nullptr, WM_KEYDOWN, 0x10, 0);  // shift down
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_LT(pelmo::user::QueueKeyState(0x10), 0);
    MSG key{nullptr, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    TranslateMessage(&key);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('Q'));
    PostMessageA(nullptr, WM_KEYUP, 0x10, 0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(pelmo::user::QueueKeyState(0x10) & 0x8000, 0);
    TranslateMessage(&key);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('q'));
}

TEST(RegisteredMessage, SameNameSameIdOnEveryThread) {
    const char* names[] = {"RWMPELMOTVAVIWRITERPOWEROFF", "queue-test-a", "queue-test-b",
                           "queue-test-c"};
    std::vector<std::vector<UINT>> ids(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (const char* n : names) ids[t].push_back(RegisterWindowMessageA(n));
        });
    for (auto& th : threads) th.join();
    std::set<UINT> distinct;
    for (UINT id : ids[0]) {
        EXPECT_GE(id, 0xC000u);
        EXPECT_LE(id, 0xFFFFu);
        distinct.insert(id);
    }
    EXPECT_EQ(distinct.size(), 4u);
    for (int t = 1; t < 4; ++t) EXPECT_EQ(ids[t], ids[0]);
    EXPECT_EQ(RegisterWindowMessageA("rwmpelmotvaviwriterpoweroff"), ids[0][0]);  // case is ignored
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

// Registered during static initialisation, as the program does.
const UINT g_static_id = RegisterWindowMessageA("queue-test-static");
TEST(RegisteredMessage, WorksDuringStaticInitialisation) {
    EXPECT_GE(g_static_id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("queue-test-static"), g_static_id);
}

TEST_F(Queue, MsgWaitWakesOnMessagesItHasNotSeenAndOnHandles) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);

    DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        Sleep(10);
        PostThreadMessageA(me, WM_USER, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();

    // Looked at but left in the queue: no longer new.
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 1);
    // A mask without posted messages ignores them.
    PostMessageA(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 10, QS_PAINT), WAIT_TIMEOUT);

    std::thread setter([e] {
        Sleep(10);
        SetEvent(e);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 5000, QS_PAINT), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT),
              WAIT_OBJECT_0);  // WM_USER is new

    CloseHandle(e);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The window system's side: generated messages come after posted ones, a wake makes a
// blocked GetMessage look again, and a due timer wakes it by itself.
TEST_F(Queue, WindowSystemHooksGenerateMessagesInOrder) {
    struct Generated {
        std::mutex lock;
        int paints = 0;
        std::optional<std::chrono::steady_clock::time_point> due;
        bool timer_ready = false;
        int sent_runs = 0;
    };
    static Generated g;
    {
        std::lock_guard guard(g.lock);
        g.paints = 0;
        g.due.reset();
        g.timer_ready = false;
        g.sent_runs = 0;
    }
    pelmo::user::WindowSystemHooks hooks;
    hooks.process_sent = [] {
        std::lock_guard guard(g.lock);
        ++g.sent_runs;
        return false;
    };
    hooks.next_generated = [](DWORD, MSG* m, HWND, UINT min, UINT max, bool remove) {
        std::lock_guard guard(g.lock);
        auto fits = [&](UINT id) { return (min == 0 && max == 0) || (id >= min && id <= max); };
        if (g.paints > 0 && fits(WM_PAINT)) {
            *m = MSG{nullptr, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
            if (remove) --g.paints;
            return true;
        }
        if (g.due && std::chrono::steady_clock::now() >= *g.due && fits(WM_TIMER)) {
            *m = MSG{nullptr, WM_TIMER, 1, 0, GetTickCount(), {0, 0}};
            if (remove) g.due.reset();
            return true;
        }
        return false;
    };
    hooks.next_due = [](DWORD) {
        std::lock_guard guard(g.lock);
        return g.due;
    };
    pelmo::user::SetWindowSystemHooks(hooks);

    {
        std::lock_guard guard(g.lock);
        g.paints = 1;
    }
    PostMessageA(nullptr, WM_USER, 0, 0);
    MSG m;
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));  // posted first
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));

    // A wake from another thread makes a blocked GetMessage look again.
    DWORD me = GetCurrentThreadId();
    std::thread painter([me] {
        Sleep(20);
        {
            std::lock_guard guard(g.lock);
            g.paints = 1;
        }
        pelmo::user::WakeThread(me);
    });
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    painter.join();

    // A timer falls due with nobody waking the thread.
    {
        std::lock_guard guard(g.lock);
        g.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    }
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    {
        std::lock_guard guard(g.lock);
        EXPECT_GE(g.sent_runs, 4);  // sent messages are run before every look
        g.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    }
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER), WAIT_OBJECT_0);
    EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST(MessageBox, HandlerObservesAndDefaultAnswers) {
    struct Box {
        HWND owner;
        std::string text, caption;
        UINT type;
    };
    std::vector<Box> boxes;
    PelmoMessageBoxHandler previous = PelmoSetMessageBoxHandler(
        [&](HWND owner, const char* text, const char* caption, UINT type) {
            boxes.push_back({owner, text, caption, type});
            return IDCANCEL;
        });
    EXPECT_FALSE(previous);  // the default was in place
    EXPECT_EQ(MessageBoxA(nullptr, "Couldn't load DMAPOOL VxD", "", MB_OK | MB_ICONWARNING),
              IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDCANCEL);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Couldn't load DMAPOOL VxD");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(boxes[1].text, "");
    EXPECT_EQ(boxes[1].caption, "Error");

    EXPECT_TRUE(PelmoSetMessageBoxHandler(nullptr));  // back to the default
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(boxes.size(), 2u);
}

}  // namespace
