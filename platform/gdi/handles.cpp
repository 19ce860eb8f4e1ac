// The handle registry (objects and DCs), the stock objects, and creating, inspecting
// and deleting pens, brushes, fonts and bitmaps.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/surface_dc.h"

namespace pelmo::gdi {

HandleRegistry& Handles() {
    // Lives to the end: stock objects outlive statics.
    static HandleRegistry* r = new HandleRegistry;
    return *r;
}

HGDIOBJ Register(std::shared_ptr<Object> object) {
    void* h = object.get();
    std::lock_guard lock(Handles().mutex);
    Handles().objects.emplace(h, std::move(object));
    return h;
}

std::shared_ptr<Object> Lookup(HGDIOBJ handle) {
    if (!handle) return nullptr;
    std::lock_guard lock(Handles().mutex);
    auto it = Handles().objects.find(handle);
    return it == Handles().objects.end() ? nullptr : it->second;
}

HDC__* LookupDC(HDC hdc) {
    if (!hdc) return nullptr;
    std::lock_guard lock(Handles().mutex);
    return Handles().dcs.count(hdc) ? hdc : nullptr;
}

namespace {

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

}  // namespace

}  // namespace pelmo::gdi

using namespace pelmo::gdi;

HGDIOBJ WINAPI GetStockObject(int index) { return Stock(index); }

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(Handles().mutex);
    auto it = Handles().objects.find(object);
    if (it == Handles().objects.end()) return FALSE;
    if (it->second->stock) return TRUE;
    if (it->second->kind == Kind::Bitmap &&
        static_cast<BitmapObject*>(it->second.get())->selectedIn)
        return FALSE;  // still selected: the DC would lose its drawing target
    Handles().objects.erase(it);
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
