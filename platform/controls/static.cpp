#include "platform/controls/control_classes.h"

namespace pelmo::controls {

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace pelmo::controls
