// The real message box: a modal window with an icon, the text and its buttons. While
// it shows, its owner is disabled and the calling thread runs a nested message loop.
#pragma once

#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace pelmo::user {

int ShowMessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type);
// Makes MessageBoxA show the window above (the display does this when it starts);
// tests that want to observe boxes set their own handler afterwards.
void InstallWindowMessageBox();
// The box the calling thread shows now, or null (tests click its buttons).
HWND CurrentMessageBox();
// Where a box's button lies, in screen coordinates (0-based from the left); FALSE if none.
BOOL MessageBoxButtonRect(HWND box, int index, RECT* screen_rect);

// ExitWindowsEx's action. The default records the request and does nothing else, so
// that no test can switch a machine off; the program installs SystemPowerOff.
using ExitWindowsHandler = std::function<BOOL(UINT flags, DWORD reason)>;
ExitWindowsHandler SetExitWindowsHandler(ExitWindowsHandler handler);
// Asks the host to power off or reboot through logind (`systemctl poweroff|reboot`).
BOOL SystemPowerOff(UINT flags, DWORD reason);
// What the recording default saw: the number of requests and the last flags.
int RecordedExitRequests(UINT* last_flags = nullptr);

}  // namespace pelmo::user
