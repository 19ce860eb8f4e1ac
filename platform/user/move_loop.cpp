// The move loop: dragging a window by its caption.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

void RunMoveLoop(HWND hwnd, POINT) {
    // The drag starts where the button went down (the press this thread retrieved last),
    // not where the cursor is now: input may already be waiting behind it.
    if (!ThisThreadInput().buttons[0]) return;
    POINT start = ThisThreadInput().lastDown;
    RECT r{};
    if (!GetWindowRect(hwnd, &r)) return;
    POINT origin{r.left, r.top};
    {
        LockedWindow w(hwnd);
        if (w && w->parent) {
            POINT p = w->parent->ClientOrigin();
            origin.x -= p.x;
            origin.y -= p.y;
        }
    }
    ++ThisThreadInput().inMoveLoop;
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    DWORD tid = GetCurrentThreadId();
    for (;;) {
        if (!IsWindow(hwnd)) break;
        RawInput in;
        if (!PopInput(tid, &in)) {
            // Keep the thread's other work going (sent messages, paint, timers).
            MSG m;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(m.wParam));
                    break;
                }
                TranslateMessage(&m);
                DispatchMessageA(&m);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            }
            continue;
        }
        NoteRetrievedMouse(in);
        if (in.kind == WM_MOUSEMOVE || in.kind == WM_LBUTTONUP) {
            int x = origin.x + (in.pt.x - start.x);
            int y = origin.y + (in.pt.y - start.y);
            SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (in.kind == WM_LBUTTONUP) break;
        } else if (in.kind == WM_KEYDOWN && in.key == VK_ESCAPE) {
            SetWindowPos(hwnd, nullptr, origin.x, origin.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
    }
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    --ThisThreadInput().inMoveLoop;
}

}  // namespace pelmo::user
