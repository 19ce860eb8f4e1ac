// PNG files of surfaces, for failing tests and headless screenshots.
#pragma once

#include <string>

#include "platform/gdi/surface.h"

namespace pelmo::gdi {

// Writes the surface (takes its mutex) as an 8-bit RGB PNG. FALSE-like: returns false
// and leaves no half-written file when anything fails.
bool SavePng(const Surface& surface, const std::string& path);
// Same for loose pixels (0x00RRGGBB, `stride` pixels per row).
bool SavePng(const uint32_t* pixels, int width, int height, int stride, const std::string& path);

}  // namespace pelmo::gdi
