// The registered window message that announces the end of a recording.
#pragma once

#include "platform/kernel/wintypes.h"

// Registered during static initialisation, before the application object starts.
extern const UINT g_powerOffMessage;
