// The header and grey palette of the 8-bit pictures the capture thread draws: 360 x 288,
// bottom-up, palette entry i the grey i.
#pragma once

#include "platform/gdi/gdi.h"

struct GreyInfo {
    BITMAPINFOHEADER h;
    RGBQUAD palette[256];
};

inline GreyInfo MakeGreyInfo(LONG width = 360, LONG height = 288) {
    GreyInfo info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = width;
    info.h.biHeight = height;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.h.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i)
        info.palette[i] =
            RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    return info;
}
