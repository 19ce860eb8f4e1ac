// The objects behind the graphics handles, shared by the implementation files.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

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
HGDIOBJ Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, Kind kind) {
    auto o = Lookup(handle);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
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

// How a brush paints one primitive: a solid pixel or a tiled pattern.
struct BrushPaint {
    uint32_t pixel = 0;
    std::vector<uint32_t> pattern;  // pw x ph, already in the DC's colours
    int pw = 0, ph = 0;
    LONG ox = 0, oy = 0;  // surface position of the pattern's (0, 0)
    bool tiled() const { return !pattern.empty(); }
    uint32_t At(LONG x, LONG y) const {
        LONG px = (x - ox) % pw, py = (y - oy) % ph;
        if (px < 0) px += pw;
        if (py < 0) py += ph;
        return pattern[static_cast<size_t>(py) * pw + px];
    }
};

COLORREF PenColour(const HDC__* dc);
// How a brush paints in this DC, FALSE for a null brush. Handles 1..31 are system colours.
bool GetBrushPaint(const HDC__* dc, HBRUSH brush, BrushPaint* out);
bool GetBrushPaint(const HDC__* dc, const BrushObject* brush, BrushPaint* out);
// Colour of a brush, FALSE for a null brush. Brush handles 1..31 are system colours.
bool BrushColour(const HDC__* dc, HBRUSH brush, COLORREF* out);
bool BrushColour(const HDC__* dc, const BrushObject* brush, COLORREF* out);

// Holds a surface's mutex for one primitive and records what the primitive touched.
class Paint {
public:
    explicit Paint(HDC__* dc)
        : s_(*dc->surface),
          clip_(EffectiveClip(dc)),
          simple_(clip_.Rects().size() == 1),
          lock_(s_.mutex()) {
        if (simple_) one_ = clip_.Rects().front();
    }
    // Also limited to `limit` (surface coordinates) for this one primitive, as text
    // clipped to its rectangle is; clip() stays the DC's.
    Paint(HDC__* dc, const RECT& limit);
    ~Paint();
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

    Surface& surface() { return s_; }
    const Region& clip() const { return clip_; }
    // Fills [x0, x1) of row y (surface coordinates), clipped.
    void Span(LONG y, LONG x0, LONG x1, uint32_t pixel);
    // Fills a rectangle (surface coordinates), clipped.
    void Fill(const RECT& r, uint32_t pixel);
    void Pixel(LONG x, LONG y, uint32_t pixel);
    // The same with a brush, solid or tiled.
    void Span(LONG y, LONG x0, LONG x1, const BrushPaint& brush);
    void Fill(const RECT& r, const BrushPaint& brush);
    // Blends a coverage row: cov[i] for pixel x0 + i.
    void BlendRow(LONG y, LONG x0, const uint8_t* cov, int n, uint32_t pixel);
    void Touch(const RECT& r);
    // Mix mode for the pixels that follow (lines and shapes use the DC's; text, fills
    // and blits always copy).
    void SetMix(int rop2) { mix_ = rop2; }

private:
    void MixRun(uint32_t* d, LONG n, uint32_t pixel);
    // The clip's runs on row y; a one-rectangle clip (the usual case) skips the search.
    std::span<const RECT> Row(LONG y) const {
        if (simple_)
            return y >= one_.top && y < one_.bottom ? std::span<const RECT>(&one_, 1)
                                                    : std::span<const RECT>();
        if (limited_ && (y < limit_.top || y >= limit_.bottom)) return {};
        return clip_.RowSpans(y);
    }
    // The rectangles a fill walks.
    std::span<const RECT> Rects() const {
        return simple_ ? std::span<const RECT>(&one_, 1) : std::span<const RECT>(clip_.Rects());
    }
    // Narrows [x0, x1) to the limit's columns.
    void LimitColumns(LONG& x0, LONG& x1) const {
        if (!limited_) return;
        x0 = std::max(x0, limit_.left);
        x1 = std::min(x1, limit_.right);
    }
    int mix_ = R2_COPYPEN;
    bool limited_ = false;
    RECT limit_{0, 0, 0, 0};
    Surface& s_;
    const Region& clip_;
    bool simple_;  // one rectangle does: one_
    RECT one_{0, 0, 0, 0};
    std::unique_lock<std::mutex> lock_;
    RECT touched_{0, 0, 0, 0};
};

}  // namespace pelmo::gdi
