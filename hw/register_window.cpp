#include "hw/register_window.h"

RegisterWindow* g_registerWindow = NULL;
