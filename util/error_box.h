// The warning box the hardware layer reports its failures with.
#pragma once

#include "platform/kernel/wintypes.h"

// Formats the text printf-style and shows it in a warning box owned by the application's
// main window (if there is one); returns when the user closes the box.
void ReportError(LPCTSTR format, ...) __attribute__((format(printf, 1, 2)));
