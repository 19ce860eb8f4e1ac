// The system colours and the screen's size: one table and one size, which the graphics
// read as they draw and the window system's GetSysColor, SetSysColors and
// GetSystemMetrics forward to.
#include <array>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/surface_dc.h"

using namespace pelmo::gdi;

namespace {

struct SystemState {
    std::mutex mutex;
    std::array<COLORREF, kSysColours> colours{};
    int screenWidth = 1024;
    int screenHeight = 768;
    SystemState() {
        for (int i = 0; i < kSysColours; ++i)
            colours[static_cast<size_t>(i)] = PelmoClassicSysColor(i);
    }
};

SystemState& System() {
    static SystemState* state = new SystemState;  // the display thread may ask at shutdown
    return *state;
}

}  // namespace

COLORREF PelmoClassicSysColor(int index) {
    static const COLORREF table[] = {
        RGB(192, 192, 192),  // 0 scroll bar
        RGB(0, 128, 128),    // 1 desktop
        RGB(0, 0, 128),      // 2 active caption
        RGB(128, 128, 128),  // 3 inactive caption
        RGB(192, 192, 192),  // 4 menu
        RGB(255, 255, 255),  // 5 window
        RGB(0, 0, 0),        // 6 window frame
        RGB(0, 0, 0),        // 7 menu text
        RGB(0, 0, 0),        // 8 window text
        RGB(255, 255, 255),  // 9 caption text
        RGB(192, 192, 192),  // 10 active border
        RGB(192, 192, 192),  // 11 inactive border
        RGB(128, 128, 128),  // 12 app workspace
        RGB(0, 0, 128),      // 13 highlight
        RGB(255, 255, 255),  // 14 highlight text
        RGB(192, 192, 192),  // 15 button face
        RGB(128, 128, 128),  // 16 button shadow
        RGB(128, 128, 128),  // 17 grey text
        RGB(0, 0, 0),        // 18 button text
        RGB(192, 192, 192),  // 19 inactive caption text
        RGB(255, 255, 255),  // 20 button highlight
        RGB(0, 0, 0),        // 21 3-D dark shadow
        RGB(223, 223, 223),  // 22 3-D light
        RGB(0, 0, 0),        // 23 info text
        RGB(255, 255, 225),  // 24 info background
        RGB(192, 192, 192),  // 25 (unused)
        RGB(0, 0, 255),      // 26 hot light
        RGB(16, 132, 208),   // 27 gradient active caption
        RGB(192, 192, 192),  // 28 gradient inactive caption
    };
    if (index < 0 || index >= static_cast<int>(sizeof(table) / sizeof(table[0]))) return 0;
    return table[index];
}

COLORREF PelmoSysColor(int index) {
    if (index < 0 || index >= kSysColours) return 0;
    SystemState& s = System();
    std::lock_guard lock(s.mutex);
    return s.colours[static_cast<size_t>(index)];
}

void PelmoSetSysColors(int count, const int* indices, const COLORREF* colours) {
    SystemState& s = System();
    std::lock_guard lock(s.mutex);
    for (int i = 0; i < count; ++i)
        if (indices[i] >= 0 && indices[i] < kSysColours)
            s.colours[static_cast<size_t>(indices[i])] = colours[i];
}

void PelmoResetSysColors() {
    SystemState& s = System();
    std::lock_guard lock(s.mutex);
    for (int i = 0; i < kSysColours; ++i)
        s.colours[static_cast<size_t>(i)] = PelmoClassicSysColor(i);
}

void PelmoSetScreenSize(int width, int height) {
    SystemState& s = System();
    std::lock_guard lock(s.mutex);
    s.screenWidth = width;
    s.screenHeight = height;
}

SIZE PelmoScreenSize() {
    SystemState& s = System();
    std::lock_guard lock(s.mutex);
    return SIZE{s.screenWidth, s.screenHeight};
}

HBRUSH PelmoSysColorBrush(int index) {
    static std::mutex m;
    static std::unordered_map<int, HBRUSH> brushes;
    std::lock_guard lock(m);
    auto it = brushes.find(index);
    if (it != brushes.end()) return it->second;
    auto b = std::make_shared<BrushObject>();
    b->sysColour = index;
    b->stock = true;
    HBRUSH h = Register(std::move(b));
    brushes.emplace(index, h);
    return h;
}
