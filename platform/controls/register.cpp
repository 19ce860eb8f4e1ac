#include <mutex>

#include "platform/controls/control_classes.h"
#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"

namespace {

// Every control class of the library, in one list. A new control adds its line here.
const pelmo::controls::ControlClass kClasses[] = {
    {"Button", pelmo::controls::ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS},
    {"Static", pelmo::controls::StaticProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS},
    {"Edit", pelmo::controls::EditProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS},
    {"msctls_updown32", pelmo::controls::UpDownProc, CS_GLOBALCLASS},
    {"msctls_trackbar32", pelmo::controls::TrackbarProc, CS_GLOBALCLASS},
    {"SysHeader32", pelmo::controls::HeaderProc, CS_DBLCLKS | CS_GLOBALCLASS},
    {"SysListView32", pelmo::controls::ListViewProc, CS_DBLCLKS | CS_GLOBALCLASS},
    {"SysDateTimePick32", pelmo::controls::DateTimeProc, CS_GLOBALCLASS},
    {"ListBox", pelmo::controls::ListBoxProc, CS_DBLCLKS | CS_GLOBALCLASS},
    {"ComboBox", pelmo::controls::ComboBoxProc, CS_DBLCLKS | CS_GLOBALCLASS},
    {"ComboLBox", pelmo::controls::ComboListProc, CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS},
};

}  // namespace

BOOL RegisterControlClasses() {
    static std::once_flag once;
    static BOOL ok = FALSE;
    std::call_once(once, [] {
        ok = TRUE;
        for (const auto& c : kClasses) {
            WNDCLASSA wc{};
            wc.style = c.style;
            wc.lpfnWndProc = c.proc;
            wc.cbWndExtra = sizeof(void*);
            wc.lpszClassName = c.name;
            // The controls paint their own background; a class brush would only flicker.
            if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) ok = FALSE;
        }
    });
    return ok;
}

void WINAPI InitCommonControls() { RegisterControlClasses(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    return RegisterControlClasses();
}
