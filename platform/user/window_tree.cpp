// The window tree: parents, owners, siblings, control ids, enumeration and FindWindow.
#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"
#include "platform/user/wm_surface.h"

namespace pelmo::user {

void LinkWindow(Window* w) {
    auto& d = TheDesktop();
    // A new child goes under its siblings, so a dialog's controls lie in template order
    // from the top (GW_CHILD is the first control, GW_HWNDNEXT the tab order); a new
    // top-level window comes up on top.
    if (w->parent)
        w->parent->children.push_back(w);
    else
        d.topLevels.insert(d.topLevels.begin(), w);
}

void UnlinkWindow(Window* w) {
    auto& d = TheDesktop();
    auto& list = d.SiblingsOf(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

}  // namespace pelmo::user

using namespace pelmo::user;

namespace {

void CollectTree(Window* w, std::vector<HWND>& out) {
    out.push_back(w->hwnd);
    for (Window* c : w->children) CollectTree(c, out);
}

}  // namespace

HWND WINAPI GetDesktopWindow() {
    // A handle that never names a real window: top-levels' parent.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
    auto& d = TheDesktop();
    LockedWindow p(parent);
    Window* w = d.Find(hwnd);
    if (!p || !w) return FALSE;
    for (Window* a = w->parent; a; a = a->parent)
        if (a == p) return TRUE;
    return FALSE;
}

HWND WINAPI GetParent(HWND hwnd) {
    LockedWindow w(hwnd);
    if (!w) return InvalidWindow(nullptr);
    if (w->style & WS_CHILD) return w->parent ? w->parent->hwnd : nullptr;
    return w->owner ? w->owner->hwnd : nullptr;
}

HWND WINAPI SetParent(HWND child, HWND new_parent) {
    auto& d = TheDesktop();
    HWND old = nullptr;
    bool wasVisible;
    {
        LockedWindow w(child);
        Window* p = new_parent ? d.Find(new_parent) : nullptr;
        if (!w || (new_parent && !p)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        for (Window* a = p; a; a = a->parent)
            if (a == w) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        old = w->parent ? w->parent->hwnd : GetDesktopWindow();
        if (w->parent == p) return old;
        wasVisible = w->IsVisible();
        if (wasVisible && w->parent) InvalidateParentArea(w, w->rect);
        UnlinkWindow(w);
        w->parent = p;
        if (p) {
            w->style = (w->style & ~WS_POPUP) | WS_CHILD;
            w->surface.reset();
            w->owner = nullptr;
        } else {
            w->style &= ~WS_CHILD;
            w->surface = MakeSurface(w->Width(), w->Height());
        }
        LinkWindow(w);
        if (w->IsVisible()) InvalidateWholeTree(w);
    }
    NotifyDisplay(child);
    return old;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
    auto& d = TheDesktop();
    LockedWindow w(hwnd);
    if (!w) return InvalidWindow(nullptr);
    const auto& siblings = d.SiblingsOf(w);
    auto it = std::find(siblings.begin(), siblings.end(), w);
    switch (cmd) {
        case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front()->hwnd;
        case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back()->hwnd;
        case GW_HWNDNEXT:
            return (it != siblings.end() && it + 1 != siblings.end()) ? (*(it + 1))->hwnd : nullptr;
        case GW_HWNDPREV:
            return (it != siblings.end() && it != siblings.begin()) ? (*(it - 1))->hwnd : nullptr;
        case GW_OWNER: return w->owner ? w->owner->hwnd : nullptr;
        case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->hwnd;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
    LockedWindow w(hwnd);
    if (!w) return nullptr;
    switch (flags) {
        case GA_PARENT: return w->parent ? w->parent->hwnd : GetDesktopWindow();
        case GA_ROOT: return w->Root()->hwnd;
        case GA_ROOTOWNER: {
            Window* r = w->Root();
            while (r->owner) r = r->owner;
            return r->hwnd;
        }
    }
    return nullptr;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
    LockedWindow w(dialog);
    if (!w) return InvalidWindow(nullptr);
    for (Window* c : w->children)
        if (static_cast<int>(c->id) == id) return c->hwnd;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
    LockedWindow w(hwnd);
    return (w && w->parent) ? static_cast<int>(w->id) : 0;
}

static void CollectChildren(Window* w, std::vector<HWND>& out) {
    for (Window* c : w->children) {
        out.push_back(c->hwnd);
        CollectChildren(c, out);
    }
}

// Calls proc for each window of a snapshot taken under the lock, skipping any that died
// since, and stops when proc says so.
static BOOL EnumSnapshot(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lparam) {
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lparam)) return FALSE;
    return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
    std::vector<HWND> list;
    {
        auto& d = TheDesktop();
        LockedWindow w(parent);
        if (!w) {
            if (parent) return FALSE;
            for (Window* t : d.topLevels) CollectTree(t, list);
        } else {
            CollectChildren(w, list);
        }
    }
    return EnumSnapshot(list, proc, lparam);
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
    std::vector<HWND> list;
    {
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        for (Window* t : d.topLevels) list.push_back(t->hwnd);
    }
    return EnumSnapshot(list, proc, lparam);
}

BOOL WINAPI EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM lparam) {
    std::vector<HWND> list;
    {
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        for (Window* t : d.topLevels)
            if (t->thread == thread_id) list.push_back(t->hwnd);
    }
    return EnumSnapshot(list, proc, lparam);
}

HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto cls = class_name ? FindClassLocked(class_name) : nullptr;
    if (class_name && !cls) return nullptr;
    for (Window* t : d.topLevels) {
        if (cls && t->cls != cls) continue;
        if (window_name && t->text != window_name) continue;
        return t->hwnd;
    }
    return nullptr;
}
