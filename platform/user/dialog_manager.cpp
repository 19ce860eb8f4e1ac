// The dialog manager: dialogs from templates, the dialog class and its default
// procedure, ending a dialog and the modal loop of DialogBox.
#include <cstring>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user.h"

namespace pelmo::user::dialog {

namespace {

constexpr char kDialogClass[] = "#32770";

void RegisterDialogClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_SAVEBITS;
        wc.lpfnWndProc = DefDlgProcA;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kDialogClass;
        RegisterClassA(&wc);
    });
}

void SetState(HWND dialog, State* state) {
    SetWindowLongPtrA(dialog, kStateSlot, reinterpret_cast<LONG_PTR>(state));
}

// Messages whose dialog-procedure result is the answer itself, not DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
    switch (msg) {
        case WM_INITDIALOG:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: return true;
        default: return false;
    }
}

bool IsPushButton(HWND control) {
    if (control == nullptr) return false;
    const LRESULT code = SendMessageA(control, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

HWND FindDefaultButton(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        if (SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return child;
    return nullptr;
}

// Restores the focus the dialog had, or gives it to the first tab stop.
void RestoreFocus(HWND dialog, State* state) {
    HWND target = state != nullptr ? state->focus : nullptr;
    if (target == nullptr || !IsWindow(target) || !IsChild(dialog, target) ||
        !IsWindowEnabled(target) || !IsWindowVisible(target))
        target = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (target != nullptr) SetDialogFocus(dialog, target);
}

void SaveFocus(HWND dialog, State* state) {
    HWND focus = GetFocus();
    if (state != nullptr && focus != nullptr && IsChild(dialog, focus)) state->focus = focus;
}

int ScreenDpi() {
    HDC dc = CreateCompatibleDC(nullptr);
    int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc != nullptr) DeleteDC(dc);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

State* GetState(HWND dialog) {
    if (dialog == nullptr) return nullptr;
    // Only our dialog class keeps the pointer; a window of another class has no slot.
    char name[16] = {};
    if (GetClassNameA(dialog, name, sizeof name) == 0) return nullptr;
    if (std::strcmp(name, kDialogClass) != 0) {
        return static_cast<State*>(GetPropA(dialog, "PelmoDialogState"));
    }
    return reinterpret_cast<State*>(GetWindowLongPtrA(dialog, kStateSlot));
}

void FontBaseUnits(HFONT font, int* baseX, int* baseY) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE size{};
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32A(dc, kAlphabet, 52, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The average width of the 52 letters, rounded to nearest.
    *baseX = static_cast<int>((size.cx / 26 + 1) / 2);
    *baseY = static_cast<int>(tm.tmHeight);
    if (*baseX <= 0) *baseX = tm.tmAveCharWidth > 0 ? static_cast<int>(tm.tmAveCharWidth) : 1;
    if (*baseY <= 0) *baseY = 1;
}

void CheckDefaultButton(HWND dialog, HWND control) {
    // Only real push buttons wear the frame; owner-drawn ones draw their own look.
    auto setStyle = [](HWND button, DWORD type) {
        const DWORD style = static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE));
        const DWORD current = style & BS_TYPEMASK;
        if ((current == BS_PUSHBUTTON || current == BS_DEFPUSHBUTTON) && current != type)
            SendMessageA(button, BM_SETSTYLE, (style & ~BS_TYPEMASK) | type, TRUE);
    };
    HWND wanted = nullptr;
    if (control != nullptr && IsPushButton(control)) {
        wanted = control;
    } else {
        const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(static_cast<DWORD>(def)) == DC_HASDEFID)
            wanted = GetDlgItem(dialog, LOWORD(static_cast<DWORD>(def)));
    }
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsPushButton(child)) continue;
        setStyle(child, child == wanted ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    }
}

void SetDialogFocus(HWND dialog, HWND control) {
    if (control == nullptr) return;
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    if (State* state = GetState(dialog)) state->focus = control;
    CheckDefaultButton(dialog, control);
    SetFocus(control);
    // Controls redraw themselves at once when they gain the focus or lose the default
    // frame; while the dialog has yet to paint (it is just showing) its background would
    // cover them again, so they paint once more after it.
    RECT pending{};
    if (!(GetWindowLongA(dialog, GWL_STYLE) & WS_CLIPCHILDREN) &&
        GetUpdateRect(dialog, &pending, FALSE))
        RedrawWindow(dialog, &pending, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace pelmo::user::dialog

using namespace pelmo::user::dialog;

int WINAPI MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long product = static_cast<long long>(number) * numerator;
    // Rounded half away from zero.
    long long half = (denominator < 0 ? -static_cast<long long>(denominator) : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    long long magnitude = (product < 0 ? -product : product) + half;
    long long quotient =
        magnitude / (denominator < 0 ? -static_cast<long long>(denominator) : denominator);
    long long result = negative ? -quotient : quotient;
    if (result > 0x7FFFFFFF || result < -0x7FFFFFFFLL - 1) return -1;
    return static_cast<int>(result);
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner,
                                       DLGPROC proc, LPARAM init) {
    // The API gives no size; a template is never near this long.
    constexpr size_t kUnbounded = 1 << 20;
    Template t;
    if (!ParseTemplate(tmpl, kUnbounded, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RegisterDialogClass();

    auto* state = new State;
    if (t.hasFont && t.pointSize != 0x7FFF) {
        const int height = -MulDiv(t.pointSize, ScreenDpi(), 72);
        state->font =
            CreateFontA(height, 0, 0, 0, t.weight != 0 ? t.weight : FW_NORMAL, t.italic, FALSE,
                        FALSE, t.charset, OUT_DEFAULT_PRECIS, 0, 0, 0, t.face.c_str());
        state->ownsFont = state->font != nullptr;
    }
    if (state->font == nullptr) state->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    FontBaseUnits(state->font, &state->baseX, &state->baseY);
    state->noIdle = (t.style & DS_NOIDLEMSG) != 0;

    // Owned windows belong to a top-level window.
    while (owner != nullptr && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);

    DWORD style = t.style & ~WS_VISIBLE;
    DWORD exStyle = t.exStyle;
    if (t.style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    if (t.style & DS_CONTROL) {
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    RECT client{0, 0, MulDiv(t.cx, state->baseX, 4), MulDiv(t.cy, state->baseY, 8)};
    RECT frame = client;
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    POINT origin{MulDiv(t.x, state->baseX, 4), MulDiv(t.y, state->baseY, 8)};
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (style & WS_CHILD) {
        // Child dialogs sit in their parent's client area.
    } else if (t.style & DS_CENTER) {
        RECT around{};
        if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner))
            GetWindowRect(owner, &around);
        else
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &around, 0);
        origin.x = (around.left + around.right - width) / 2;
        origin.y = (around.top + around.bottom - height) / 2;
    } else {
        if (!(t.style & DS_ABSALIGN) && owner != nullptr) ClientToScreen(owner, &origin);
        // The client area lands at the template's point.
        origin.x += frame.left;
        origin.y += frame.top;
    }
    if (!(style & WS_CHILD)) {
        // Keep the whole dialog on the screen.
        RECT screen{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
        if (origin.x + width > screen.right) origin.x = screen.right - width;
        if (origin.y + height > screen.bottom) origin.y = screen.bottom - height;
        if (origin.x < screen.left) origin.x = screen.left;
        if (origin.y < screen.top) origin.y = screen.top;
    }

    const char* className = t.className.empty() ? kDialogClass : t.className.c_str();
    HWND dialog = CreateWindowExA(exStyle, className, t.title.c_str(), style, origin.x, origin.y,
                                  width, height, owner, nullptr, instance, nullptr);
    if (dialog == nullptr) {
        if (state->ownsFont) DeleteObject(state->font);
        delete state;
        return nullptr;
    }
    if (!t.className.empty())
        SetPropA(dialog, "PelmoDialogState", state);
    else
        SetState(dialog, state);
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (t.hasFont) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);

    // The controls, in template order: each new one goes below the ones before it, so
    // the order of the children (and of Tab) is the template's.
    for (const ItemTemplate& item : t.items) {
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(dialog, &r);
        const void* creation = item.creationData;
        HWND control = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(),
                                       item.title.c_str(), item.style | WS_CHILD, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, dialog,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)),
                                       instance, const_cast<void*>(creation));
        if (control == nullptr) {
            if (t.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dialog);
            return nullptr;
        }
        SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    }

    // The template's default push button is the dialog's default ID.
    if (HWND button = FindDefaultButton(dialog))
        state->defId = static_cast<UINT>(GetDlgCtrlID(button));

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    const LRESULT setFocus =
        SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
    if (!IsWindow(dialog)) return nullptr;
    if (State* s = GetState(dialog)) {
        if (setFocus) {
            HWND target = GetNextDlgTabItem(dialog, nullptr, FALSE);
            if (first != nullptr && IsWindow(first) && IsChild(dialog, first)) target = first;
            s->focus = target;
            CheckDefaultButton(dialog, target);
            // A hidden window cannot take the focus; it goes there when the dialog shows.
            if (IsWindowVisible(dialog) && target != nullptr) SetDialogFocus(dialog, target);
        } else {
            SaveFocus(dialog, s);
        }
    }
    if (t.style & WS_VISIBLE) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    return dialog;
}

BOOL PelmoDialogEnded(HWND dialog, INT_PTR* result) {
    State* state = GetState(dialog);
    if (state == nullptr) return FALSE;
    if (result != nullptr) *result = state->result;
    return state->ended ? TRUE : FALSE;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
    State* state = GetState(dialog);
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    state->ended = true;
    state->result = result;
    if (state->modal) {
        // The owner first, so that activation goes back to it when the dialog hides.
        if (state->ownerDisabled && state->owner != nullptr) {
            EnableWindow(state->owner, TRUE);
            state->ownerDisabled = false;
        }
        if (state->owner != nullptr && GetActiveWindow() == dialog) SetActiveWindow(state->owner);
        ShowWindow(dialog, SW_HIDE);
    }
    // Wakes a modal loop waiting for a message.
    PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner,
                                       DLGPROC proc, LPARAM init) {
    while (owner != nullptr && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    HWND dialog = CreateDialogIndirectParamA(instance, tmpl, owner, proc, init);
    if (dialog == nullptr) return -1;
    State* state = GetState(dialog);
    state->modal = true;
    state->owner = owner;
    bool disabledOwner = false;
    if (owner != nullptr && IsWindowEnabled(owner) && !state->ended) {
        EnableWindow(owner, FALSE);
        state->ownerDisabled = true;
        disabledOwner = true;
    }
    if (!state->ended && !IsWindowVisible(dialog)) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    while (IsWindow(dialog) && !state->ended) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!state->noIdle && owner != nullptr)
                SendMessageA(owner, WM_ENTERIDLE, 0 /* MSGF_DIALOGBOX */,
                             reinterpret_cast<LPARAM>(dialog));
            if (!IsWindow(dialog) || state->ended) break;
        }
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT ends the dialog and stays for the loop that owns it.
            quit = got == 0;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (!IsWindow(dialog) || !IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    INT_PTR result = -1;
    if (IsWindow(dialog)) {
        result = state->ended ? state->result : -1;
        if (state->ownerDisabled && owner != nullptr) {
            EnableWindow(owner, TRUE);
            state->ownerDisabled = false;
        }
        const HWND active = GetActiveWindow();
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (owner != nullptr && (active == dialog || active == nullptr)) SetActiveWindow(owner);
        DestroyWindow(dialog);
    } else if (disabledOwner) {
        EnableWindow(owner, TRUE);
    }
    if (quit) PostQuitMessage(quitCode);
    return result;
}

namespace {

const DLGTEMPLATE* FindTemplate(HINSTANCE instance, LPCSTR name) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    return loaded != nullptr ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
}

}  // namespace

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                               LPARAM init) {
    const DLGTEMPLATE* tmpl = FindTemplate(instance, name);
    return tmpl != nullptr ? CreateDialogIndirectParamA(instance, tmpl, owner, proc, init)
                           : nullptr;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                               LPARAM init) {
    const DLGTEMPLATE* tmpl = FindTemplate(instance, name);
    return tmpl != nullptr ? DialogBoxIndirectParamA(instance, tmpl, owner, proc, init) : -1;
}

LRESULT WINAPI DefDlgProcA(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc != nullptr) {
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(dialog, msg, wparam, lparam);
        if (handled) {
            if (ReturnsDirectly(msg)) return handled;
            return IsWindow(dialog) ? GetWindowLongPtrA(dialog, DWLP_MSGRESULT) : 0;
        }
        if (!IsWindow(dialog)) return 0;
    }
    State* state = GetState(dialog);
    switch (msg) {
        case WM_INITDIALOG: return 0;
        case WM_CLOSE: {
            // As a press of Cancel, unless Cancel is there and disabled.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (cancel != nullptr && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return 0;
            }
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE)
                SaveFocus(dialog, state);
            else
                RestoreFocus(dialog, state);
            return 0;
        case WM_SETFOCUS: RestoreFocus(dialog, state); return 0;
        case WM_SHOWWINDOW:
            if (!wparam) SaveFocus(dialog, state);
            return DefWindowProcA(dialog, msg, wparam, lparam);
        case WM_GETFONT: return state != nullptr ? reinterpret_cast<LRESULT>(state->font) : 0;
        case WM_SETFONT:
            if (state != nullptr && reinterpret_cast<HFONT>(wparam) != state->font) {
                if (state->ownsFont) DeleteObject(state->font);
                state->font = reinterpret_cast<HFONT>(wparam);
                state->ownsFont = false;
                FontBaseUnits(state->font, &state->baseX, &state->baseY);
            }
            return 0;
        case DM_GETDEFID: {
            if (state != nullptr && state->defId != 0) return MAKELONG(state->defId, DC_HASDEFID);
            return 0;
        }
        case DM_SETDEFID:
            if (state != nullptr) state->defId = static_cast<UINT>(wparam);
            CheckDefaultButton(dialog, GetFocus() != nullptr && IsChild(dialog, GetFocus())
                                           ? GetFocus()
                                           : nullptr);
            return TRUE;
        case WM_NEXTDLGCTL: {
            HWND target;
            if (LOWORD(lparam))
                target = reinterpret_cast<HWND>(wparam);
            else
                target = GetNextDlgTabItem(dialog, GetFocus(), wparam != 0);
            if (target != nullptr && IsChild(dialog, target)) SetDialogFocus(dialog, target);
            return 0;
        }
        case WM_NCDESTROY:
            if (state != nullptr) {
                if (state->ownsFont) DeleteObject(state->font);
                if (GetWindowLongPtrA(dialog, kStateSlot) == reinterpret_cast<LONG_PTR>(state))
                    SetState(dialog, nullptr);
                else
                    RemovePropA(dialog, "PelmoDialogState");
                delete state;
            }
            return DefWindowProcA(dialog, msg, wparam, lparam);
        default: return DefWindowProcA(dialog, msg, wparam, lparam);
    }
}
