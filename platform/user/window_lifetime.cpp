// Creating and destroying windows, and taking away the windows of a thread that ended.
#include <algorithm>

#include "platform/gdi/surface_dc.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"
#include "platform/user/wm_surface.h"

using namespace pelmo::user;

namespace {

int g_defaultPlacement = 0;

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
            Window* p = d.Find(parent);
            if (!p) return InvalidWindow(nullptr);
            if (style & WS_CHILD)
                parentWindow = p;
            else
                owner = p->Root();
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
                SIZE screen = PelmoScreenSize();
                width = screen.cx * 3 / 5;
                height = screen.cy * 3 / 5;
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
        LockedWindow w(hwnd);
        if (w) ForgetWindowTree(w);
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
        LockedWindow w(hwnd);
        if (w) w->client = ClientRectFor(w->style, w->exStyle, w->Width(), w->Height());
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
        LockedWindow w(hwnd);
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

namespace {

// WM_DESTROY goes to the window before its children, WM_NCDESTROY after them.
void SendDestroyMessages(HWND hwnd) {
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        LockedWindow w(hwnd);
        if (w)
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
        LockedWindow w(hwnd);
        if (!w) return InvalidWindow(FALSE);
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying) return TRUE;
        w->destroying = true;
        wasVisible = w->IsVisible();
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
        LockedWindow w(hwnd);
        if (w && topLevel && d.active == hwnd) {
            d.active = nullptr;
            if (w->owner && w->owner->IsVisible()) d.active = w->owner->hwnd;
        }
    }
    SendDestroyMessages(hwnd);
    {
        LockedWindow w(hwnd);
        if (w) FreeTree(w);
    }
    if (topLevel) NotifyDisplay(hwnd);
    return TRUE;
}
