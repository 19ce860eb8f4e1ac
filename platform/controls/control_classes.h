// The library's own view of its classes: one window procedure per control, listed
// in register.cpp. Not for users of the controls; they go through messages.
#pragma once

#include "platform/user/window_api.h"

namespace pelmo::controls {

struct ControlClass {
    const char* name;
    WNDPROC proc;
    UINT style;
};

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

}  // namespace pelmo::controls
