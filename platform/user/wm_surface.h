// The pixels behind top-level windows, and window handles.
#pragma once

#include <memory>

#include "platform/gdi/surface.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

// A surface for a top-level window of that size (at least 1 x 1), in the face colour,
// wired to the display so that drawing wakes the presenter.
std::shared_ptr<gdi::Surface> MakeSurface(int width, int height);
// A new surface of the new size holding the old one's pixels at the same place.
std::shared_ptr<gdi::Surface> ResizedSurface(const std::shared_ptr<gdi::Surface>& old, int width,
                                             int height);

}  // namespace pelmo::user
