// The microsecond clock the I2C bus is timed with, on the performance counter.
#pragma once

#include "platform/kernel/wintypes.h"

// Microseconds since the performance counter's origin; 0 when the counter or its
// frequency cannot be read (or the frequency reads 0).
ULONGLONG NowMicroseconds();

// Busy-waits at least us microseconds: no sleeping, no message dispatching.
void WaitMicroseconds(ULONGLONG us);

// Measures elapsed time for the waits. On the performance counter when it works;
// when it does not, NowMicroseconds() stands still and a wait on it would never end,
// so the stopwatch falls back to the millisecond tick count (coarser, but every wait
// still ends).
class PelmoStopwatch {
public:
    PelmoStopwatch();
    ULONGLONG ElapsedMicroseconds() const;

private:
    BOOL precise;
    ULONGLONG startMicroseconds;
    DWORD startTick;
};

// For tests: replaces the performance counter the clock reads (nullptr functions
// restore the system's).
using PelmoCounterQuery = BOOL (*)(LARGE_INTEGER* value);
void PelmoSetPerformanceCounterForTest(PelmoCounterQuery counter, PelmoCounterQuery frequency);
