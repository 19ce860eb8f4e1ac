#include "app/shaded_circle.h"

#include <cmath>

COLORREF ShadeColour(double angle, COLORREF topLeft, COLORREF bottomRight) {
    double t = -2.356 - angle;
    if (t < -3.1415)
        t = t + 6.293;
    else if (t > 3.1415)
        t = 6.293 - t;
    const double f = (std::cos(t) + 1.0) * 0.5;
    auto mix = [f](int tl, int br) {
        return static_cast<int>(static_cast<double>(tl) * f + static_cast<double>(br) * (1.0 - f));
    };
    return RGB(mix(GetRValue(topLeft), GetRValue(bottomRight)),
               mix(GetGValue(topLeft), GetGValue(bottomRight)),
               mix(GetBValue(topLeft), GetBValue(bottomRight)));
}

void DrawShadedCircle(CDC* dc, int cx, int cy, int r, COLORREF topLeft, COLORREF bottomRight) {
    int x = r, y = 0, e = -r;
    while (y <= x) {
        const double theta = std::atan2(static_cast<double>(y), static_cast<double>(x));
        const struct {
            int px, py;
            double angle;
        } points[8] = {
            {cx + x, cy + y, theta},
            {cx + y, cy + x, 1.570796327 - theta},
            {cx - y, cy + x, theta + 1.570796327},
            {cx - x, cy + y, 3.141592654 - theta},
            {cx - x, cy - y, theta - 3.141592654},
            {cx - y, cy - x, -1.570796327 - theta},
            {cx + y, cy - x, theta - 1.570796327},
            {cx + x, cy - y, -theta},
        };
        for (const auto& p : points)
            dc->SetPixelV(p.px, p.py, ShadeColour(p.angle, topLeft, bottomRight));
        e = e + 2 * y + 1;
        y = y + 1;
        if (e >= 0) {
            x = x - 1;
            e = e - 2 * x;
        }
    }
}
