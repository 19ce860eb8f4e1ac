// The framework's window object: a CCmdTarget around an HWND. This is the core that the
// application and thread objects need (the main window, the owner of a message box);
// creation, messages and the control classes build on it.
#pragma once

#include "platform/fw/cmdtarget.h"
#include "platform/kernel/wintypes.h"

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    // Detaches its window; the window itself is the window system's to destroy.
    ~CWnd() override;

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Callers test the pointer first: a member call on null is undefined in C++.
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object attached to hwnd; for a window no object is attached to, a temporary one
    // of the calling thread that lives until DeleteTempMap (the thread's idle time) or,
    // once the thread holds many, until its window is gone.
    // Null for a null handle.
    static CWnd* FromHandle(HWND hwnd);
    // The attached object only, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // Deletes the calling thread's temporary objects.
    static void DeleteTempMap();

    // Makes this object the one of hwnd. FALSE for a null handle, when this object
    // already has a window, or when another object is attached to hwnd.
    BOOL Attach(HWND hwnd);
    // Lets go of the window and returns it; the window lives on.
    HWND Detach();

    HWND m_hWnd = nullptr;
};
