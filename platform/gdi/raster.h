// Scan conversion shared by regions and drawing, so that an elliptic region and a
// filled ellipse cover exactly the same pixels.
#pragma once

#include <cmath>

#include "platform/kernel/wintypes.h"

namespace pelmo::gdi {

// The run [*x0, *x1) of row y inside the ellipse inscribed in r (right and bottom
// exclusive): the pixels whose centres lie inside. FALSE when the row is empty.
inline bool EllipseRowSpan(const RECT& r, LONG y, LONG* x0, LONG* x1) {
    double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    if (a <= 0 || b <= 0 || y < r.top || y >= r.bottom) return false;
    double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    double py = (y + 0.5 - cy) / b;
    double t = 1.0 - py * py;
    if (t < 0) return false;
    double hw = a * std::sqrt(t);
    LONG s = static_cast<LONG>(std::ceil(cx - hw - 0.5));
    LONG e = static_cast<LONG>(std::floor(cx + hw - 0.5)) + 1;
    if (s < r.left) s = r.left;
    if (e > r.right) e = r.right;
    if (s >= e) return false;
    *x0 = s;
    *x1 = e;
    return true;
}

}  // namespace pelmo::gdi
