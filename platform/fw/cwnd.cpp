#include "platform/fw/cwnd.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/user/window.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// The attached objects of every thread: a window made on the UI thread is looked up
// from the capture thread too. Never destroyed, so that objects that outlive static
// destruction can still detach.
struct PermanentMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> objects;
};
PermanentMap& Permanent() {
    static PermanentMap* map = new PermanentMap;
    return *map;
}

// Stand-ins for windows nobody attached an object to, per thread; one per handle.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_temporary;

// A dialog-based program never idles in the thread's own loop, so the map is also
// pruned of windows that are gone once it grows; nobody may use those objects any more.
constexpr std::size_t kPruneAt = 256;

void PruneTemporaries() {
    for (auto it = t_temporary.begin(); it != t_temporary.end();) {
        if (!IsWindow(it->first)) {
            it->second->m_hWnd = nullptr;
            it = t_temporary.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

CWnd::~CWnd() { Detach(); }

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    PermanentMap& map = Permanent();
    std::lock_guard guard(map.lock);
    auto it = map.objects.find(hwnd);
    return it == map.objects.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    if (CWnd* attached = FromHandlePermanent(hwnd)) return attached;
    if (t_temporary.size() >= kPruneAt && t_temporary.find(hwnd) == t_temporary.end())
        PruneTemporaries();
    std::unique_ptr<CWnd>& temporary = t_temporary[hwnd];
    if (!temporary) {
        temporary = std::make_unique<CWnd>();
        // Not in the permanent map: its destructor leaves an attached object alone.
        temporary->m_hWnd = hwnd;
    }
    return temporary.get();
}

void CWnd::DeleteTempMap() {
    // Moved out first: a destructor must not see the map half cleared.
    auto temporaries = std::move(t_temporary);
    t_temporary.clear();
    for (auto& [hwnd, object] : temporaries) object->m_hWnd = nullptr;
}

BOOL CWnd::Attach(HWND hwnd) {
    if (hwnd == nullptr || m_hWnd != nullptr) return FALSE;
    PermanentMap& map = Permanent();
    std::lock_guard guard(map.lock);
    if (!map.objects.emplace(hwnd, this).second) return FALSE;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd == nullptr) return nullptr;
    {
        PermanentMap& map = Permanent();
        std::lock_guard guard(map.lock);
        auto it = map.objects.find(hwnd);
        if (it != map.objects.end() && it->second == this) map.objects.erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}
