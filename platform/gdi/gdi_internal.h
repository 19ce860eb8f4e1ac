// The objects behind the graphics handles, shared by the implementation files.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

struct HDC__;

namespace pelmo::gdi {

enum class Kind { Pen, Brush, Font, Region, Bitmap };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct PenObject : Object {
    PenObject() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
    bool dcColour = false;  // DC_PEN: the DC's pen colour
};

struct BrushObject : Object {
    BrushObject() : Object(Kind::Brush) {}
    int style = BS_SOLID;
    COLORREF colour = 0;
    // BS_PATTERN: pw x ph pixels tiled from the device origin; a monochrome pattern
    // paints its 0 pixels in the text colour and its 1 pixels in the background colour.
    std::vector<uint32_t> pattern;
    int pw = 0, ph = 0;
    bool monoPattern = false;
    int sysColour = -1;     // >= 0: always the current system colour of that index
    bool dcColour = false;  // DC_BRUSH: the DC's brush colour
};

struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    LOGFONTA logFont{};
    std::shared_ptr<FontInstance> instance;  // resolved at creation
};

struct RegionObject : Object {
    RegionObject() : Object(Kind::Region) {}
    mutable std::mutex mutex;  // regions may be handed between threads
    Region region;
};

struct BitmapObject : Object {
    BitmapObject() : Object(Kind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    bool mono = false;         // made from 1-bit data: black and white only
    HDC selectedIn = nullptr;  // guarded by the handle registry's mutex
};

// Registry of live handles: a handle is the object's address, valid while registered.
// Its mutex also guards which DC a bitmap is selected in and the pool of kept DCs.
struct HandleRegistry {
    std::mutex mutex;
    std::unordered_map<void*, std::shared_ptr<Object>> objects;
    std::unordered_set<HDC__*> dcs;
};
HandleRegistry& Handles();
HGDIOBJ Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, Kind kind) {
    auto o = Lookup(handle);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}

inline std::shared_ptr<RegionObject> LookupRegion(HRGN h) {
    return LookupAs<RegionObject>(h, Kind::Region);
}

struct DCState {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<BitmapObject> bitmap;  // memory DCs
    COLORREF textColour = 0;
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT pos{0, 0};
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    bool hasClip = false;
    Region clip;  // application clip, device coordinates
    COLORREF dcBrushColour = RGB(255, 255, 255);
    COLORREF dcPenColour = 0;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
};

}  // namespace pelmo::gdi

// The device context itself. Used by one thread at a time.
struct HDC__ {
    bool memory = false;
    bool printing = false;
    std::shared_ptr<pelmo::gdi::Surface> surface;
    POINT origin{0, 0};
    bool hasVisible = false;
    pelmo::gdi::Region visible;  // device coordinates; window DCs only
    pelmo::gdi::DCState state;
    std::shared_ptr<pelmo::gdi::BitmapObject> defaultBitmap;  // memory DCs
    std::vector<pelmo::gdi::DCState> saved;

    // The clip in surface coordinates, recomputed when anything it depends on changes.
    bool clipValid = false;
    pelmo::gdi::Region effectiveClip;
};

namespace pelmo::gdi {

HDC__* LookupDC(HDC hdc);
const Region& EffectiveClip(HDC__* dc);
void InvalidateClip(HDC__* dc);

// Coordinates are kept within 28 bits, as the platform's own are, so that sums of
// coordinates and origins never overflow; beyond that nothing can be visible anyway.
constexpr LONG kCoordLimit = 1 << 27;
inline LONG ClampCoord(int64_t v) {
    return static_cast<LONG>(v < -kCoordLimit ? -kCoordLimit : (v > kCoordLimit ? kCoordLimit : v));
}
inline RECT ClampRect(const RECT& r) {
    return RECT{ClampCoord(r.left), ClampCoord(r.top), ClampCoord(r.right), ClampCoord(r.bottom)};
}
inline POINT ClampPoint(POINT p) { return POINT{ClampCoord(p.x), ClampCoord(p.y)}; }
// Clamps each argument in place.
template <class... T>
void ClampCoords(T&... v) {
    ((v = ClampCoord(v)), ...);
}

// A rectangle from two corners in any order, clamped.
inline RECT OrderedRect(int64_t l, int64_t t, int64_t r, int64_t b) {
    return ClampRect(RECT{ClampCoord(std::min(l, r)), ClampCoord(std::min(t, b)),
                          ClampCoord(std::max(l, r)), ClampCoord(std::max(t, b))});
}

// Logical -> surface offset of a DC.
inline POINT SurfaceOffset(const HDC__* dc) {
    return POINT{dc->state.viewportOrg.x - dc->state.windowOrg.x + dc->origin.x,
                 dc->state.viewportOrg.y - dc->state.windowOrg.y + dc->origin.y};
}

// The point attributes (origins, current position): set with the old value handed
// back, or read.
inline BOOL SetPointAttr(HDC__* dc, POINT DCState::*field, POINT value, LPPOINT old) {
    if (!dc) return FALSE;
    if (old) *old = dc->state.*field;
    dc->state.*field = value;
    return TRUE;
}
inline BOOL GetPointAttr(HDC__* dc, POINT DCState::*field, LPPOINT out) {
    if (!dc || !out) return FALSE;
    *out = dc->state.*field;
    return TRUE;
}

}  // namespace pelmo::gdi
