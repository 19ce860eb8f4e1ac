// Window classes, creation and destruction, relations, window data and text.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/display_sink.h"
#include "platform/user/wm_internal.h"
#include "platform/user/wm_surface.h"

namespace pelmo::user {

Desktop& TheDesktop() {
    static Desktop* desktop = new Desktop;  // lives until exit: threads may still ask
    return *desktop;
}

Window* FindWindowLocked(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& d = TheDesktop();
    auto it = d.windows.find(hwnd);
    return it == d.windows.end() ? nullptr : it->second.get();
}

static std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

static std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name) {
    auto& d = TheDesktop();
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [key, cls] : d.classes)
            if (cls->atom == atom) return cls;
        return nullptr;
    }
    auto it = d.classes.find(Lower(name));
    return it == d.classes.end() ? nullptr : it->second;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return SendMessageA(hwnd, msg, wparam, lparam);
}

void NotifyDisplay(HWND hwnd) {
    auto& d = TheDesktop();
    DisplaySink* sink;
    {
        std::lock_guard lock(d.mu);
        sink = d.sink;
    }
    if (sink) sink->TopLevelChanged(hwnd);
}

Window* RootOf(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

}  // namespace pelmo::user

using namespace pelmo::user;

// ---- classes --------------------------------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    if (IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = Lower(wc->lpszClassName);
    if (d.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->atom = d.nextAtom++;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->clsExtra = wc->cbClsExtra;
    cls->wndExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) cls->menuName = wc->lpszMenuName;
    cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    d.classes[key] = cls;
    return cls->atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto cls = FindClassLocked(class_name);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& [h, w] : d.windows)
        if (w->cls == cls) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    d.classes.erase(Lower(cls->name));
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR class_name, WNDCLASSA* wc) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    auto cls = FindClassLocked(class_name);
    if (!cls || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = cls->clsExtra;
    wc->cbWndExtra = cls->wndExtra;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->lpszMenuName = nullptr;
    wc->lpszClassName = cls->name.c_str();  // stays valid while the class is registered
    return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !buffer || size <= 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
    std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

// ---- creation ---------------------------------------------------------------------

namespace {

int g_defaultPlacement = 0;

void FreeTree(Window* w);

void LinkWindow(Window* w) {
    auto& d = TheDesktop();
    if (w->parent)
        w->parent->children.insert(w->parent->children.begin(), w);
    else
        d.topLevels.insert(d.topLevels.begin(), w);
}

void UnlinkWindow(Window* w) {
    auto& d = TheDesktop();
    auto& list = w->parent ? w->parent->children : d.topLevels;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

}  // namespace

HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    EnsureHooks();
    auto& d = TheDesktop();
    HWND hwnd;
    {
        std::lock_guard lock(d.mu);
        auto cls = FindClassLocked(class_name);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parentWindow = nullptr;
        Window* owner = nullptr;
        if (parent && parent != GetDesktopWindow()) {
            Window* p = FindWindowLocked(parent);
            if (!p) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (style & WS_CHILD)
                parentWindow = p;
            else
                owner = RootOf(p);
        } else if (style & WS_CHILD) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        auto owned = std::make_unique<Window>();
        Window* w = owned.get();
        w->cls = cls;
        w->thread = GetCurrentThreadId();
        w->style = style & ~WS_VISIBLE;  // shown below, after WM_CREATE
        w->exStyle = ex_style;
        if (ex_style & WS_EX_DLGMODALFRAME) w->exStyle |= WS_EX_WINDOWEDGE;
        w->parent = parentWindow;
        w->owner = owner;
        w->instance = instance;
        w->text = window_name ? window_name : "";
        if (style & WS_CHILD) w->id = reinterpret_cast<UINT_PTR>(menu);
        w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
        if (!parentWindow) {
            // A top-level window placed by the system goes down a cascade.
            if (x == CW_USEDEFAULT) {
                int step = (g_defaultPlacement++ % 8) * 24;
                x = 32 + step;
                y = 32 + step;
            }
            if (width == CW_USEDEFAULT) {
                width = d.screenWidth * 3 / 5;
                height = d.screenHeight * 3 / 5;
            }
        } else {
            if (x == CW_USEDEFAULT) x = y = 0;
            if (width == CW_USEDEFAULT) width = height = 0;
        }
        if (width < 0) width = 0;
        if (height < 0) height = 0;
        w->rect = RECT{x, y, x + width, y + height};
        w->normalRect = w->rect;
        w->client = ClientRectFor(w->style, w->exStyle, width, height);
        hwnd = PelmoCreateBareWindow(cls->proc);
        w->hwnd = hwnd;
        d.windows.emplace(hwnd, std::move(owned));
        LinkWindow(w);
        if (!parentWindow) w->surface = MakeSurface(width, height);
    }

    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = window_name;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;

    CBT_CREATEWNDA cbt{&cs, HWND_TOP};
    if (CallCbtHook(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                    reinterpret_cast<LPARAM>(&cbt))) {
        std::lock_guard lock(d.mu);
        if (Window* w = FindWindowLocked(hwnd)) FreeTree(w);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        // WM_NCCREATE may have changed the styles (the frame depends on them).
        std::lock_guard lock(d.mu);
        if (Window* w = FindWindowLocked(hwnd))
            w->client = ClientRectFor(w->style, w->exStyle, w->rect.right - w->rect.left,
                                      w->rect.bottom - w->rect.top);
    }
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT client{};
    RECT wr{};
    bool notifyParent = false;
    HWND parentHwnd = nullptr;
    UINT_PTR id = 0;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;  // destroyed inside WM_CREATE
        w->created = true;
        client = w->client;
        wr = w->rect;
        notifyParent = w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
        parentHwnd = w->parent ? w->parent->hwnd : nullptr;
        id = w->id;
    }
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
    POINT origin{wr.left + client.left, wr.top + client.top};
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if (notifyParent && IsWindow(parentHwnd))
        SendMessageA(parentHwnd, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, id),
                     reinterpret_cast<LPARAM>(hwnd));
    if (!IsWindow(hwnd)) return nullptr;
    if (style & WS_MINIMIZE)
        ShowWindow(hwnd, SW_SHOWMINIMIZED);
    else if (style & WS_VISIBLE)
        ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return hwnd;
}

// ---- destruction ------------------------------------------------------------------

namespace {

void CollectTree(Window* w, std::vector<HWND>& out) {
    out.push_back(w->hwnd);
    for (Window* c : w->children) CollectTree(c, out);
}

// WM_DESTROY goes to the window before its children, WM_NCDESTROY after them.
void SendDestroyMessages(HWND hwnd) {
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        if (Window* w = FindWindowLocked(hwnd))
            for (Window* c : w->children) kids.push_back(c->hwnd);
    }
    for (HWND c : kids)
        if (IsWindow(c)) SendDestroyMessages(c);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
}

void FreeTree(Window* w) {
    auto& d = TheDesktop();
    for (Window* c : std::vector<Window*>(w->children)) FreeTree(c);
    if (d.focus == w->hwnd) d.focus = nullptr;
    if (d.capture == w->hwnd) d.capture = nullptr;
    if (d.active == w->hwnd) d.active = nullptr;
    if (d.locked == w->hwnd) d.locked = nullptr;
    std::erase_if(d.timers, [&](const Timer& t) { return t.hwnd == w->hwnd; });
    for (Window* top : d.topLevels)
        if (top->owner == w) top->owner = nullptr;
    UnlinkWindow(w);
    HWND h = w->hwnd;
    PelmoDestroyBareWindow(h);
    d.windows.erase(h);  // deletes w
}

}  // namespace

void pelmo::user::ForgetWindowTree(Window* w) { FreeTree(w); }

BOOL WINAPI DestroyWindow(HWND hwnd) {
    auto& d = TheDesktop();
    std::vector<HWND> owned;
    bool wasVisible = false;
    bool topLevel = false;
    HWND parentHwnd = nullptr;
    UINT_PTR id = 0;
    bool notifyParent = false;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return TRUE;
        w->destroying = true;
        wasVisible = IsVisibleLocked(w);
        topLevel = !w->parent;
        if (topLevel)
            for (Window* t : d.topLevels)
                if (t->owner == w) owned.push_back(t->hwnd);
        parentHwnd = w->parent ? w->parent->hwnd : nullptr;
        id = w->id;
        notifyParent = w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && w->created;
    }
    CallCbtHook(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0);
    if (notifyParent)
        SendMessageA(parentHwnd, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id),
                     reinterpret_cast<LPARAM>(hwnd));
    for (HWND o : owned)
        if (IsWindow(o)) DestroyWindow(o);
    if (wasVisible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Activation passes on to the owner, as when a dialog closes.
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (w && topLevel && d.active == hwnd) {
            d.active = nullptr;
            if (w->owner && IsVisibleLocked(w->owner)) d.active = w->owner->hwnd;
        }
    }
    SendDestroyMessages(hwnd);
    {
        std::lock_guard lock(d.mu);
        if (Window* w = FindWindowLocked(hwnd)) FreeTree(w);
    }
    if (topLevel) NotifyDisplay(hwnd);
    return TRUE;
}

HWND WINAPI GetDesktopWindow() {
    // A handle that never names a real window: top-levels' parent.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* p = FindWindowLocked(parent);
    Window* w = FindWindowLocked(hwnd);
    if (!p || !w) return FALSE;
    for (Window* a = w->parent; a; a = a->parent)
        if (a == p) return TRUE;
    return FALSE;
}

HWND WINAPI GetParent(HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w->style & WS_CHILD) return w->parent ? w->parent->hwnd : nullptr;
    return w->owner ? w->owner->hwnd : nullptr;
}

HWND WINAPI SetParent(HWND child, HWND new_parent) {
    auto& d = TheDesktop();
    HWND old = nullptr;
    bool wasVisible;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(child);
        Window* p = new_parent ? FindWindowLocked(new_parent) : nullptr;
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
        wasVisible = IsVisibleLocked(w);
        if (wasVisible && w->parent) InvalidateParentArea(w, w->rect);
        UnlinkWindow(w);
        w->parent = p;
        if (p) {
            w->style = (w->style & ~WS_POPUP) | WS_CHILD;
            w->surface.reset();
            w->owner = nullptr;
        } else {
            w->style &= ~WS_CHILD;
            w->surface = MakeSurface(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        }
        LinkWindow(w);
        if (IsVisibleLocked(w)) InvalidateWholeTree(w);
    }
    NotifyDisplay(child);
    return old;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (process_id) *process_id = w ? 1 : 0;
    return w ? w->thread : 0;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const auto& siblings = w->parent ? w->parent->children : d.topLevels;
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

HWND WINAPI GetTopWindow(HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    if (!hwnd || hwnd == GetDesktopWindow())
        return d.topLevels.empty() ? nullptr : d.topLevels.front()->hwnd;
    Window* w = FindWindowLocked(hwnd);
    return (w && !w->children.empty()) ? w->children.front()->hwnd : nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    switch (flags) {
        case GA_PARENT: return w->parent ? w->parent->hwnd : GetDesktopWindow();
        case GA_ROOT: return RootOf(w)->hwnd;
        case GA_ROOTOWNER: {
            Window* r = RootOf(w);
            while (r->owner) r = r->owner;
            return r->hwnd;
        }
    }
    return nullptr;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(dialog);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (Window* c : w->children)
        if (static_cast<int>(c->id) == id) return c->hwnd;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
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
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(parent);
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

// ---- window data --------------------------------------------------------------------

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(hwnd->proc.load());
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd
                                                        : (w->owner ? w->owner->hwnd : nullptr));
        case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_USERDATA: return w->userData;
        case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    auto& d = TheDesktop();
    LONG_PTR old = 0;
    bool styleChanged = false;
    DWORD oldStyle = 0;
    {
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        switch (index) {
            case GWLP_WNDPROC:
                if (!value) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                old = reinterpret_cast<LONG_PTR>(
                    hwnd->proc.exchange(reinterpret_cast<WNDPROC>(value)));
                return old;
            case GWLP_HINSTANCE:
                old = reinterpret_cast<LONG_PTR>(w->instance);
                w->instance = reinterpret_cast<HINSTANCE>(value);
                return old;
            case GWLP_HWNDPARENT:
                old = reinterpret_cast<LONG_PTR>(w->owner ? w->owner->hwnd : nullptr);
                if (!w->parent) {
                    Window* o = FindWindowLocked(reinterpret_cast<HWND>(value));
                    w->owner = o ? RootOf(o) : nullptr;
                }
                return old;
            case GWL_STYLE:
                old = static_cast<LONG_PTR>(static_cast<LONG>(w->style));
                oldStyle = w->style;
                // Visibility changes only through ShowWindow/SetWindowPos, as on the platform.
                w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
                styleChanged = true;
                break;
            case GWL_EXSTYLE:
                old = static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
                w->exStyle = static_cast<DWORD>(value);
                styleChanged = true;
                break;
            case GWLP_USERDATA:
                old = w->userData;
                w->userData = value;
                return old;
            case GWLP_ID:
                old = static_cast<LONG_PTR>(w->id);
                w->id = static_cast<UINT_PTR>(value);
                return old;
            default:
                if (index >= 0 &&
                    static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
                    std::memcpy(&old, w->extra.data() + index, sizeof old);
                    std::memcpy(w->extra.data() + index, &value, sizeof value);
                    return old;
                }
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
        }
    }
    if (styleChanged) {
        STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        SendMessageA(hwnd, WM_STYLECHANGED, index, reinterpret_cast<LPARAM>(&ss));
        // WS_DISABLED set directly still disables the window.
        if (index == GWL_STYLE && ((oldStyle ^ static_cast<DWORD>(value)) & WS_DISABLED)) {
            std::lock_guard lock(d.mu);
            if (Window* w = FindWindowLocked(hwnd)) InvalidateWholeTree(w);
        }
    }
    return old;
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
    if (index == GWLP_WNDPROC || index == GWLP_HWNDPARENT || index == GWLP_HINSTANCE) {
        SetLastError(ERROR_INVALID_INDEX);  // a pointer does not fit in 32 bits here
        return 0;
    }
    if (index >= 0) {
        // The extra bytes hold 32-bit values when asked for 32 bits.
        auto& d = TheDesktop();
        std::lock_guard lock(d.mu);
        Window* w = FindWindowLocked(hwnd);
        if (!w || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LONG old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    switch (index) {
        case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->background);
        case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->icon);
        case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(w->cls->proc);
        case GCL_STYLE: return w->cls->style;
    }
    return 0;
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    ULONG_PTR old = 0;
    switch (index) {
        case GCLP_HBRBACKGROUND:
            old = reinterpret_cast<ULONG_PTR>(w->cls->background);
            w->cls->background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HICON:
            old = reinterpret_cast<ULONG_PTR>(w->cls->icon);
            w->cls->icon = reinterpret_cast<HICON>(value);
            break;
        case GCL_STYLE:
            old = w->cls->style;
            w->cls->style = static_cast<UINT>(value);
            break;
    }
    return old;
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !name) return FALSE;
    w->props[IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                  : std::string(name)] = data;
    return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !name) return nullptr;
    auto it =
        w->props.find(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                           : std::string(name));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !name) return nullptr;
    auto it =
        w->props.find(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                           : std::string(name));
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wparam, lparam);
}

// ---- text ---------------------------------------------------------------------------

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                         : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Internal access for DefWindowProc.
namespace pelmo::user {

void StoreText(HWND hwnd, const char* text) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    if (Window* w = FindWindowLocked(hwnd)) w->text = text ? text : "";
}

int CopyText(HWND hwnd, char* buffer, size_t size) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !buffer || size == 0) return 0;
    size_t n = std::min(size - 1, w->text.size());
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int TextLength(HWND hwnd) {
    auto& d = TheDesktop();
    std::lock_guard lock(d.mu);
    Window* w = FindWindowLocked(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

}  // namespace pelmo::user
