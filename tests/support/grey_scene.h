// A moving grey test scene in the engine's frame-buffer layout: 1,064 bytes of header and
// grey palette, then 360 x 288 bottom-up pixels.
#pragma once

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/support/grey_bitmap_info.h"

class GreyScene {
public:
    static constexpr int kWidth = 360, kHeight = 288, kFormat = 1064;

    GreyScene() : m_block(kFormat + kWidth * kHeight) {
        const GreyInfo info = MakeGreyInfo(kWidth, kHeight);
        static_assert(sizeof info == kFormat);
        std::memcpy(m_block.data(), &info, sizeof info);
    }

    // Frame n: a diagonal ramp drifting by two pixels a frame, a bright bar moving down
    // and a noisy corner, so encoders see motion, edges and texture.
    const BITMAPINFOHEADER* Frame(int n) {
        unsigned seed = 12345u + static_cast<unsigned>(n) * 7919u;
        for (int y = 0; y < kHeight; ++y) {
            BYTE* row = Pixels() + static_cast<size_t>(kHeight - 1 - y) * kWidth;  // bottom-up
            for (int x = 0; x < kWidth; ++x) {
                int v = (x + y + 2 * n) & 255;
                if (y >= (n * 3) % kHeight && y < (n * 3) % kHeight + 16) v = 235;
                if (x < 48 && y < 48) {
                    seed = seed * 1103515245u + 12345u;
                    v = static_cast<int>((seed >> 16) & 255);
                }
                row[x] = static_cast<BYTE>(v);
            }
        }
        return Header();
    }
    const BITMAPINFOHEADER* Header() const {
        return reinterpret_cast<const BITMAPINFOHEADER*>(m_block.data());
    }
    BYTE* Pixels() { return m_block.data() + kFormat; }
    const std::vector<BYTE>& Block() const { return m_block; }

private:
    std::vector<BYTE> m_block;
};
