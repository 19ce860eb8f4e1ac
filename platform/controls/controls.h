// The system's control classes: "Button", "Edit", "Static" and the common controls.
// They sit above the window system and GDI and talk to them only through the public
// calls, so the window system never depends on them.
#pragma once

#include "platform/controls/commctrl.h"
#include "platform/user/window_api.h"

// Registers every control class of this library (the list is in register.cpp). Safe to
// call any number of times from any thread; the classes are registered once.
BOOL RegisterControlClasses();
