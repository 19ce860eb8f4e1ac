// Window placement memory: where the control panel stood on the screen, kept in the
// settings as "%d %d %d %d" (left, top, right, bottom of the window rectangle).
#pragma once

#include "platform/kernel/wintypes.h"

struct PelmoWindowPlacement {
    int x;
    int y;
    int width;
    int height;
};

// The value name used when the caller passes none.
#define PELMO_PLACEMENT_VALUE "MainFramePos"

// Stores the window's rectangle, unless the window is gone, hidden or minimised (the
// previous value then stays). A maximised window is stored 5 pixels smaller on each side.
void StoreWindowPlacement(HWND window, LPCTSTR valueName = nullptr);
// Reads the stored rectangle; FALSE when there is none or it is malformed. A rectangle
// entirely outside the work area comes back at the screen's top-left corner.
BOOL LoadWindowPlacement(PelmoWindowPlacement* placement, LPCTSTR valueName = nullptr);
// Moves the window to the stored place; TRUE if it was moved.
BOOL RestoreWindowPlacement(HWND window, LPCTSTR valueName = nullptr);
