// Rounded percentage, used by the channel scan's progress display.
#pragma once

#include <climits>

// part / total * 100, rounded half up and truncated toward zero.
// A zero total (or a share beyond int range) has no meaningful percentage;
// it gives 0 or the nearest int instead of an undefined conversion.
inline int Percent(int total, int part) {
    if (total == 0) return 0;
    const double value = static_cast<double>(part) / total * 100.0 + 0.5;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}
