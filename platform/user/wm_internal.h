// Internal state of the window manager: windows, classes, the desktop and its input
// state. One lock guards it all (the program has a handful of windows); it is never
// held while a window procedure runs, and the surfaces' own locks are taken inside it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/kernel/kernel.h"
#include "platform/user/queue.h"
#include "platform/user/window_api.h"

namespace pelmo::gdi {
class Surface;
}

namespace pelmo::user {
using Area = pelmo::gdi::Region;
inline void AreaAdd(Area& a, const RECT& r) { a = Area::Combine(a, Area(r), RGN_OR); }
inline void AreaAdd(Area& a, const Area& b) { a = Area::Combine(a, b, RGN_OR); }
inline void AreaSub(Area& a, const RECT& r) { a = Area::Combine(a, Area(r), RGN_DIFF); }
inline void AreaSub(Area& a, const Area& b) { a = Area::Combine(a, b, RGN_DIFF); }
inline void AreaAnd(Area& a, const Area& b) { a = Area::Combine(a, b, RGN_AND); }
inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT RectOffset(RECT r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
inline bool RectContains(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
}  // namespace pelmo::user

namespace pelmo::user {

class DisplaySink;

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    std::vector<BYTE> extra;
};

struct ScrollBar {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool disabled = false;
};

// What a window DC of a window may draw, kept between GetDC calls: `key` lists every
// input of the computation, so the area is rebuilt only when one of them changed.
struct VisibleCache {
    bool valid = false;
    std::vector<LONG> key;
    std::vector<LONG> scratch;  // the next call's key, built here to keep its storage
    Area area;                  // device coordinates of the DC
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    DWORD thread = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window* parent = nullptr;       // the window this child lies in; null for top-levels
    Window* owner = nullptr;        // top-levels only
    std::vector<Window*> children;  // front of the z-order first
    RECT rect{};    // window rectangle in the parent's client coordinates (screen for top-levels)
    RECT client{};  // client rectangle in window coordinates
    std::string text;
    HFONT font = nullptr;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    UINT_PTR id = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::map<std::string, HANDLE> props;

    // Painting: the update area is in client coordinates.
    Area update;
    bool erasePending = false;
    bool ncPaintPending = false;
    bool internalPaint = false;
    bool redrawOff = false;  // WM_SETREDRAW FALSE

    bool minimized = false;
    bool maximized = false;
    RECT normalRect{};          // where a minimised or maximised window goes back to
    std::optional<Area> shape;  // SetWindowRgn, window coordinates

    ScrollBar scroll[2];  // SB_HORZ, SB_VERT

    std::shared_ptr<gdi::Surface> surface;  // top-levels own the pixels of their whole tree
    bool created = false;                   // WM_CREATE has returned
    bool destroying = false;                // DestroyWindow has started
    int inCreate = 0;
    VisibleCache dcVisible;  // GetDC's (desktop lock)

    // Geometry, under the desktop lock.
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
    RECT ClientBox() const {  // the client area in client coordinates
        return RECT{0, 0, client.right - client.left, client.bottom - client.top};
    }
    POINT Origin() const;         // screen position of the window rectangle
    POINT ClientOrigin() const;   // screen position of the client area
    POINT SurfaceOrigin() const;  // position of the window rectangle in its root's surface
    RECT ScreenRect() const;      // the window rectangle on the screen
    Window* Root();               // the top-level window it lies in (itself for top-levels)
    const Window* Root() const;
    bool IsVisible() const;                       // it and every ancestor have WS_VISIBLE
    bool IsWithin(const Window* ancestor) const;  // `ancestor` is it or one of its parents
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    DWORD thread = 0;
    UINT period = 0;
    TIMERPROC proc = nullptr;
    std::chrono::steady_clock::time_point due;
};

// One raw input event waiting in a thread's input queue.
struct RawInput {
    UINT kind = 0;   // WM_MOUSEMOVE, WM_LBUTTONDOWN, ... or WM_KEYDOWN, WM_KEYUP, WM_CHAR
    POINT pt{};      // screen coordinates
    WPARAM key = 0;  // virtual key or character
    LPARAM keyData = 0;
    DWORD time = 0;
};

struct Desktop {
    std::recursive_mutex mu;
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<Window*> topLevels;                               // front first
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // lower-case names
    ATOM nextAtom = 0xC100;

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND locked = nullptr;  // LockWindowUpdate
    POINT cursor{0, 0};
    DWORD grabThread = 0;  // while a button is held, input goes to the thread that got the press
    BYTE keys[256]{};      // bit 7: down, bit 0: toggled

    RECT workArea{0, 0, 1024, 768};  // the screen's size is gdi's (PelmoScreenSize)

    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 1;
    std::unordered_map<DWORD, std::vector<RawInput>> input;  // per thread

    DisplaySink* sink = nullptr;

    // Under the lock: a live window, or null.
    Window* Find(HWND hwnd) const;
    // The z-ordered list `w` is in: its parent's children, or the top-levels.
    std::vector<Window*>& SiblingsOf(const Window* w);
};

Desktop& TheDesktop();

// An API function's opening: takes the desktop lock and looks the window up; false when
// the handle names no live window. The lock is held until it goes out of scope.
//     LockedWindow w(hwnd);
//     if (!w) return InvalidWindow(FALSE);
class LockedWindow {
public:
    explicit LockedWindow(HWND hwnd) : lock_(TheDesktop().mu), window_(TheDesktop().Find(hwnd)) {}
    LockedWindow(const LockedWindow&) = delete;
    LockedWindow& operator=(const LockedWindow&) = delete;

    operator Window*() const { return window_; }
    Window* operator->() const { return window_; }
    Window* get() const { return window_; }

private:
    std::unique_lock<std::recursive_mutex> lock_;
    Window* window_;
};

// Records ERROR_INVALID_WINDOW_HANDLE and gives back the function's failure value.
template <typename T>
T InvalidWindow(T result) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return result;
}
// Looks a class up by name or atom; the desktop lock must be held.
std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name);

// The window tree, under the desktop lock: a window goes in at the front of its
// siblings (top-levels: of the desktop's list) and out again.
void LinkWindow(Window* w);
void UnlinkWindow(Window* w);

// Hit testing, under the desktop lock: the front-most visible top-level window under a
// screen point, and the deepest visible enabled child of `w` there (or `w` itself).
Window* TopLevelAt(POINT screen);
Window* DeepestChildAt(Window* w, POINT screen);

// Geometry, all under the desktop lock.
// What of the window's client area (or whole window) can be drawn, in surface
// coordinates of its root.
Area VisibleArea(const Window* w, bool client, bool clipChildren);
// Everything VisibleArea(w, client, clipChildren) depends on, as a list of numbers
// (replacing `key`'s contents, reusing its storage): equal lists, equal areas.
void VisibleAreaKey(const Window* w, bool client, bool clipChildren, std::vector<LONG>& key);
// Frame sizes from the styles: the client rectangle for a window rectangle.
RECT ClientRectFor(DWORD style, DWORD ex_style, int width, int height);
int CaptionHeight(DWORD style, DWORD ex_style);
bool HasCaption(DWORD style);

// Painting.
void InvalidateLocked(Window* w, const Area& client_area, bool erase, bool children);
void InvalidateWholeTree(Window* w);  // frame, client, every child
void InvalidateParentArea(Window* w, const RECT& rect_in_parent);

// The window that should get the thread's next WM_PAINT, if any (desktop lock held).
HWND PaintTargetLocked(DWORD tid, HWND filter);

// Makes the window's root the active window, sending the activation messages.
void ActivateWindow(HWND hwnd, bool byMouse);

// The stored window text, for DefWindowProc's WM_SETTEXT / WM_GETTEXT.
void StoreText(HWND hwnd, const char* text);
int CopyText(HWND hwnd, char* buffer, size_t size);
int TextLength(HWND hwnd);

// Input state of the thread that retrieves it: the buttons as of the last event it
// took, the last press (for the move loop and double clicks).
struct ThreadInput {
    bool buttons[3]{};
    POINT lastDown{0, 0};
    UINT lastDownKind = 0;
    DWORD lastDownTime = 0;
    HWND lastDownWindow = nullptr;
    int inMoveLoop = 0;
};
ThreadInput& ThisThreadInput();

// Installs the window system's hooks into the message queues (once).
void EnsureHooks();
// Called by the queues when the thread has no posted message that fits the filter.
bool NextGeneratedMessage(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove);
// The parts of it: the next input message, and the next WM_TIMER due.
bool NextInput(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove);
bool NextTimer(DWORD tid, MSG* msg, HWND filter, UINT min, UINT max, bool remove);
// The time at which the thread's next timer falls due, if any.
std::optional<std::chrono::steady_clock::time_point> NextTimerDue(DWORD tid);
// Runs messages other threads sent to this one; true if any ran.
bool ProcessSentMessages();

// The messages a window sends to itself or others: same thread calls the procedure,
// other threads go through SendMessage.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void NotifyDisplay(HWND hwnd);

// The window's scroll bars: their rectangles (window coordinates; empty without the
// style), drawing, and the tracking of a press on one.
RECT ScrollBarRect(const Window* w, int bar);
void PaintScrollBars(HWND hwnd, HDC window_dc);
void TrackScrollBar(HWND hwnd, int bar, POINT screen);

// Non-client drawing and hit testing (DefWindowProc's part).
void PaintFrame(HWND hwnd);
LRESULT HitTest(HWND hwnd, POINT screen);
void RunMoveLoop(HWND hwnd, POINT start);

// Input queue access for the move loop.
bool PopInput(DWORD tid, RawInput* out);
void NoteRetrievedMouse(const RawInput& in);

// The calling thread's CBT hook chain (0 when there is none).
LRESULT CallCbtHook(int code, WPARAM wparam, LPARAM lparam);

// The caret leaves the screen while its window paints.
void HideCaretForPaint(HWND hwnd);

// Takes a window and its children out without any message (their thread has ended).
void ForgetWindowTree(Window* w);

// Keyboard helpers.
WPARAM KeyModifiers();

}  // namespace pelmo::user
