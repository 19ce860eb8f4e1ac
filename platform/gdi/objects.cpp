// Handles, stock objects, device contexts, their attributes and clipping; regions.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/surface_dc.h"

using namespace pelmo::gdi;

namespace pelmo::gdi {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<void*, std::shared_ptr<Object>> objects;
    std::unordered_set<HDC__*> dcs;
};

Registry& Reg() {
    static Registry* r = new Registry;  // lives to the end: stock objects outlive statics
    return *r;
}

}  // namespace

HGDIOBJ Register(std::shared_ptr<Object> object) {
    void* h = object.get();
    std::lock_guard lock(Reg().mutex);
    Reg().objects.emplace(h, std::move(object));
    return h;
}

std::shared_ptr<Object> Lookup(HGDIOBJ handle) {
    if (!handle) return nullptr;
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().objects.find(handle);
    return it == Reg().objects.end() ? nullptr : it->second;
}

HDC__* LookupDC(HDC hdc) {
    if (!hdc) return nullptr;
    std::lock_guard lock(Reg().mutex);
    return Reg().dcs.count(hdc) ? hdc : nullptr;
}

namespace {

std::mutex g_sysMutex;
// Never destroyed: the display thread may still ask for colours during shutdown.
std::function<COLORREF(int)>& g_sysProvider = *new std::function<COLORREF(int)>;
int g_screenW = 1024, g_screenH = 768;

HGDIOBJ MakeStock(int index);

HGDIOBJ Stock(int index) {
    static HGDIOBJ table[DC_PEN + 1] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i <= DC_PEN; ++i) table[i] = MakeStock(i);
    });
    if (index < 0 || index > DC_PEN) return nullptr;
    return table[index];
}

std::shared_ptr<BrushObject> NewBrush(COLORREF c, int style = BS_SOLID) {
    auto b = std::make_shared<BrushObject>();
    b->colour = c & 0xFFFFFF;
    b->style = style;
    return b;
}

std::shared_ptr<PenObject> NewPen(int style, int width, COLORREF c) {
    auto p = std::make_shared<PenObject>();
    p->style = style;
    p->width = std::max(width, 1);
    p->colour = c & 0xFFFFFF;
    return p;
}

LOGFONTA MakeLogFont(int height, int weight, const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

std::shared_ptr<FontObject> NewFont(const LOGFONTA& lf) {
    auto f = std::make_shared<FontObject>();
    f->logFont = lf;
    f->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    f->instance = ResolveFont(f->logFont);
    return f;
}

HGDIOBJ MakeStock(int index) {
    std::shared_ptr<Object> o;
    switch (index) {
        case WHITE_BRUSH: o = NewBrush(RGB(255, 255, 255)); break;
        case LTGRAY_BRUSH: o = NewBrush(RGB(192, 192, 192)); break;
        case GRAY_BRUSH: o = NewBrush(RGB(128, 128, 128)); break;
        case DKGRAY_BRUSH: o = NewBrush(RGB(64, 64, 64)); break;
        case BLACK_BRUSH: o = NewBrush(RGB(0, 0, 0)); break;
        case NULL_BRUSH: o = NewBrush(0, BS_NULL); break;
        case WHITE_PEN: o = NewPen(PS_SOLID, 1, RGB(255, 255, 255)); break;
        case BLACK_PEN: o = NewPen(PS_SOLID, 1, RGB(0, 0, 0)); break;
        case NULL_PEN: o = NewPen(PS_NULL, 1, 0); break;
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT: o = NewFont(MakeLogFont(-12, FW_NORMAL, "Terminal")); break;
        case ANSI_VAR_FONT:
        case DEFAULT_GUI_FONT:
        case DEVICE_DEFAULT_FONT: o = NewFont(MakeLogFont(-11, FW_NORMAL, "MS Sans Serif")); break;
        case SYSTEM_FONT: o = NewFont(MakeLogFont(16, FW_BOLD, "System")); break;
        case DC_BRUSH: {
            auto b = NewBrush(RGB(255, 255, 255));
            b->dcColour = true;
            o = b;
            break;
        }
        case DC_PEN: {
            auto p = NewPen(PS_SOLID, 1, 0);
            p->dcColour = true;
            o = p;
            break;
        }
        default: return nullptr;
    }
    o->stock = true;
    return Register(std::move(o));
}

// The stock objects every DC starts with, looked up once.
struct DefaultObjects {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
};

const DefaultObjects& Defaults() {
    static const DefaultObjects* d =
        new DefaultObjects{LookupAs<PenObject>(Stock(BLACK_PEN), Kind::Pen),
                           LookupAs<BrushObject>(Stock(WHITE_BRUSH), Kind::Brush),
                           LookupAs<FontObject>(Stock(SYSTEM_FONT), Kind::Font)};
    return *d;
}

DCState DefaultState() {
    DCState s;
    s.pen = Defaults().pen;
    s.brush = Defaults().brush;
    s.font = Defaults().font;
    return s;
}

// Back to the default state, keeping the application clip's storage.
void ResetState(DCState& state) {
    Region clip = std::move(state.clip);
    clip.Clear();
    state = DefaultState();
    state.clip = std::move(clip);
}

std::shared_ptr<BitmapObject> DefaultBitmap() {
    // Every memory DC starts with its own 1 x 1 bitmap, so drawing into a fresh memory
    // DC is harmless and selecting it back never collides with another DC.
    auto b = std::make_shared<BitmapObject>();
    b->surface = std::make_shared<Surface>(1, 1);
    b->stock = true;
    return b;
}

void SetBitmapSelection(const std::shared_ptr<BitmapObject>& b, HDC dc) {
    if (!b) return;
    std::lock_guard lock(Reg().mutex);
    b->selectedIn = dc;
}

HDC RegisterDC(std::unique_ptr<HDC__> dc) {
    HDC h = dc.release();
    std::lock_guard lock(Reg().mutex);
    Reg().dcs.insert(h);
    return h;
}

// Window DCs come and go with every frame (GetDC ... ReleaseDC). A deleted one is kept,
// with its registry node, and handed out again, so the round trip allocates nothing.
// A kept DC is unregistered: its old handle is dead until it is handed out again.
using DcNode = std::unordered_set<HDC__*>::node_type;
constexpr size_t kKeptDCs = 16;

std::vector<DcNode>& KeptDCs() {  // guarded by the registry's mutex
    static auto* v = [] {
        auto* k = new std::vector<DcNode>;
        k->reserve(kKeptDCs);
        return k;
    }();
    return *v;
}

// A kept window DC, registered again; null when none is kept.
HDC__* ReuseDC() {
    std::lock_guard lock(Reg().mutex);
    auto& kept = KeptDCs();
    if (kept.empty()) return nullptr;
    DcNode node = std::move(kept.back());
    kept.pop_back();
    HDC__* dc = node.value();
    Reg().dcs.insert(std::move(node));
    return dc;
}

}  // namespace

void InvalidateClip(HDC__* dc) { dc->clipValid = false; }

const Region& EffectiveClip(HDC__* dc) {
    if (dc->clipValid) return dc->effectiveClip;
    // Built in the DC's own storage: a window DC fetched for every frame computes this
    // each time and must not allocate.
    const RECT bounds = dc->surface->bounds();
    Region& clip = dc->effectiveClip;
    if (dc->hasVisible) {
        if (dc->state.hasClip)
            clip = Region::Combine(dc->visible, dc->state.clip, RGN_AND);
        else
            clip = dc->visible;
        clip.Offset(dc->origin.x, dc->origin.y);
    } else if (dc->state.hasClip) {
        clip = dc->state.clip;
        clip.Offset(dc->origin.x, dc->origin.y);
    } else {
        clip.Assign(bounds);
    }
    clip.IntersectWith(bounds);
    dc->clipValid = true;
    return clip;
}

COLORREF PenColour(const HDC__* dc) {
    const PenObject* p = dc->state.pen.get();
    return p->dcColour ? dc->state.dcPenColour : p->colour;
}

bool BrushColour(const HDC__* dc, const BrushObject* b, COLORREF* out) {
    if (!b || b->style == BS_NULL) return false;
    if (b->sysColour >= 0)
        *out = PelmoSysColor(b->sysColour);
    else if (b->dcColour)
        *out = dc->state.dcBrushColour;
    else
        *out = b->colour;
    return true;
}

bool GetBrushPaint(const HDC__* dc, const BrushObject* b, BrushPaint* out) {
    COLORREF c;
    if (!BrushColour(dc, b, &c)) return false;
    out->pixel = ToPixel(c);
    out->pattern.clear();
    if (b->style == BS_PATTERN && !b->pattern.empty()) {
        out->pattern = b->pattern;
        if (b->monoPattern) {
            const uint32_t fg = ToPixel(dc->state.textColour), bg = ToPixel(dc->state.bkColour);
            for (uint32_t& v : out->pattern) v = (v & 0xFFFFFF) ? bg : fg;
        }
        out->pw = b->pw;
        out->ph = b->ph;
        out->ox = dc->origin.x;
        out->oy = dc->origin.y;
    }
    return true;
}

bool GetBrushPaint(const HDC__* dc, HBRUSH brush, BrushPaint* out) {
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= 31) {
        out->pixel = ToPixel(PelmoSysColor(static_cast<int>(v) - 1));
        out->pattern.clear();
        return true;
    }
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    return b && GetBrushPaint(dc, b.get(), out);
}

bool BrushColour(const HDC__* dc, HBRUSH brush, COLORREF* out) {
    auto v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= 31) {
        *out = PelmoSysColor(static_cast<int>(v) - 1);
        return true;
    }
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    return b && BrushColour(dc, b.get(), out);
}

// ---- Paint -----------------------------------------------------------------------------

Paint::~Paint() {
    bool notify = !IsEmptyRect(touched_) && s_.MarkDirtyLockedWasClean(touched_);
    lock_.unlock();
    if (notify) s_.NotifyDirty();
}

Paint::Paint(HDC__* dc, const RECT& limit) : Paint(dc) {
    limited_ = true;
    limit_ = limit;
    // Where the limit leaves one rectangle of the clip (text in one place, the usual
    // case), that rectangle alone clips, as fast as a simple clip.
    int n = 0;
    RECT only{0, 0, 0, 0};
    for (const RECT& c : clip_.Rects()) {
        RECT i = IntersectRects(c, limit);
        if (IsEmptyRect(i)) continue;
        if (++n > 1) return;
        only = i;
    }
    simple_ = true;
    one_ = only;  // empty when nothing is left: every row and fill is then empty
    limited_ = false;
}

void Paint::Touch(const RECT& r) { touched_ = UnionRects(touched_, r); }

void Paint::MixRun(uint32_t* d, LONG n, uint32_t p) {
    if (mix_ == R2_COPYPEN) {
        std::fill(d, d + n, p);
        return;
    }
    for (LONG i = 0; i < n; ++i) {
        uint32_t v = d[i], r;
        switch (mix_) {
            case R2_BLACK: r = 0; break;
            case R2_NOTMERGEPEN: r = ~(v | p); break;
            case R2_MASKNOTPEN: r = v & ~p; break;
            case R2_NOTCOPYPEN: r = ~p; break;
            case R2_MASKPENNOT: r = p & ~v; break;
            case R2_NOT: r = ~v; break;
            case R2_XORPEN: r = v ^ p; break;
            case R2_NOTMASKPEN: r = ~(v & p); break;
            case R2_MASKPEN: r = v & p; break;
            case R2_NOTXORPEN: r = ~(v ^ p); break;
            case R2_NOP: r = v; break;
            case R2_MERGENOTPEN: r = v | ~p; break;
            case R2_MERGEPENNOT: r = p | ~v; break;
            case R2_MERGEPEN: r = v | p; break;
            case R2_WHITE: r = 0xFFFFFF; break;
            default: r = p; break;
        }
        d[i] = r & 0xFFFFFF;
    }
}

void Paint::Span(LONG y, LONG x0, LONG x1, uint32_t pixel) {
    LimitColumns(x0, x1);
    if (x1 <= x0) return;
    for (const RECT& c : Row(y)) {
        LONG a = std::max(x0, c.left), b = std::min(x1, c.right);
        if (a >= b) continue;
        MixRun(s_.row(y) + a, b - a, pixel);
        Touch(RECT{a, y, b, y + 1});
    }
}

void Paint::Fill(const RECT& r0, uint32_t pixel) {
    const RECT r = limited_ ? IntersectRects(r0, limit_) : r0;
    if (IsEmptyRect(r)) return;
    for (const RECT& c : Rects()) {
        RECT i = IntersectRects(r, c);
        if (IsEmptyRect(i)) continue;
        for (LONG y = i.top; y < i.bottom; ++y) MixRun(s_.row(y) + i.left, i.right - i.left, pixel);
        Touch(i);
    }
}

void Paint::Span(LONG y, LONG x0, LONG x1, const BrushPaint& b) {
    if (!b.tiled()) return Span(y, x0, x1, b.pixel);
    LimitColumns(x0, x1);
    for (const RECT& c : Row(y)) {
        LONG a = std::max(x0, c.left), e = std::min(x1, c.right);
        if (a >= e) continue;
        uint32_t* d = s_.row(y);
        for (LONG x = a; x < e; ++x) MixRun(d + x, 1, b.At(x, y));
        Touch(RECT{a, y, e, y + 1});
    }
}

void Paint::Fill(const RECT& r, const BrushPaint& b) {
    if (!b.tiled()) return Fill(r, b.pixel);
    const RECT bounds = IntersectRects(r, clip_.Bounds());
    for (LONG y = bounds.top; y < bounds.bottom; ++y) Span(y, r.left, r.right, b);
}

void Paint::Pixel(LONG x, LONG y, uint32_t pixel) {
    if (limited_ && (x < limit_.left || x >= limit_.right)) return;
    bool inside = false;
    for (const RECT& c : Row(y)) inside |= x >= c.left && x < c.right;
    if (!inside) return;
    MixRun(s_.row(y) + x, 1, pixel);
    Touch(RECT{x, y, x + 1, y + 1});
}

void Paint::BlendRow(LONG y, LONG x0, const uint8_t* cov, int n, uint32_t pixel) {
    const uint32_t sr = (pixel >> 16) & 0xFF, sg = (pixel >> 8) & 0xFF, sb = pixel & 0xFF;
    for (const RECT& c : Row(y)) {
        LONG a = std::max(x0, c.left), b = std::min<LONG>(x0 + n, c.right);
        LimitColumns(a, b);
        if (a >= b) continue;
        uint32_t* d = s_.row(y);
        for (LONG x = a; x < b; ++x) {
            uint32_t k = cov[x - x0];
            if (k == 0) continue;
            if (k == 255) {
                d[x] = pixel;
                continue;
            }
            uint32_t v = d[x], inv = 255 - k;
            uint32_t r = (sr * k + ((v >> 16) & 0xFF) * inv + 127) / 255;
            uint32_t g = (sg * k + ((v >> 8) & 0xFF) * inv + 127) / 255;
            uint32_t bl = (sb * k + (v & 0xFF) * inv + 127) / 255;
            d[x] = (r << 16) | (g << 8) | bl;
        }
        Touch(RECT{a, y, b, y + 1});
    }
}

}  // namespace pelmo::gdi

// ---- window-system interface -----------------------------------------------------------

HDC PelmoCreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const Region& visible) {
    if (!surface) return nullptr;
    if (HDC__* dc = ReuseDC()) {
        // Already in the default state (DeleteDC reset it); only the target is new.
        dc->surface = std::move(surface);
        dc->origin = origin;
        dc->visible = visible;
        dc->clipValid = false;
        return dc;
    }
    auto dc = std::make_unique<HDC__>();
    dc->surface = std::move(surface);
    dc->origin = origin;
    dc->hasVisible = true;
    dc->visible = visible;
    dc->state = DefaultState();
    return RegisterDC(std::move(dc));
}

BOOL PelmoUpdateSurfaceDC(HDC hdc, std::shared_ptr<Surface> surface, POINT origin,
                          const Region& visible) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || dc->memory) return FALSE;
    if (surface) dc->surface = std::move(surface);
    dc->origin = origin;
    dc->visible = visible;
    InvalidateClip(dc);
    return TRUE;
}

BOOL PelmoResetDC(HDC hdc) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || dc->memory) return FALSE;
    ResetState(dc->state);
    dc->saved.clear();
    InvalidateClip(dc);
    return TRUE;
}

std::shared_ptr<Surface> PelmoGetDCSurface(HDC hdc, POINT* origin) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return nullptr;
    if (origin) *origin = dc->origin;
    return dc->surface;
}

BOOL PelmoGetRegion(HRGN region, Region* out) {
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r || !out) return FALSE;
    std::lock_guard lock(r->mutex);
    *out = r->region;
    return TRUE;
}

BOOL PelmoSetRegion(HRGN region, const Region& value) {
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r) return FALSE;
    std::lock_guard lock(r->mutex);
    r->region = value;
    return TRUE;
}

HRGN PelmoCreateRegion(const Region& value) {
    auto r = std::make_shared<RegionObject>();
    r->region = value;
    return Register(std::move(r));
}

BOOL PelmoIsPrinting(HDC hdc) {
    HDC__* dc = LookupDC(hdc);
    return dc && dc->printing ? TRUE : FALSE;
}

BOOL PelmoSetPrinting(HDC hdc, BOOL printing) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return FALSE;
    dc->printing = printing != FALSE;
    return TRUE;
}

HDC PelmoCreatePrintingDC(int width, int height) {
    auto surface = std::make_shared<Surface>(width, height, 0xFFFFFF);
    HDC hdc = PelmoCreateSurfaceDC(surface, POINT{0, 0}, Region(surface->bounds()));
    PelmoSetPrinting(hdc, TRUE);
    return hdc;
}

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
    std::function<COLORREF(int)> provider;
    {
        std::lock_guard lock(g_sysMutex);
        provider = g_sysProvider;
    }
    return provider ? provider(index) : PelmoClassicSysColor(index);
}

void PelmoSetSysColorProvider(std::function<COLORREF(int)> provider) {
    std::lock_guard lock(g_sysMutex);
    g_sysProvider = std::move(provider);
}

void PelmoSetScreenSize(int width, int height) {
    std::lock_guard lock(g_sysMutex);
    g_screenW = width;
    g_screenH = height;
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

// ---- device contexts -------------------------------------------------------------------

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    if (hdc && !LookupDC(hdc)) return nullptr;
    auto dc = std::make_unique<HDC__>();
    dc->memory = true;
    dc->state = DefaultState();
    dc->state.bitmap = DefaultBitmap();
    dc->defaultBitmap = dc->state.bitmap;
    Register(dc->defaultBitmap);
    dc->surface = dc->state.bitmap->surface;
    HDC h = RegisterDC(std::move(dc));
    SetBitmapSelection(h->state.bitmap, h);
    return h;
}

BOOL WINAPI DeleteDC(HDC hdc) {
    HDC__* dc;
    DcNode node;
    {
        std::lock_guard lock(Reg().mutex);
        if (!hdc) return FALSE;
        node = Reg().dcs.extract(hdc);
        if (node.empty()) return FALSE;
        dc = hdc;
        if (dc->state.bitmap && dc->state.bitmap->selectedIn == hdc)
            dc->state.bitmap->selectedIn = nullptr;
        for (auto& s : dc->saved)
            if (s.bitmap && s.bitmap->selectedIn == hdc) s.bitmap->selectedIn = nullptr;
        if (dc->defaultBitmap) Reg().objects.erase(dc->defaultBitmap.get());
    }
    if (dc->memory) {
        delete dc;
        return TRUE;
    }
    // A window DC: back to a fresh DC's state (outside the lock, since dropping the
    // selected objects may free them), then kept for the next one.
    ResetState(dc->state);
    dc->saved.clear();
    dc->surface.reset();
    dc->origin = POINT{0, 0};
    dc->printing = false;
    dc->hasVisible = true;
    dc->visible.Clear();
    dc->clipValid = false;
    {
        std::lock_guard lock(Reg().mutex);
        if (KeptDCs().size() < kKeptDCs) {
            KeptDCs().push_back(std::move(node));
            return TRUE;
        }
    }
    delete dc;
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int index) { return Stock(index); }

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
    HDC__* dc = LookupDC(hdc);
    auto o = Lookup(object);
    if (!dc || !o) return nullptr;
    DCState& s = dc->state;
    switch (o->kind) {
        case Kind::Pen: {
            HGDIOBJ old = s.pen.get();
            s.pen = std::static_pointer_cast<PenObject>(o);
            return old;
        }
        case Kind::Brush: {
            HGDIOBJ old = s.brush.get();
            s.brush = std::static_pointer_cast<BrushObject>(o);
            return old;
        }
        case Kind::Font: {
            HGDIOBJ old = s.font.get();
            s.font = std::static_pointer_cast<FontObject>(o);
            return old;
        }
        case Kind::Region: {
            // Selecting a region sets the clip and answers with its kind.
            int kind = SelectClipRgn(hdc, object);
            return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
        }
        case Kind::Bitmap: {
            if (!dc->memory) return nullptr;
            auto b = std::static_pointer_cast<BitmapObject>(o);
            {
                std::lock_guard lock(Reg().mutex);
                if (b->selectedIn && b->selectedIn != hdc) return nullptr;  // one DC at a time
                if (s.bitmap && s.bitmap->selectedIn == hdc) s.bitmap->selectedIn = nullptr;
                b->selectedIn = hdc;
            }
            HGDIOBJ old = s.bitmap.get();
            s.bitmap = b;
            dc->surface = b->surface;
            InvalidateClip(dc);
            return old;
        }
    }
    return nullptr;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN: return dc->state.pen.get();
        case OBJ_BRUSH: return dc->state.brush.get();
        case OBJ_FONT: return dc->state.font.get();
        case OBJ_BITMAP: return dc->state.bitmap.get();
        default: return nullptr;
    }
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return 0;
    int sw, sh;
    {
        std::lock_guard lock(g_sysMutex);
        sw = g_screenW;
        sh = g_screenH;
    }
    if (dc->printing) {
        sw = dc->surface->width();
        sh = dc->surface->height();
    }
    switch (index) {
        case DRIVERVERSION: return 0x400;
        case TECHNOLOGY: return dc->printing ? DT_RASPRINTER : DT_RASDISPLAY;
        case HORZSIZE: return sw * 254 / 960;  // millimetres at 96 dpi
        case VERTSIZE: return sh * 254 / 960;
        case HORZRES: return sw;
        case VERTRES: return sh;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case NUMBRUSHES:
        case NUMPENS:
        case NUMCOLORS: return -1;
        case NUMFONTS: return 0;
        case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_DIBTODEV;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case SIZEPALETTE: return 0;
        case COLORRES: return 24;
        default: return 0;
    }
}

int WINAPI SaveDC(HDC hdc) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int saved) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    int level = saved < 0 ? n + 1 + saved : saved;  // -1 is the latest
    if (level < 1 || level > n) return FALSE;
    DCState restored = dc->saved[level - 1];
    dc->saved.resize(level - 1);
    if (dc->memory && restored.bitmap != dc->state.bitmap) {
        std::lock_guard lock(Reg().mutex);
        if (dc->state.bitmap && dc->state.bitmap->selectedIn == hdc)
            dc->state.bitmap->selectedIn = nullptr;
        if (restored.bitmap) restored.bitmap->selectedIn = hdc;
    }
    dc->state = std::move(restored);
    if (dc->memory && dc->state.bitmap) dc->surface = dc->state.bitmap->surface;
    InvalidateClip(dc);
    return TRUE;
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return SetPointAttr(LookupDC(hdc), &DCState::viewportOrg, ClampPoint(POINT{x, y}), old);
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT org) {
    return GetPointAttr(LookupDC(hdc), &DCState::viewportOrg, org);
}

BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return FALSE;
    POINT now = dc->state.viewportOrg;
    return SetPointAttr(dc, &DCState::viewportOrg,
                        POINT{ClampCoord(now.x + int64_t(dx)), ClampCoord(now.y + int64_t(dy))},
                        old);
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return SetPointAttr(LookupDC(hdc), &DCState::windowOrg, ClampPoint(POINT{x, y}), old);
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT org) {
    return GetPointAttr(LookupDC(hdc), &DCState::windowOrg, org);
}

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT points, int count) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) {
        points[i].x += dc->state.viewportOrg.x - dc->state.windowOrg.x;
        points[i].y += dc->state.viewportOrg.y - dc->state.windowOrg.y;
    }
    return TRUE;
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT points, int count) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) {
        points[i].x -= dc->state.viewportOrg.x - dc->state.windowOrg.x;
        points[i].y -= dc->state.viewportOrg.y - dc->state.windowOrg.y;
    }
    return TRUE;
}

// ---- objects ---------------------------------------------------------------------------

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(Reg().mutex);
    auto it = Reg().objects.find(object);
    if (it == Reg().objects.end()) return FALSE;
    if (it->second->stock) return TRUE;
    if (it->second->kind == Kind::Bitmap &&
        static_cast<BitmapObject*>(it->second.get())->selectedIn)
        return FALSE;  // still selected: the DC would lose its drawing target
    Reg().objects.erase(it);
    return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ object) {
    if (HDC__* dc = LookupDC(static_cast<HDC>(object))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
    auto o = Lookup(object);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Pen: return OBJ_PEN;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Font: return OBJ_FONT;
        case Kind::Region: return OBJ_REGION;
        case Kind::Bitmap: return OBJ_BITMAP;
    }
    return 0;
}

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    auto o = Lookup(object);
    if (!o) return 0;
    auto give = [&](const void* data, int n) {
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, data, n);
        return n;
    };
    switch (o->kind) {
        case Kind::Pen: {
            auto* p = static_cast<PenObject*>(o.get());
            LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->colour};
            return give(&lp, sizeof lp);
        }
        case Kind::Brush: {
            auto* b = static_cast<BrushObject*>(o.get());
            COLORREF c = b->sysColour >= 0 ? PelmoSysColor(b->sysColour) : b->colour;
            LOGBRUSH lb{static_cast<UINT>(b->style), c, 0};
            return give(&lb, sizeof lb);
        }
        case Kind::Font: return give(&static_cast<FontObject*>(o.get())->logFont, sizeof(LOGFONTA));
        case Kind::Bitmap: {
            auto* b = static_cast<BitmapObject*>(o.get());
            BITMAP bm{
                0,      b->surface->width(), b->surface->height(), b->surface->width() * 4, 1, 32,
                nullptr};
            return give(&bm, sizeof bm);
        }
        case Kind::Region: return 0;
    }
    return 0;
}

HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
    if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) return nullptr;
    return Register(NewPen(style & PS_STYLE_MASK, width, colour));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return nullptr;
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) { return Register(NewBrush(colour)); }

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return nullptr;
    // Hatches are painted solid in the hatch colour: nothing here draws them.
    int style = brush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
    return Register(NewBrush(brush->lbColor, style));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
    auto bm = LookupAs<BitmapObject>(bitmap, Kind::Bitmap);
    if (!bm) return nullptr;
    // Patterns are small tiles; larger bitmaps give their top-left 64 x 64.
    const int w = std::min(bm->surface->width(), 64), h = std::min(bm->surface->height(), 64);
    auto b = NewBrush(0);
    b->style = BS_PATTERN;
    b->pattern = bm->surface->Copy(RECT{0, 0, w, h});
    b->pw = w;
    b->ph = h;
    b->monoPattern = bm->mono;
    b->colour = b->pattern.empty() ? 0 : FromPixel(b->pattern[0]);
    return Register(std::move(b));
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    return Register(NewFont(*font));
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

namespace {

// A bitmap of a sane size, or null: far larger than any screen is a caller's mistake,
// and running out of memory must fail the call, not the program.
std::shared_ptr<BitmapObject> NewBitmap(int width, int height) {
    constexpr int64_t kMaxPixels = int64_t(1) << 26;
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) return nullptr;
    try {
        auto b = std::make_shared<BitmapObject>();
        b->surface = std::make_shared<Surface>(width, height);
        return b;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (!LookupDC(hdc) || width < 0 || height < 0) return nullptr;
    // A bitmap without area is the usual 1 x 1 one.
    auto b = width == 0 || height == 0 ? NewBitmap(1, 1) : NewBitmap(width, height);
    return b ? Register(std::move(b)) : nullptr;
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits) {
    if (planes != 1) return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 32) return nullptr;
    auto b = NewBitmap(width, height);
    if (!b) return nullptr;
    b->mono = bitsPerPixel == 1;
    if (bits) {
        const auto* src = static_cast<const BYTE*>(bits);
        for (int y = 0; y < height; ++y) {
            uint32_t* d = b->surface->row(y);
            if (bitsPerPixel == 32) {
                const BYTE* row = src + static_cast<size_t>(y) * width * 4;
                for (int x = 0; x < width; ++x)  // BGRA in memory
                    d[x] = (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) |
                           row[x * 4];
            } else {
                const BYTE* row =
                    src + static_cast<size_t>(y) * (((width + 15) / 16) * 2);  // WORD rows
                for (int x = 0; x < width; ++x)
                    d[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
            }
        }
    }
    return Register(std::move(b));
}

// ---- attributes ------------------------------------------------------------------------

namespace {

// Sets one attribute of a DC's state and answers with its previous value, or `fail`
// for a bad handle or a value `valid` refuses.
template <class T, class V>
T SetAttr(HDC hdc, T DCState::*field, T value, T fail, V valid) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !valid(value)) return fail;
    T old = dc->state.*field;
    dc->state.*field = value;
    return old;
}

template <class T>
T GetAttr(HDC hdc, T DCState::*field, T fail) {
    HDC__* dc = LookupDC(hdc);
    return dc ? dc->state.*field : fail;
}

auto Any = [](auto) { return true; };

}  // namespace

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::textColour, c & 0xFFFFFF, CLR_INVALID, Any);
}
COLORREF WINAPI GetTextColor(HDC hdc) { return GetAttr(hdc, &DCState::textColour, CLR_INVALID); }
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::bkColour, c & 0xFFFFFF, CLR_INVALID, Any);
}
COLORREF WINAPI GetBkColor(HDC hdc) { return GetAttr(hdc, &DCState::bkColour, CLR_INVALID); }
UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    return SetAttr(hdc, &DCState::textAlign, align, GDI_ERROR, Any);
}
UINT WINAPI GetTextAlign(HDC hdc) { return GetAttr(hdc, &DCState::textAlign, GDI_ERROR); }
int WINAPI SetBkMode(HDC hdc, int mode) {
    return SetAttr(hdc, &DCState::bkMode, mode, 0,
                   [](int m) { return m == OPAQUE || m == TRANSPARENT; });
}
int WINAPI GetBkMode(HDC hdc) { return GetAttr(hdc, &DCState::bkMode, 0); }
int WINAPI SetROP2(HDC hdc, int mode) {
    return SetAttr(hdc, &DCState::rop2, mode, 0,
                   [](int m) { return m >= R2_BLACK && m <= R2_WHITE; });
}
int WINAPI GetROP2(HDC hdc) { return GetAttr(hdc, &DCState::rop2, 0); }
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    return SetAttr(hdc, &DCState::polyFillMode, mode, 0,
                   [](int m) { return m == ALTERNATE || m == WINDING; });
}
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::dcBrushColour, c & 0xFFFFFF, CLR_INVALID, Any);
}
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF c) {
    return SetAttr(hdc, &DCState::dcPenColour, c & 0xFFFFFF, CLR_INVALID, Any);
}

// ---- regions ---------------------------------------------------------------------------

namespace {

std::shared_ptr<RegionObject> Rgn(HRGN h) { return LookupAs<RegionObject>(h, Kind::Region); }

RECT Ordered(int64_t l, int64_t t, int64_t r, int64_t b) {
    return ClampRect(RECT{ClampCoord(std::min(l, r)), ClampCoord(std::min(t, b)),
                          ClampCoord(std::max(l, r)), ClampCoord(std::max(t, b))});
}

}  // namespace

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
    return PelmoCreateRegion(Region(Ordered(left, top, right, bottom)));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom) {
    return PelmoCreateRegion(Region::Ellipse(Ordered(left, top, right, bottom)));
}

HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    return PelmoSetRegion(region, Region(Ordered(left, top, right, bottom)));
}

int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    auto d = Rgn(dest), a = Rgn(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    Region ra, rb;
    {
        std::lock_guard lock(a->mutex);
        ra = a->region;
    }
    if (mode != RGN_COPY) {
        auto b = Rgn(src2);
        if (!b) return ERROR;
        std::lock_guard lock(b->mutex);
        rb = b->region;
    }
    Region result = Region::Combine(ra, rb, mode);
    int kind = result.Kind();
    std::lock_guard lock(d->mutex);
    d->region = std::move(result);
    return kind;
}

BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
    Region ra, rb;
    if (!PelmoGetRegion(a, &ra) || !PelmoGetRegion(b, &rb)) return ERROR;
    return ra == rb ? TRUE : FALSE;
}

int WINAPI OffsetRgn(HRGN region, int dx, int dy) {
    auto r = Rgn(region);
    if (!r) return ERROR;
    std::lock_guard lock(r->mutex);
    r->region.Offset(dx, dy);
    return r->region.Kind();
}

int WINAPI GetRgnBox(HRGN region, LPRECT box) {
    auto r = Rgn(region);
    if (!r || !box) return ERROR;
    std::lock_guard lock(r->mutex);
    *box = r->region.Bounds();
    return r->region.Kind();
}

BOOL WINAPI PtInRegion(HRGN region, int x, int y) {
    auto r = Rgn(region);
    if (!r) return FALSE;
    std::lock_guard lock(r->mutex);
    return r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL WINAPI RectInRegion(HRGN region, const RECT* rect) {
    auto r = Rgn(region);
    if (!r || !rect) return FALSE;
    std::lock_guard lock(r->mutex);
    return r->region.Overlaps(*rect) ? TRUE : FALSE;
}

// ---- clipping --------------------------------------------------------------------------

namespace {

// The clip an ExtSelectClipRgn combines with: the application clip, or everything
// the DC can draw to.
Region CurrentClipDevice(HDC__* dc) {
    if (dc->state.hasClip) return dc->state.clip;
    if (dc->hasVisible) return dc->visible;
    RECT b = dc->surface->bounds();
    Region r(b);
    r.Offset(-dc->origin.x, -dc->origin.y);
    return r;
}

int ResultKind(HDC__* dc) {
    InvalidateClip(dc);
    return EffectiveClip(dc).Kind();
}

}  // namespace

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (!region) {
        if (mode != RGN_COPY) return ERROR;
        dc->state.hasClip = false;
        dc->state.clip = Region();
        return ResultKind(dc);
    }
    Region r;
    if (!PelmoGetRegion(region, &r)) return ERROR;
    if (mode != RGN_COPY) r = Region::Combine(CurrentClipDevice(dc), r, mode);
    dc->state.hasClip = true;
    dc->state.clip = std::move(r);
    return ResultKind(dc);
}

int WINAPI SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int WINAPI GetClipBox(HDC hdc, LPRECT box) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !box) return ERROR;
    const Region& clip = EffectiveClip(dc);
    RECT b = clip.Bounds();
    if (!clip.IsEmpty()) {
        POINT off = SurfaceOffset(dc);
        b.left -= off.x;
        b.right -= off.x;
        b.top -= off.y;
        b.bottom -= off.y;
    }
    *box = b;
    return clip.Kind();
}

int WINAPI GetClipRgn(HDC hdc, HRGN region) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !Rgn(region)) return -1;
    if (!dc->state.hasClip) return 0;
    PelmoSetRegion(region, dc->state.clip);
    return 1;
}

namespace {

int ClipRect(HDC hdc, int left, int top, int right, int bottom, int mode) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return ERROR;
    POINT off{dc->state.viewportOrg.x - dc->state.windowOrg.x,
              dc->state.viewportOrg.y - dc->state.windowOrg.y};
    RECT r = Ordered(int64_t(left) + off.x, int64_t(top) + off.y, int64_t(right) + off.x,
                     int64_t(bottom) + off.y);
    dc->state.clip = Region::Combine(CurrentClipDevice(dc), Region(r), mode);
    dc->state.hasClip = true;
    return ResultKind(dc);
}

}  // namespace

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ClipRect(hdc, left, top, right, bottom, RGN_AND);
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ClipRect(hdc, left, top, right, bottom, RGN_DIFF);
}
