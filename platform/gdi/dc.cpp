// Device contexts: their default state, the pool of kept window DCs, memory and
// printing DCs, selecting objects, saving and restoring, and the device's capabilities.
#include <algorithm>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/surface_dc.h"

namespace pelmo::gdi {

namespace {

// The stock objects every DC starts with, looked up once.
struct DefaultObjects {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
};

const DefaultObjects& Defaults() {
    static const DefaultObjects* d =
        new DefaultObjects{LookupAs<PenObject>(GetStockObject(BLACK_PEN), Kind::Pen),
                           LookupAs<BrushObject>(GetStockObject(WHITE_BRUSH), Kind::Brush),
                           LookupAs<FontObject>(GetStockObject(SYSTEM_FONT), Kind::Font)};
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
    std::lock_guard lock(Handles().mutex);
    b->selectedIn = dc;
}

HDC RegisterDC(std::unique_ptr<HDC__> dc) {
    HDC h = dc.release();
    std::lock_guard lock(Handles().mutex);
    Handles().dcs.insert(h);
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
    std::lock_guard lock(Handles().mutex);
    auto& kept = KeptDCs();
    if (kept.empty()) return nullptr;
    DcNode node = std::move(kept.back());
    kept.pop_back();
    HDC__* dc = node.value();
    Handles().dcs.insert(std::move(node));
    return dc;
}

}  // namespace

}  // namespace pelmo::gdi

using namespace pelmo::gdi;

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
        std::lock_guard lock(Handles().mutex);
        if (!hdc) return FALSE;
        node = Handles().dcs.extract(hdc);
        if (node.empty()) return FALSE;
        dc = hdc;
        if (dc->state.bitmap && dc->state.bitmap->selectedIn == hdc)
            dc->state.bitmap->selectedIn = nullptr;
        for (auto& s : dc->saved)
            if (s.bitmap && s.bitmap->selectedIn == hdc) s.bitmap->selectedIn = nullptr;
        if (dc->defaultBitmap) Handles().objects.erase(dc->defaultBitmap.get());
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
        std::lock_guard lock(Handles().mutex);
        if (KeptDCs().size() < kKeptDCs) {
            KeptDCs().push_back(std::move(node));
            return TRUE;
        }
    }
    delete dc;
    return TRUE;
}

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
                std::lock_guard lock(Handles().mutex);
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
    SIZE screen = PelmoScreenSize();
    int sw = screen.cx, sh = screen.cy;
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
        std::lock_guard lock(Handles().mutex);
        if (dc->state.bitmap && dc->state.bitmap->selectedIn == hdc)
            dc->state.bitmap->selectedIn = nullptr;
        if (restored.bitmap) restored.bitmap->selectedIn = hdc;
    }
    dc->state = std::move(restored);
    if (dc->memory && dc->state.bitmap) dc->surface = dc->state.bitmap->surface;
    InvalidateClip(dc);
    return TRUE;
}
