#include "platform/user/resources.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"
#include "platform/kernel/kernel.h"

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;  // 0 means 256
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14);

const void* ResourceData(LPCSTR name, LPCSTR type, DWORD* size) {
    HRSRC r = FindResourceA(nullptr, name, type);
    if (!r) return nullptr;
    *size = SizeofResource(nullptr, r);
    return LockResource(LoadResource(nullptr, r));
}

// The icon's pixels, 0xAARRGGBB, read back through its colour and mask bitmaps.
bool IconPixels(HICON icon, int* w, int* h, std::vector<uint32_t>* argb) {
    SIZE s;
    if (!PelmoGetIconSize(icon, &s)) return false;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    argb->assign(static_cast<size_t>(s.cx) * s.cy, 0);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            (*argb)[static_cast<size_t>(y) * s.cx + x] =
                (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    SelectObject(dc, info.hbmMask);
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            if (!(GetPixel(dc, x, y) & 0xFFFFFF))
                (*argb)[static_cast<size_t>(y) * s.cx + x] |= 0xFF000000u;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    *w = s.cx;
    *h = s.cy;
    return true;
}

// Area-weighted resampling: each target pixel averages the source area it covers
// (colours weighted by their opacity), so a 64-pixel picture stays smooth at 32 and 16.
std::vector<uint32_t> Resample(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh) {
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            double x0 = static_cast<double>(x) * sw / dw, x1 = static_cast<double>(x + 1) * sw / dw;
            double y0 = static_cast<double>(y) * sh / dh, y1 = static_cast<double>(y + 1) * sh / dh;
            double a = 0, r = 0, g = 0, b = 0, area = 0;
            for (int sy = static_cast<int>(y0); sy < sh && sy < y1; ++sy) {
                double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < sw && sx < x1; ++sx) {
                    double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    double wgt = wx * wy;
                    uint32_t p = src[static_cast<size_t>(sy) * sw + sx];
                    double pa = (p >> 24) / 255.0;
                    a += pa * wgt;
                    r += ((p >> 16) & 255) * pa * wgt;
                    g += ((p >> 8) & 255) * pa * wgt;
                    b += (p & 255) * pa * wgt;
                    area += wgt;
                }
            }
            uint32_t v = 0;
            if (a > 0) {
                auto ch = [&](double c) {
                    return static_cast<uint32_t>(std::min(255.0, c / a + 0.5));
                };
                uint32_t alpha = static_cast<uint32_t>(std::min(255.0, a / area * 255 + 0.5));
                v = (alpha << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
            }
            out[static_cast<size_t>(y) * dw + x] = v;
        }
    return out;
}

HICON IconFromResource(LPCSTR name, int cx, int cy) {
    DWORD size = 0;
    const BYTE* dir = static_cast<const BYTE*>(ResourceData(name, RT_GROUP_ICON, &size));
    if (!dir) return nullptr;
    if (size < 6) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    WORD count;
    std::memcpy(&count, dir + 4, 2);
    if (size < 6 + 14u * count) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    int id = LookupIconIdFromDirectoryEx(dir, TRUE, cx, cy, 0);
    DWORD imageSize = 0;
    const BYTE* image =
        id ? static_cast<const BYTE*>(ResourceData(MAKEINTRESOURCE(id), RT_ICON, &imageSize))
           : nullptr;
    if (!image) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    HICON icon = CreateIconFromResourceEx(image, imageSize, TRUE, 0x00030000, 0, 0, 0);
    if (!icon) return nullptr;
    SIZE s;
    PelmoGetIconSize(icon, &s);
    if (s.cx == cx && s.cy == cy) return icon;
    int w, h;
    std::vector<uint32_t> px;
    bool ok = IconPixels(icon, &w, &h, &px);
    DestroyIcon(icon);
    if (!ok) return nullptr;
    return PelmoCreateIcon(cx, cy, Resample(px, w, h, cx, cy));
}

HBITMAP BitmapFromResource(LPCSTR name, int cx, int cy) {
    DWORD size = 0;
    const BYTE* dib = static_cast<const BYTE*>(ResourceData(name, RT_BITMAP, &size));
    if (!dib) return nullptr;
    BITMAPINFOHEADER h;
    if (size < sizeof h) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    std::memcpy(&h, dib, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biWidth > 8192 ||
        h.biHeight == 0 || h.biHeight > 8192 || h.biHeight < -8192) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
    if (h.biCompression == BI_BITFIELDS) colours = 3;
    size_t bitsAt = h.biSize + 4 * colours;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    size_t stride = ((static_cast<size_t>(width) * h.biBitCount + 31) / 32) * 4;
    if (bitsAt > size || (h.biCompression == BI_RGB && size - bitsAt < stride * height)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // SetDIBitsToDevice wants the colour table right after a 40-byte header.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 4 * colours);
    std::memcpy(info.data(), &h, sizeof h);
    reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(info.data() + sizeof h, dib + h.biSize, 4 * colours);
    if (cx <= 0) cx = width;
    if (cy <= 0) cy = height;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, cx, cy);
    if (!bitmap) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    int done =
        cx == width && cy == height
            ? SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, dib + bitsAt,
                                reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS)
            : StretchDIBits(dc, 0, 0, cx, cy, 0, 0, width, height, dib + bitsAt,
                            reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!done) {
        DeleteObject(bitmap);
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return bitmap;
}

struct SharedKey {
    UINT type;
    WORD id;
    std::string name;
    int cx, cy;
    bool operator<(const SharedKey& o) const {
        return std::tie(type, id, name, cx, cy) < std::tie(o.type, o.id, o.name, o.cx, o.cy);
    }
};

std::mutex g_sharedMu;
std::map<SharedKey, HANDLE>& Shared() {
    static auto* m = new std::map<SharedKey, HANDLE>;  // shared images live for the process
    return *m;
}

}  // namespace

int WINAPI LookupIconIdFromDirectoryEx(const BYTE* directory, BOOL, int cx, int cy, UINT) {
    if (!directory) return 0;
    WORD reserved, type, count;
    std::memcpy(&reserved, directory, 2);
    std::memcpy(&type, directory + 2, 2);
    std::memcpy(&count, directory + 4, 2);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) return 0;
    if (cx <= 0) cx = GetSystemMetrics(SM_CXICON);
    if (cy <= 0) cy = GetSystemMetrics(SM_CYICON);
    int best = 0;
    long bestScore = 0;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry e;
        std::memcpy(&e, directory + 6 + 14 * i, sizeof e);
        int w = e.width ? e.width : 256, h = e.height ? e.height : 256;
        int bits = e.bitCount ? e.bitCount : 8;
        // Exact size first, then the smallest larger one (scaled down), then the largest
        // smaller one; within a size, more colours.
        long score;
        if (w == cx && h == cy)
            score = 3000000;
        else if (w >= cx && h >= cy)
            score = 2000000 - w * h;
        else
            score = 1000000 + w * h;
        score = score * 64 + bits;
        if (!best || score > bestScore) {
            best = e.id;
            bestScore = score;
        }
    }
    return best;
}

HANDLE WINAPI LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name || (type != IMAGE_ICON && type != IMAGE_BITMAP) || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & LR_LOADFROMFILE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (type == IMAGE_ICON) {
        if (cx == 0) cx = flags & LR_DEFAULTSIZE ? GetSystemMetrics(SM_CXICON) : 0;
        if (cy == 0) cy = flags & LR_DEFAULTSIZE ? GetSystemMetrics(SM_CYICON) : 0;
        if (cx == 0 || cy == 0) {
            // The resource's own size: that of the image the group would pick for the
            // system size.
            DWORD size = 0;
            const BYTE* dir = static_cast<const BYTE*>(ResourceData(name, RT_GROUP_ICON, &size));
            if (!dir) return nullptr;
            int id = size >= 6 ? LookupIconIdFromDirectoryEx(dir, TRUE, 0, 0, 0) : 0;
            for (WORD i = 0, n = size >= 6 ? dir[4] | (dir[5] << 8) : 0;
                 i < n && 6 + 14u * (i + 1) <= size; ++i) {
                GroupIconEntry e;
                std::memcpy(&e, dir + 6 + 14 * i, sizeof e);
                if (e.id != id) continue;
                if (cx == 0) cx = e.width ? e.width : 256;
                if (cy == 0) cy = e.height ? e.height : 256;
            }
            if (cx == 0 || cy == 0) {
                SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
                return nullptr;
            }
        }
    }
    SharedKey key{type, 0, "", cx, cy};
    if (IS_INTRESOURCE(name))
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    else
        key.name = name;
    if (flags & LR_SHARED) {
        std::lock_guard lock(g_sharedMu);
        if (auto it = Shared().find(key); it != Shared().end()) return it->second;
    }
    HANDLE image = type == IMAGE_ICON ? static_cast<HANDLE>(IconFromResource(name, cx, cy))
                                      : static_cast<HANDLE>(BitmapFromResource(name, cx, cy));
    if (!image || !(flags & LR_SHARED)) return image;
    std::lock_guard lock(g_sharedMu);
    auto [it, added] = Shared().emplace(key, image);
    if (!added) {
        // Another thread loaded it meanwhile; keep one.
        if (type == IMAGE_ICON)
            DestroyIcon(static_cast<HICON>(image));
        else
            DeleteObject(image);
    }
    return it->second;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    return static_cast<HICON>(
        LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    return static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, 0));
}
