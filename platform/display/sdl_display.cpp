#include "platform/display/display.h"

namespace pelmo::display {
std::unique_ptr<Display> MakeSdlDisplay(int) { return nullptr; }
}  // namespace pelmo::display
