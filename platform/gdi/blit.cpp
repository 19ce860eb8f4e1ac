// Blits between device contexts, device-independent bitmaps and icons.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/painter.h"
#include "platform/gdi/surface_dc.h"

using namespace pelmo::gdi;

// An icon: 0xAARRGGBB pixels, alpha 0 (transparent) to 255.
struct HICON__ {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

namespace {

// Live icons; never destroyed, like the other handle tables, so late calls stay safe.
std::mutex g_iconMutex;
std::unordered_set<HICON__*>& Icons() {
    static auto* icons = new std::unordered_set<HICON__*>;
    return *icons;
}

HICON__* LookupIcon(HICON h) {
    std::lock_guard lock(g_iconMutex);
    return Icons().count(h) ? h : nullptr;
}

HICON RegisterIcon(std::unique_ptr<HICON__> icon) {
    HICON h = icon.release();
    std::lock_guard lock(g_iconMutex);
    Icons().insert(h);
    return h;
}

// Raster operation on one pixel: s source, d destination, pat pattern.
inline uint32_t Rop(DWORD rop, uint32_t s, uint32_t d, uint32_t pat) {
    switch (rop) {
        case SRCCOPY: return s;
        case SRCPAINT: return s | d;
        case SRCAND: return s & d;
        case SRCINVERT: return s ^ d;
        case SRCERASE: return s & (~d & 0xFFFFFF);
        case NOTSRCCOPY: return ~s & 0xFFFFFF;
        case PATCOPY: return pat;
        case PATINVERT: return pat ^ d;
        case DSTINVERT: return ~d & 0xFFFFFF;
        case BLACKNESS: return 0;
        case WHITENESS: return 0xFFFFFF;
        default: return s;
    }
}

bool UsesSource(DWORD rop) {
    return rop != PATCOPY && rop != PATINVERT && rop != DSTINVERT && rop != BLACKNESS &&
           rop != WHITENESS;
}

bool KnownRop(DWORD rop) {
    switch (rop) {
        case SRCCOPY:
        case SRCPAINT:
        case SRCAND:
        case SRCINVERT:
        case SRCERASE:
        case NOTSRCCOPY:
        case PATCOPY:
        case PATINVERT:
        case DSTINVERT:
        case BLACKNESS:
        case WHITENESS: return true;
        default: return false;
    }
}

// Locks one or two surfaces for one blit.
class TwoLocks {
public:
    TwoLocks(Surface& a, Surface* b) {
        if (b && b != &a) {
            std::lock(a.mutex(), b->mutex());
            second_ = b;
        } else {
            a.mutex().lock();
        }
        first_ = &a;
    }
    ~TwoLocks() {
        if (second_) second_->mutex().unlock();
        first_->mutex().unlock();
    }

private:
    Surface* first_ = nullptr;
    Surface* second_ = nullptr;
};

}  // namespace

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                   DWORD rop) {
    return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                       int srcWidth, int srcHeight, DWORD rop) {
    HDC__* d = LookupDC(dest);
    if (!d || !KnownRop(rop)) return FALSE;
    bool needSrc = UsesSource(rop);
    HDC__* s = needSrc ? LookupDC(src) : nullptr;
    if (needSrc && !s) return FALSE;
    if (width == 0 || height == 0) return TRUE;
    ClampCoords(x, y, width, height, xSrc, ySrc, srcWidth, srcHeight);
    // Negative sizes mirror; bring everything to positive sizes with a flip flag.
    bool flipX = false, flipY = false;
    if (width < 0) {
        x += width;
        width = -width;
        flipX = !flipX;
    }
    if (height < 0) {
        y += height;
        height = -height;
        flipY = !flipY;
    }
    if (needSrc) {
        if (srcWidth == 0 || srcHeight == 0) return TRUE;
        if (srcWidth < 0) {
            xSrc += srcWidth;
            srcWidth = -srcWidth;
            flipX = !flipX;
        }
        if (srcHeight < 0) {
            ySrc += srcHeight;
            srcHeight = -srcHeight;
            flipY = !flipY;
        }
    }
    BrushPaint brush;
    if ((rop == PATCOPY || rop == PATINVERT) && !GetBrushPaint(d, d->state.brush.get(), &brush))
        return TRUE;
    const uint32_t pat = brush.pixel;
    POINT doff = SurfaceOffset(d);
    RECT dr{x + doff.x, y + doff.y, x + doff.x + width, y + doff.y + height};
    const Region& clip = EffectiveClip(d);
    POINT soff = s ? SurfaceOffset(s) : POINT{0, 0};
    Surface* ss = s ? s->surface.get() : nullptr;
    Surface& ds = *d->surface;
    bool same = ss == &ds;
    bool stretch = needSrc && (srcWidth != width || srcHeight != height || flipX || flipY);
    RECT touched{0, 0, 0, 0};
    bool notify;
    {
        TwoLocks locks(ds, ss);
        // Overlapping copies within one surface read from a snapshot.
        std::vector<uint32_t> snapshot;
        const uint32_t* sp = ss ? ss->pixels() : nullptr;
        int sstride = ss ? ss->stride() : 0;
        if (same && needSrc) {
            snapshot.assign(ss->pixels(),
                            ss->pixels() + static_cast<size_t>(ss->stride()) * ss->height());
            sp = snapshot.data();
        }
        for (const RECT& c : clip.Rects()) {
            RECT i = IntersectRects(dr, c);
            if (IsEmptyRect(i)) continue;
            for (LONG py = i.top; py < i.bottom; ++py) {
                uint32_t* drow = ds.row(py);
                LONG sy = 0;
                if (needSrc) {
                    LONG ry = py - dr.top;
                    if (flipY) ry = height - 1 - ry;
                    sy = ySrc + soff.y +
                         (stretch ? static_cast<LONG>(static_cast<int64_t>(ry) * srcHeight / height)
                                  : ry);
                    if (sy < 0 || sy >= ss->height()) continue;
                }
                const uint32_t* srow = needSrc ? sp + static_cast<size_t>(sy) * sstride : nullptr;
                LONG x0 = i.left, x1 = i.right;
                if (needSrc && !stretch) {
                    // Plain copy: clip the run to the source surface and move it at once.
                    LONG sx0 = xSrc + soff.x + (x0 - dr.left);
                    if (sx0 < 0) {
                        x0 -= sx0;
                        sx0 = 0;
                    }
                    LONG avail = ss->width() - sx0;
                    if (x1 - x0 > avail) x1 = x0 + avail;
                    if (x1 <= x0) continue;
                    if (rop == SRCCOPY) {
                        std::memcpy(drow + x0, srow + sx0, static_cast<size_t>(x1 - x0) * 4);
                    } else {
                        for (LONG px = x0; px < x1; ++px)
                            drow[px] = Rop(rop, srow[sx0 + px - x0], drow[px], pat);
                    }
                } else {
                    for (LONG px = x0; px < x1; ++px) {
                        uint32_t sv = 0;
                        if (needSrc) {
                            LONG rx = px - dr.left;
                            if (flipX) rx = width - 1 - rx;
                            LONG sx =
                                xSrc + soff.x +
                                static_cast<LONG>(static_cast<int64_t>(rx) * srcWidth / width);
                            if (sx < 0 || sx >= ss->width()) continue;
                            sv = srow[sx];
                        }
                        drow[px] = Rop(rop, sv, drow[px], brush.tiled() ? brush.At(px, py) : pat);
                    }
                }
                touched = UnionRects(touched, RECT{x0, py, x1, py + 1});
            }
        }
        notify = !IsEmptyRect(touched) && ds.MarkDirtyLockedWasClean(touched);
    }
    if (notify) ds.NotifyDirty();
    return TRUE;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (UsesSource(rop)) return FALSE;
    return StretchBlt(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

// ---- device-independent bitmaps --------------------------------------------------------

namespace {

struct DibFormat {
    int width = 0, height = 0;  // height > 0
    bool bottomUp = true;
    int bits = 0;
    size_t stride = 0;
    uint32_t palette[256];
};

bool ReadDib(const BITMAPINFO* info, UINT colourUse, DibFormat* f) {
    if (!info || colourUse != DIB_RGB_COLORS) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1)
        return false;
    if (h.biCompression != BI_RGB) return false;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 &&
        h.biBitCount != 32)
        return false;
    f->width = h.biWidth;
    f->bottomUp = h.biHeight > 0;
    f->height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    f->bits = h.biBitCount;
    f->stride = ((static_cast<size_t>(f->width) * h.biBitCount + 31) / 32) * 4;
    if (f->bits <= 8) {
        unsigned n = 1u << f->bits;
        unsigned used = h.biClrUsed && h.biClrUsed < n ? h.biClrUsed : n;
        const auto* q =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
        for (unsigned i = 0; i < 256; ++i) {
            if (i < used)
                f->palette[i] =
                    (uint32_t(q[i].rgbRed) << 16) | (uint32_t(q[i].rgbGreen) << 8) | q[i].rgbBlue;
            else
                f->palette[i] = 0;
        }
    }
    return true;
}

// Converts n pixels of a DIB row starting at pixel x0 into 0x00RRGGBB.
inline void ConvertRow(const DibFormat& f, const BYTE* row, int x0, int n, uint32_t* out) {
    switch (f.bits) {
        case 8: {
            // The per-frame path: eight pixels per step from one 64-bit load.
            const BYTE* s = row + x0;
            const uint32_t* pal = f.palette;
            int i = 0;
            for (; i + 8 <= n; i += 8) {
                uint64_t v;
                std::memcpy(&v, s + i, 8);
                out[i + 0] = pal[v & 0xFF];
                out[i + 1] = pal[(v >> 8) & 0xFF];
                out[i + 2] = pal[(v >> 16) & 0xFF];
                out[i + 3] = pal[(v >> 24) & 0xFF];
                out[i + 4] = pal[(v >> 32) & 0xFF];
                out[i + 5] = pal[(v >> 40) & 0xFF];
                out[i + 6] = pal[(v >> 48) & 0xFF];
                out[i + 7] = pal[v >> 56];
            }
            for (; i < n; ++i) out[i] = pal[s[i]];
            break;
        }
        case 32: {
            const BYTE* s = row + static_cast<size_t>(x0) * 4;
            for (int i = 0; i < n; ++i, s += 4)
                out[i] = (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
            break;
        }
        case 24: {
            const BYTE* s = row + static_cast<size_t>(x0) * 3;
            for (int i = 0; i < n; ++i, s += 3)
                out[i] = (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
            break;
        }
        case 4:
            for (int i = 0; i < n; ++i) {
                int x = x0 + i;
                BYTE b = row[x / 2];
                out[i] = f.palette[(x & 1) ? (b & 0xF) : (b >> 4)];
            }
            break;
        case 1:
            for (int i = 0; i < n; ++i) {
                int x = x0 + i;
                out[i] = f.palette[(row[x / 8] >> (7 - x % 8)) & 1];
            }
            break;
    }
}

}  // namespace

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                             int ySrc, UINT startScan, UINT lines, const void* bits,
                             const BITMAPINFO* info, UINT colourUse) {
    HDC__* dc = LookupDC(hdc);
    DibFormat f;
    if (!dc || !bits || !ReadDib(info, colourUse, &f)) return 0;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return 0;
    const int w = ClampCoord(width), h = ClampCoord(height);
    ClampCoords(xDest, yDest, xSrc, ySrc);
    if (startScan >= static_cast<UINT>(f.height)) return 0;
    lines = std::min<UINT>(lines, f.height - startScan);
    if (w == 0 || h == 0 || lines == 0) return static_cast<int>(lines);
    const BYTE* base = static_cast<const BYTE*>(bits);
    POINT off = SurfaceOffset(dc);
    const Region& clip = EffectiveClip(dc);
    Surface& s = *dc->surface;
    RECT dr{xDest + off.x, yDest + off.y, xDest + off.x + w, yDest + off.y + h};
    RECT touched{0, 0, 0, 0};
    bool notify;
    {
        std::lock_guard lock(s.mutex());
        for (const RECT& c : clip.Rects()) {
            RECT i = IntersectRects(dr, c);
            if (IsEmptyRect(i)) continue;
            // Source columns: clip to the DIB's width.
            LONG x0 = i.left, x1 = i.right;
            LONG sx0 = xSrc + (x0 - dr.left);
            if (sx0 < 0) {
                x0 -= sx0;
                sx0 = 0;
            }
            if (sx0 + (x1 - x0) > f.width) x1 = x0 + (f.width - sx0);
            if (x1 <= x0) continue;
            for (LONG py = i.top; py < i.bottom; ++py) {
                // Row of the DIB counted from its first stored row's origin: bottom-up
                // DIBs count source rows up from the bottom, top-down ones down from the top.
                LONG r = py - dr.top;  // 0 = top row of the destination
                LONG dibRow = f.bottomUp ? ySrc + (h - 1 - r) : ySrc + r;
                if (dibRow < static_cast<LONG>(startScan) ||
                    dibRow >= static_cast<LONG>(startScan + lines))
                    continue;
                size_t memRow = static_cast<size_t>(dibRow - startScan);
                ConvertRow(f, base + memRow * f.stride, sx0, x1 - x0, s.row(py) + x0);
                touched = UnionRects(touched, RECT{x0, py, x1, py + 1});
            }
        }
        notify = !IsEmptyRect(touched) && s.MarkDirtyLockedWasClean(touched);
    }
    if (notify) s.NotifyDirty();
    return static_cast<int>(lines);
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT colourUse, DWORD rop) {
    HDC__* dc = LookupDC(hdc);
    DibFormat f;
    if (!dc || !bits || !ReadDib(info, colourUse, &f) || rop != SRCCOPY) return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    ClampCoords(xDest, yDest, destWidth, destHeight, xSrc, ySrc);
    const BYTE* base = static_cast<const BYTE*>(bits);
    POINT off = SurfaceOffset(dc);
    const Region& clip = EffectiveClip(dc);
    Surface& s = *dc->surface;
    RECT dr{xDest + off.x, yDest + off.y, xDest + off.x + destWidth, yDest + off.y + destHeight};
    std::vector<uint32_t> rowBuf(static_cast<size_t>(f.width));
    RECT touched{0, 0, 0, 0};
    bool notify;
    {
        std::lock_guard lock(s.mutex());
        for (const RECT& c : clip.Rects()) {
            RECT i = IntersectRects(dr, c);
            for (LONG py = i.top; py < i.bottom; ++py) {
                // Source rows here count from the top of the picture (ySrc from the top).
                LONG sy = ySrc + static_cast<LONG>(static_cast<int64_t>(py - dr.top) * srcHeight /
                                                   destHeight);
                if (sy < 0 || sy >= f.height) continue;
                size_t memRow =
                    f.bottomUp ? static_cast<size_t>(f.height - 1 - sy) : static_cast<size_t>(sy);
                ConvertRow(f, base + memRow * f.stride, 0, f.width, rowBuf.data());
                uint32_t* d = s.row(py);
                for (LONG px = i.left; px < i.right; ++px) {
                    LONG sx = xSrc + static_cast<LONG>(static_cast<int64_t>(px - dr.left) *
                                                       srcWidth / destWidth);
                    if (sx >= 0 && sx < f.width) d[px] = rowBuf[sx];
                }
                touched = UnionRects(touched, RECT{i.left, py, i.right, py + 1});
            }
        }
        notify = !IsEmptyRect(touched) && s.MarkDirtyLockedWasClean(touched);
    }
    if (notify) s.NotifyDirty();
    return destHeight;
}

// ---- icons -----------------------------------------------------------------------------

HICON PelmoCreateIcon(int width, int height, std::span<const uint32_t> argb) {
    if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * height)
        return nullptr;
    auto icon = std::make_unique<HICON__>();
    icon->width = width;
    icon->height = height;
    icon->argb.assign(argb.begin(), argb.begin() + static_cast<size_t>(width) * height);
    return RegisterIcon(std::move(icon));
}

BOOL PelmoGetIconSize(HICON icon, SIZE* size) {
    HICON__* i = LookupIcon(icon);
    if (!i || !size) return FALSE;
    *size = SIZE{i->width, i->height};
    return TRUE;
}

HICON WINAPI CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL, DWORD, int, int, UINT) {
    if (!bits || size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, bits, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biWidth > 1024 ||
        h.biHeight <= 0 || h.biHeight > 2048)
        return nullptr;
    // The header's height counts the colour image and the mask.
    const int w = h.biWidth, ht = h.biHeight / 2;
    if (ht <= 0) return nullptr;
    BITMAPINFOHEADER ch = h;
    ch.biHeight = ht;
    ch.biSizeImage = 0;
    DibFormat f;
    size_t paletteBytes =
        h.biBitCount <= 8
            ? 4u * (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed
                                                                      : (1u << h.biBitCount))
            : 0;
    if (h.biSize + paletteBytes > size) return nullptr;
    // Rebuild a BITMAPINFO with the colour image's height to reuse the DIB reader.
    std::vector<BYTE> infoBuf(sizeof(BITMAPINFOHEADER) + paletteBytes + 4);
    std::memcpy(infoBuf.data(), &ch, sizeof ch);
    reinterpret_cast<BITMAPINFOHEADER*>(infoBuf.data())->biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(infoBuf.data() + sizeof(BITMAPINFOHEADER), bits + h.biSize, paletteBytes);
    if (!ReadDib(reinterpret_cast<const BITMAPINFO*>(infoBuf.data()), DIB_RGB_COLORS, &f))
        return nullptr;
    const BYTE* colour = bits + h.biSize + paletteBytes;
    size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    size_t need = h.biSize + paletteBytes + f.stride * ht;
    bool hasMask = need + maskStride * ht <= size;
    if (need > size) return nullptr;
    const BYTE* mask = colour + f.stride * ht;
    auto icon = std::make_unique<HICON__>();
    icon->width = w;
    icon->height = ht;
    icon->argb.resize(static_cast<size_t>(w) * ht);
    bool anyAlpha = false;
    if (f.bits == 32)
        for (int y = 0; y < ht && !anyAlpha; ++y)
            for (int x = 0; x < w; ++x)
                if (colour[y * f.stride + x * 4 + 3]) {
                    anyAlpha = true;
                    break;
                }
    std::vector<uint32_t> row(w);
    for (int y = 0; y < ht; ++y) {
        size_t memRow = static_cast<size_t>(ht - 1 - y);  // bottom-up
        ConvertRow(f, colour + memRow * f.stride, 0, w, row.data());
        for (int x = 0; x < w; ++x) {
            uint32_t a;
            if (anyAlpha)
                a = colour[memRow * f.stride + x * 4 + 3];
            else if (hasMask)
                a = (mask[memRow * maskStride + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            else
                a = 255;
            icon->argb[static_cast<size_t>(y) * w + x] = (a << 24) | row[x];
        }
    }
    return RegisterIcon(std::move(icon));
}

HICON WINAPI CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmColor) return nullptr;
    auto colour = LookupAs<BitmapObject>(info->hbmColor, Kind::Bitmap);
    auto mask = info->hbmMask ? LookupAs<BitmapObject>(info->hbmMask, Kind::Bitmap) : nullptr;
    if (!colour) return nullptr;
    int w = colour->surface->width(), h = colour->surface->height();
    std::vector<uint32_t> px = colour->surface->Copy(colour->surface->bounds());
    std::vector<uint32_t> mk;
    if (mask) mk = mask->surface->Copy(RECT{0, 0, w, h});
    for (size_t i = 0; i < px.size(); ++i) {
        bool transparent =
            !mk.empty() && i < mk.size() && mask->surface->width() >= w && (mk[i] & 0xFFFFFF);
        px[i] = (transparent ? 0u : 0xFF000000u) | (px[i] & 0xFFFFFF);
    }
    return PelmoCreateIcon(w, h, px);
}

BOOL WINAPI DestroyIcon(HICON icon) {
    {
        std::lock_guard lock(g_iconMutex);
        if (!Icons().erase(icon)) return FALSE;
    }
    delete icon;
    return TRUE;
}

BOOL WINAPI GetIconInfo(HICON icon, ICONINFO* info) {
    HICON__* i = LookupIcon(icon);
    if (!i || !info) return FALSE;
    std::vector<BYTE> colour(static_cast<size_t>(i->width) * i->height * 4);
    for (size_t k = 0; k < i->argb.size(); ++k) {
        colour[k * 4 + 0] = static_cast<BYTE>(i->argb[k]);
        colour[k * 4 + 1] = static_cast<BYTE>(i->argb[k] >> 8);
        colour[k * 4 + 2] = static_cast<BYTE>(i->argb[k] >> 16);
        colour[k * 4 + 3] = 0;
    }
    info->fIcon = TRUE;
    info->xHotspot = i->width / 2;
    info->yHotspot = i->height / 2;
    info->hbmColor = CreateBitmap(i->width, i->height, 1, 32, colour.data());
    std::vector<BYTE> mask(static_cast<size_t>(i->width) * i->height * 4);
    for (size_t k = 0; k < i->argb.size(); ++k)
        if ((i->argb[k] >> 24) < 128) std::memset(&mask[k * 4], 0xFF, 3);
    info->hbmMask = CreateBitmap(i->width, i->height, 1, 32, mask.data());
    return TRUE;
}

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flickerFree,
                       UINT flags) {
    HDC__* dc = LookupDC(hdc);
    HICON__* ic = LookupIcon(icon);
    if (!dc || !ic) return FALSE;
    if (cx == 0) cx = ic->width;
    if (cy == 0) cy = ic->height;
    if (cx <= 0 || cy <= 0) return FALSE;
    ClampCoords(x, y, cx, cy);
    if (flags == 0) flags = DI_NORMAL;
    if (flickerFree) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(hdc, &r, flickerFree);
    }
    POINT off = SurfaceOffset(dc);
    Paint p(dc);
    RECT dr{x + off.x, y + off.y, x + off.x + cx, y + off.y + cy};
    for (const RECT& c : p.clip().Rects()) {
        RECT i = IntersectRects(dr, c);
        for (LONG py = i.top; py < i.bottom; ++py) {
            int sy = static_cast<int>(static_cast<int64_t>(py - dr.top) * ic->height / cy);
            uint32_t* d = p.surface().row(py);
            for (LONG px = i.left; px < i.right; ++px) {
                int sx = static_cast<int>(static_cast<int64_t>(px - dr.left) * ic->width / cx);
                uint32_t v = ic->argb[static_cast<size_t>(sy) * ic->width + sx];
                uint32_t a = v >> 24;
                if ((flags & DI_IMAGE) == 0) {  // mask only: black where opaque
                    if (a >= 128) d[px] = 0;
                    continue;
                }
                if (!(flags & DI_MASK)) a = 255;  // image only: no transparency
                if (a == 0) continue;
                if (a == 255) {
                    d[px] = v & 0xFFFFFF;
                    continue;
                }
                uint32_t o = d[px], inv = 255 - a;
                uint32_t r = (((v >> 16) & 0xFF) * a + ((o >> 16) & 0xFF) * inv + 127) / 255;
                uint32_t g = (((v >> 8) & 0xFF) * a + ((o >> 8) & 0xFF) * inv + 127) / 255;
                uint32_t b = ((v & 0xFF) * a + (o & 0xFF) * inv + 127) / 255;
                d[px] = (r << 16) | (g << 8) | b;
            }
            p.Touch(RECT{i.left, py, i.right, py + 1});
        }
    }
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon) {
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
