// Input injection: the display (real mouse and keyboard) and tests put input in at
// screen points; it reaches windows through the same hit testing either way.
#pragma once

#include "platform/user/window_api.h"

namespace pelmo::user {

// kind: WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
// WM_MBUTTONDOWN or WM_MBUTTONUP. Moves the cursor to `screen` first.
void InjectMouse(UINT kind, POINT screen);
// A key going down or up (virtual-key code); TranslateMessage makes the characters.
void InjectKey(UINT vk, bool down);

}  // namespace pelmo::user
