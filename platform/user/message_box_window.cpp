#include "platform/user/message_box_window.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

extern char** environ;

namespace pelmo::user {
namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMargin = 12;
constexpr int kIcon = 32;

struct BoxState {
    std::string text;
    UINT type = 0;
    std::vector<int> buttons;  // IDOK ...
    int result = 0;
    bool done = false;
    int pressed = -1;
    RECT textRect{};
    std::vector<RECT> buttonRects;  // client coordinates
};

thread_local HWND t_box = nullptr;

std::vector<int> ButtonsFor(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    }
    return {IDOK};
}

const char* ButtonText(int id) {
    switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "&Abort";
        case IDRETRY: return "&Retry";
        case IDIGNORE: return "&Ignore";
        case IDYES: return "&Yes";
        case IDNO: return "&No";
    }
    return "";
}

BoxState* StateOf(HWND hwnd) {
    return reinterpret_cast<BoxState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void Finish(HWND hwnd, int result) {
    BoxState* s = StateOf(hwnd);
    if (!s || s->done) return;
    s->result = result;
    s->done = true;
    PostMessageA(hwnd, WM_NULL, 0, 0);  // wakes the modal loop
}

int CancelResult(const BoxState& s) {
    for (int b : s.buttons)
        if (b == IDCANCEL) return IDCANCEL;
    return s.buttons.size() == 1 ? s.buttons[0] : 0;
}

void DrawIconShape(HDC hdc, UINT type, int x, int y) {
    UINT icon = type & MB_ICONMASK;
    if (!icon) return;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    const char* glyph = "!";
    HBRUSH fill;
    if (icon == MB_ICONEXCLAMATION) {
        // A yellow warning triangle, drawn scanline by scanline.
        fill = CreateSolidBrush(RGB(255, 255, 0));
        for (int row = 0; row < kIcon - 2; ++row) {
            int half = row / 2;
            RECT line{x + kIcon / 2 - half - 1, y + 1 + row, x + kIcon / 2 + half + 1, y + 2 + row};
            FillRect(hdc, &line, fill);
        }
        MoveToEx(hdc, x + kIcon / 2 - 1, y, nullptr);
        LineTo(hdc, x, y + kIcon - 1);
        LineTo(hdc, x + kIcon - 1, y + kIcon - 1);
        LineTo(hdc, x + kIcon / 2, y);
    } else {
        fill = CreateSolidBrush(icon == MB_ICONHAND ? RGB(255, 0, 0) : RGB(255, 255, 255));
        HGDIOBJ oldBrush = SelectObject(hdc, fill);
        Ellipse(hdc, x, y, x + kIcon, y + kIcon);
        SelectObject(hdc, oldBrush);
        glyph = icon == MB_ICONHAND ? "X" : icon == MB_ICONQUESTION ? "?" : "i";
    }
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, icon == MB_ICONHAND ? RGB(255, 255, 255) : RGB(0, 0, 0));
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(hdc, font);
    RECT r{x, y + (icon == MB_ICONEXCLAMATION ? 6 : 0), x + kIcon, y + kIcon};
    DrawTextA(hdc, glyph, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(hdc, oldFont);
    DeleteObject(font);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    DeleteObject(fill);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    BoxState* s = StateOf(hwnd);
    if (hdc && s) {
        DrawIconShape(hdc, s->type, kMargin, kMargin);
        HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        RECT tr = s->textRect;
        DrawTextA(hdc, s->text.c_str(), -1, &tr, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
        for (size_t i = 0; i < s->buttons.size(); ++i) {
            RECT b = s->buttonRects[i];
            FillRect(hdc, &b, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
            RECT e = b;
            if (i == 0) {
                // The default button has a black outline.
                FrameRect(hdc, &e,
                          reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOWFRAME + 1)));
                e.left++, e.top++, e.right--, e.bottom--;
            }
            DrawEdge(hdc, &e, static_cast<int>(i) == s->pressed ? EDGE_SUNKEN : EDGE_RAISED,
                     BF_RECT);
            SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
            DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(ButtonText(s->buttons[i])),
                       0, b.left, b.top, b.right - b.left, b.bottom - b.top, DST_PREFIXTEXT);
            RECT t = b;
            (void)t;
        }
        SelectObject(hdc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

int ButtonAt(const BoxState& s, int x, int y) {
    for (size_t i = 0; i < s.buttonRects.size(); ++i)
        if (RectContains(s.buttonRects[i], x, y)) return static_cast<int>(i);
    return -1;
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    BoxState* s = StateOf(hwnd);
    switch (msg) {
        case WM_PAINT: Paint(hwnd); return 0;
        case WM_LBUTTONDOWN:
            if (s) {
                s->pressed = ButtonAt(*s, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (s) {
                ReleaseCapture();
                int b = ButtonAt(*s, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
                bool hit = b >= 0 && b == s->pressed;
                s->pressed = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
                if (hit) Finish(hwnd, s->buttons[static_cast<size_t>(b)]);
            }
            return 0;
        case WM_KEYDOWN:
            if (!s) return 0;
            if (wparam == VK_RETURN || wparam == VK_SPACE) Finish(hwnd, s->buttons[0]);
            if (wparam == VK_ESCAPE && CancelResult(*s)) Finish(hwnd, CancelResult(*s));
            return 0;
        case WM_CLOSE:
            if (s && CancelResult(*s)) Finish(hwnd, CancelResult(*s));
            return 0;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

void RegisterBoxClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BoxProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "PelmoMessageBox";
        RegisterClassA(&wc);
    });
}

}  // namespace

int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type) {
    RegisterBoxClass();
    if (owner && !IsWindow(owner)) owner = nullptr;
    if (owner) owner = GetAncestor(owner, GA_ROOT);
    BoxState state;
    state.text = text ? text : "";
    state.type = type;
    state.buttons = ButtonsFor(type);

    // Size the text with the dialog font.
    RECT tr{0, 0, 360, 0};
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(screen, state.text.c_str(), -1, &tr,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    bool icon = (type & MB_ICONMASK) != 0;
    int textLeft = kMargin + (icon ? kIcon + kMargin : 0);
    int bodyHeight = std::max<int>(tr.bottom - tr.top, icon ? kIcon : 0);
    int buttonsWidth = static_cast<int>(state.buttons.size()) * (kButtonWidth + 6) - 6;
    int clientW =
        std::max<int>(textLeft + (tr.right - tr.left) + kMargin, buttonsWidth + 2 * kMargin);
    int clientH = kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;
    state.textRect =
        RECT{textLeft, kMargin + (bodyHeight - (tr.bottom - tr.top)) / 2,
             textLeft + (tr.right - tr.left), kMargin + (bodyHeight + (tr.bottom - tr.top)) / 2};
    int bx = (clientW - buttonsWidth) / 2, by = clientH - kMargin - kButtonHeight;
    for (size_t i = 0; i < state.buttons.size(); ++i)
        state.buttonRects.push_back(
            RECT{bx + static_cast<int>(i) * (kButtonWidth + 6), by,
                 bx + static_cast<int>(i) * (kButtonWidth + 6) + kButtonWidth, by + kButtonHeight});

    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT wr{0, 0, clientW, clientH};
    AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &around);
    int x = around.left + ((around.right - around.left) - w) / 2;
    int y = around.top + ((around.bottom - around.top) - h) / 2;
    x = std::max(0, std::min(x, GetSystemMetrics(SM_CXSCREEN) - w));
    y = std::max(0, std::min(y, GetSystemMetrics(SM_CYSCREEN) - h));

    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    HWND box = CreateWindowExA(WS_EX_DLGMODALFRAME, "PelmoMessageBox", caption ? caption : "",
                               style, x, y, w, h, owner, nullptr, nullptr, nullptr);
    if (!box) return 0;
    SetWindowLongPtrA(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    HWND outer = t_box;
    t_box = box;
    ShowWindow(box, SW_SHOW);
    SetFocus(box);
    bool quit = false;
    int quitCode = 0;
    MSG m;
    while (!state.done && IsWindow(box)) {
        BOOL r = GetMessageA(&m, nullptr, 0, 0);
        if (r == 0) {
            quit = true;
            quitCode = static_cast<int>(m.wParam);
            break;
        }
        if (r < 0) break;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    t_box = outer;
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(box)) {
        SetWindowLongPtrA(box, GWLP_USERDATA, 0);
        DestroyWindow(box);
    }
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    // A WM_QUIT that ended the box still ends the thread's own loop.
    if (quit) PostQuitMessage(quitCode);
    return state.done ? state.result : CancelResult(state);
}

void InstallWindowMessageBox() {
    PelmoSetMessageBoxHandler([](HWND owner, const char* text, const char* caption, UINT type) {
        return ShowMessageBoxWindow(owner, text, caption, type);
    });
}

HWND CurrentMessageBox() { return t_box; }

BOOL MessageBoxButtonRect(HWND box, int index, RECT* screen_rect) {
    BoxState* s = StateOf(box);
    if (!s || index < 0 || static_cast<size_t>(index) >= s->buttonRects.size() || !screen_rect)
        return FALSE;
    RECT r = s->buttonRects[static_cast<size_t>(index)];
    POINT tl{r.left, r.top};
    ClientToScreen(box, &tl);
    *screen_rect = RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    return TRUE;
}

// ---- ExitWindowsEx ------------------------------------------------------------------

namespace {

std::mutex g_exitMu;
int g_exitCount = 0;
UINT g_exitFlags = 0;

BOOL RecordExit(UINT flags, DWORD) {
    std::lock_guard lock(g_exitMu);
    ++g_exitCount;
    g_exitFlags = flags;
    return TRUE;
}

ExitWindowsHandler& Handler() {
    static auto* h = new ExitWindowsHandler(RecordExit);
    return *h;
}

}  // namespace

ExitWindowsHandler SetExitWindowsHandler(ExitWindowsHandler handler) {
    std::lock_guard lock(g_exitMu);
    ExitWindowsHandler old = Handler();
    Handler() = handler ? std::move(handler) : ExitWindowsHandler(RecordExit);
    return old;
}

int RecordedExitRequests(UINT* last_flags) {
    std::lock_guard lock(g_exitMu);
    if (last_flags) *last_flags = g_exitFlags;
    return g_exitCount;
}

BOOL SystemPowerOff(UINT flags, DWORD) {
    // Logging off has no meaning here; the rest asks logind.
    const char* verb = (flags & EWX_REBOOT)                      ? "reboot"
                       : (flags & (EWX_POWEROFF | EWX_SHUTDOWN)) ? "poweroff"
                                                                 : nullptr;
    if (!verb) return FALSE;
    char prog[] = "systemctl";
    char arg[16];
    std::snprintf(arg, sizeof arg, "%s", verb);
    char* argv[] = {prog, arg, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv, environ) != 0) return FALSE;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return FALSE;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TRUE : FALSE;
}

}  // namespace pelmo::user

BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason) {
    pelmo::user::ExitWindowsHandler h;
    {
        std::lock_guard lock(pelmo::user::g_exitMu);
        h = pelmo::user::Handler();
    }
    return h(flags, reason);
}
