#include "util/power_off_message.h"

#include "platform/user/user.h"

const UINT g_powerOffMessage = RegisterWindowMessageA("RWMPELMOTVAVIWRITERPOWEROFF");
