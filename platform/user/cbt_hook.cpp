// The CBT hook (SetWindowsHookEx with WH_CBT), per thread.
#include <algorithm>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

using namespace pelmo::user;

struct HHOOK__ {
    HOOKPROC proc;
};

namespace pelmo::user {

namespace {

// The calling thread's CBT hooks, the newest first.
thread_local std::vector<HHOOK__*> t_hooks;

}  // namespace

LRESULT CallCbtHook(int code, WPARAM wparam, LPARAM lparam) {
    if (t_hooks.empty()) return 0;
    HHOOK__* first = t_hooks.front();
    return first->proc(code, wparam, lparam);
}

}  // namespace pelmo::user

HHOOK WINAPI SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
    if (id != WH_CBT || !proc || (thread_id != 0 && thread_id != GetCurrentThreadId())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* h = new HHOOK__{proc};
    t_hooks.insert(t_hooks.begin(), h);
    return h;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    auto it = std::find(t_hooks.begin(), t_hooks.end(), hook);
    if (it == t_hooks.end()) return FALSE;
    t_hooks.erase(it);
    delete hook;
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
    auto it = std::find(t_hooks.begin(), t_hooks.end(), hook);
    if (it == t_hooks.end() || ++it == t_hooks.end()) return 0;
    return (*it)->proc(code, wparam, lparam);
}
