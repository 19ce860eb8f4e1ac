// The one-pixel circles of the round knob: every pixel its own shade, as if light fell
// from the top left, so a ring looks raised or sunken by the order of its two colours.
#pragma once

#include "platform/fw/cdc.h"

// The colour of a rim pixel at angle (radians from the +x axis towards +y, clockwise on
// the screen) between topLeft, at the upper left, and bottomRight, at the lower right.
COLORREF ShadeColour(double angle, COLORREF topLeft, COLORREF bottomRight);

// A circle of radius r round (cx, cy) drawn with the midpoint method, each pixel in the
// shade of its own angle.
void DrawShadedCircle(CDC* dc, int cx, int cy, int r, COLORREF topLeft, COLORREF bottomRight);
