// The classic grey controls' pieces: buttons, check boxes, radio buttons, arrows.
#include <algorithm>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/painter.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/surface_dc.h"

using namespace pelmo::gdi;

namespace {

enum {
    kWindow = 5,
    kWindowText = 8,
    kFace = 15,
    kShadow = 16,
    kGrayText = 17,
    kHilight = 20,
    kDkShadow = 21,
    kLight = 22,
};

uint32_t Sys(int index) { return ToPixel(PelmoSysColor(index)); }

// Draws a pixel pattern ('#' set) centred in r, once per colour/offset pair.
void Pattern(Paint& p, const RECT& r, const char* const* rows, int n, uint32_t colour, int dx = 0,
             int dy = 0) {
    int w = static_cast<int>(std::char_traits<char>::length(rows[0]));
    LONG x0 = r.left + (r.right - r.left - w) / 2 + dx,
         y0 = r.top + (r.bottom - r.top - n) / 2 + dy;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#') p.Pixel(x0 + x, y0 + y, colour);
}

// A solid triangle pointing `dir` (0 up, 1 down, 2 left, 3 right) centred in r.
void Arrow(Paint& p, const RECT& r, int dir, uint32_t colour, int shift) {
    LONG w = r.right - r.left, h = r.bottom - r.top;
    int size =
        static_cast<int>(std::max<LONG>(2, (std::min(w, h) + 2) / 4));  // rows of the triangle
    LONG cx = r.left + w / 2 + shift, cy = r.top + h / 2 + shift;
    for (int i = 0; i < size; ++i) {
        if (dir <= 1) {
            LONG y = dir == 0 ? cy - size / 2 + i : cy + size / 2 - i - (size % 2 ? 0 : 1);
            p.Span(y, cx - i, cx + i + 1, colour);
        } else {
            LONG x = dir == 2 ? cx - size / 2 + i : cx + size / 2 - i - (size % 2 ? 0 : 1);
            for (LONG y = cy - i; y <= cy + i; ++y) p.Pixel(x, y, colour);
        }
    }
}

BOOL Edge(HDC hdc, RECT r, UINT edge, UINT flags) { return DrawEdge(hdc, &r, edge, flags); }

BOOL Button(HDC hdc, HDC__* dc, LPRECT rect, UINT state) {
    POINT off = SurfaceOffset(dc);
    RECT s{rect->left + off.x, rect->top + off.y, rect->right + off.x, rect->bottom + off.y};
    const UINT kind = state & 0x1F;
    if (kind == DFCS_BUTTONPUSH) {
        UINT edge = (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
        Edge(hdc, *rect, edge, BF_RECT | BF_MIDDLE | BF_SOFT | ((state & DFCS_FLAT) ? BF_FLAT : 0));
        if (state & DFCS_ADJUSTRECT) InflateRect(rect, -2, -2);
        return TRUE;
    }
    // Check boxes and radio buttons: a 13-pixel box at the left, centred vertically.
    const LONG size = std::min<LONG>(13, std::min(s.right - s.left, s.bottom - s.top));
    RECT box{s.left, s.top + (s.bottom - s.top - size) / 2, s.left + size,
             s.top + (s.bottom - s.top - size) / 2 + size};
    const uint32_t inside = Sys((state & (DFCS_INACTIVE | DFCS_PUSHED)) ? kFace : kWindow);
    const uint32_t mark = Sys((state & DFCS_INACTIVE) ? kGrayText : kWindowText);
    if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
        // A sunken disc: grey and black arcs at the top left, white and light at the bottom right.
        Paint p(dc);
        RECT outer = box, inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
             hole{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
        const LONG cx2 = box.left + box.right, cy2 = box.top + box.bottom;  // doubled centre
        for (LONG y = outer.top; y < outer.bottom; ++y) {
            LONG o0, o1, i0 = 0, i1 = 0, h0 = 0, h1 = 0;
            if (!EllipseRowSpan(outer, y, &o0, &o1)) continue;
            bool hasI = EllipseRowSpan(inner, y, &i0, &i1),
                 hasH = EllipseRowSpan(hole, y, &h0, &h1);
            for (LONG x = o0; x < o1; ++x) {
                bool topLeft = (2 * x + 1 - cx2) + (2 * y + 1 - cy2) < 0;
                uint32_t c;
                if (hasH && x >= h0 && x < h1)
                    c = inside;
                else if (hasI && x >= i0 && x < i1)
                    c = Sys(topLeft ? kDkShadow : kLight);
                else
                    c = Sys(topLeft ? kShadow : kHilight);
                p.Pixel(x, y, c);
            }
        }
        if (state & DFCS_CHECKED) {
            RECT dot{box.left + size / 2 - 2, box.top + size / 2 - 2, box.left + size / 2 + 2,
                     box.top + size / 2 + 2};
            for (LONG y = dot.top; y < dot.bottom; ++y) {
                LONG a, b;
                if (EllipseRowSpan(RECT{dot.left - 1, dot.top - 1, dot.right + 1, dot.bottom + 1},
                                   y, &a, &b))
                    p.Span(y, std::max(a, dot.left), std::min(b, dot.right), mark);
            }
        }
        return TRUE;
    }
    RECT lbox{box.left - off.x, box.top - off.y, box.right - off.x, box.bottom - off.y};
    Edge(hdc, lbox, EDGE_SUNKEN, BF_RECT);
    Paint p(dc);
    p.Fill(RECT{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2}, inside);
    if (state & DFCS_CHECKED) {
        static const char* const check[] = {"......#", ".....##", "#...###", "##.###.",
                                            "#####..", ".###...", "..#...."};
        uint32_t c = (kind & DFCS_BUTTON3STATE) ? Sys(kShadow) : mark;
        Pattern(p, RECT{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2}, check, 7, c);
    }
    return TRUE;
}

BOOL ArrowButton(HDC hdc, HDC__* dc, const RECT& r, int dir, UINT state) {
    bool pushed = state & DFCS_PUSHED;
    if (pushed && !(state & DFCS_FLAT)) {
        // Pressed scroll arrows go flat with a shadow frame, the arrow moved by one.
        Edge(hdc, r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_MIDDLE);
    } else {
        Edge(hdc, r, EDGE_RAISED, BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? BF_FLAT : 0));
    }
    POINT off = SurfaceOffset(dc);
    RECT s{r.left + off.x, r.top + off.y, r.right + off.x, r.bottom + off.y};
    Paint p(dc);
    int shift = pushed ? 1 : 0;
    if (state & DFCS_INACTIVE) {
        Arrow(p, s, dir, Sys(kHilight), shift + 1);
        Arrow(p, s, dir, Sys(kShadow), shift);
    } else {
        Arrow(p, s, dir, Sys(kWindowText), shift);
    }
    return TRUE;
}

BOOL Caption(HDC hdc, HDC__* dc, const RECT& r, UINT state) {
    bool pushed = state & DFCS_PUSHED;
    Edge(hdc, r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
    POINT off = SurfaceOffset(dc);
    int shift = pushed ? 1 : 0;
    RECT s{r.left + off.x + 2, r.top + off.y + 2, r.right + off.x - 2, r.bottom + off.y - 2};
    Paint p(dc);
    auto glyph = [&](uint32_t colour, int d) {
        switch (state & 0xF) {
            case DFCS_CAPTIONCLOSE: {
                static const char* const x[] = {"##....##", ".##..##.", "..####..", "...##...",
                                                "..####..", ".##..##.", "##....##"};
                Pattern(p, s, x, 7, colour, d, d);
                break;
            }
            case DFCS_CAPTIONMIN: {
                static const char* const m[] = {"......", "......", "......",
                                                "......", "######", "######"};
                Pattern(p, s, m, 6, colour, d, d);
                break;
            }
            case DFCS_CAPTIONMAX: {
                static const char* const m[] = {"#########", "#########", "#.......#", "#.......#",
                                                "#.......#", "#.......#", "#########"};
                Pattern(p, s, m, 7, colour, d, d);
                break;
            }
            case DFCS_CAPTIONRESTORE: {
                static const char* const m[] = {"..######", "..######", "..#....#", "######.#",
                                                "######.#", "#....###", "#....#..", "######.."};
                Pattern(p, s, m, 8, colour, d, d);
                break;
            }
            default: {
                static const char* const q[] = {".####.", "##..##", "....##", "...##.",
                                                "..##..", "......", "..##.."};
                Pattern(p, s, q, 7, colour, d, d);
                break;
            }
        }
    };
    if (state & DFCS_INACTIVE) {
        glyph(Sys(kHilight), shift + 1);
        glyph(Sys(kShadow), shift);
    } else {
        glyph(Sys(kWindowText), shift);
    }
    return TRUE;
}

}  // namespace

BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !rect) return FALSE;
    *rect = ClampRect(*rect);
    switch (type) {
        case DFC_BUTTON: return Button(hdc, dc, rect, state);
        case DFC_SCROLL: {
            UINT kind = state & 0xF;
            if (kind == DFCS_SCROLLCOMBOBOX) return ArrowButton(hdc, dc, *rect, 1, state);
            if (kind <= DFCS_SCROLLRIGHT)
                return ArrowButton(hdc, dc, *rect, static_cast<int>(kind), state);
            return FALSE;
        }
        case DFC_CAPTION: return Caption(hdc, dc, *rect, state);
        default: return FALSE;
    }
}
