// Text output, layout and measurement.
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/painter.h"
#include "platform/gdi/surface_dc.h"

using namespace pelmo::gdi;

namespace {

enum { COLOR_3DHILIGHT_ = 20, COLOR_3DSHADOW_ = 16 };

FontInstance& FontOf(const HDC__* dc) { return *dc->state.font->instance; }

void Decode(const FontInstance& f, std::string_view bytes, std::vector<uint32_t>& out) {
    if (f.symbol()) {
        out.assign(bytes.begin(), bytes.end());
        for (uint32_t& c : out) c &= 0xFF;
    } else {
        DecodeText(bytes, out);
    }
}

struct Run {
    std::vector<uint32_t> text;
    int underlined = -1;  // index of the prefixed character
};

// Texts up to this many bytes are decoded on the stack (a code point takes at least
// one byte): the on-screen display draws a few short lines for every frame.
constexpr size_t kShortText = 128;
// And texts of a few lines up to this many bytes, in as many lines.
constexpr size_t kStackText = 512;
constexpr size_t kStackLines = 16;

std::span<const uint32_t> DecodeShort(const FontInstance& f, std::string_view bytes,
                                      uint32_t (&buf)[kShortText], std::vector<uint32_t>& heap) {
    if (bytes.size() > kShortText) {
        Decode(f, bytes, heap);
        return heap;
    }
    size_t n = 0;
    if (f.symbol()) {
        for (char c : bytes) buf[n++] = static_cast<uint8_t>(c);
    } else {
        for (size_t i = 0; i < bytes.size();) i += DecodeOne(bytes, i, &buf[n++]);
    }
    return std::span<const uint32_t>(buf, n);
}

int Width(FontInstance& f, std::span<const uint32_t> text, size_t from, size_t to) {
    int w = 0;
    for (size_t i = from; i < to; ++i) w += f.GetGlyph(text[i])->advance;
    return w;
}

// Draws a run with its top-left cell corner at (x, y) in surface coordinates.
// `advances`, when given, replaces the glyphs' own advances (one per code point).
// `mono` draws every pixel at least half covered in full and no others, as text drawn
// through a one-bit mask looks.
void DrawRun(Paint& p, FontInstance& f, std::span<const uint32_t> text, LONG x, LONG y,
             uint32_t pixel, int underlined, const std::vector<int>* advances = nullptr,
             bool mono = false) {
    const FontMetrics& m = f.metrics();
    std::vector<uint8_t> sharp;
    LONG baseline = y + m.ascent;
    LONG pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = f.GetGlyph(text[i]);
        const int advance = advances ? (*advances)[i] : g->advance;
        LONG gx = pen + g->left, gy = baseline - g->top;
        for (int row = 0; row < g->height; ++row) {
            const uint8_t* cov = g->coverage.data() + static_cast<size_t>(row) * g->width;
            if (mono) {
                sharp.resize(g->width);
                for (int i = 0; i < g->width; ++i) sharp[i] = cov[i] >= 128 ? 255 : 0;
                cov = sharp.data();
            }
            p.BlendRow(gy + row, gx, cov, g->width, pixel);
        }
        if (static_cast<int>(i) == underlined || f.underline()) {
            LONG uy = baseline + std::min(m.underlinePos, std::max(1, m.descent - 1));
            for (int t = 0; t < m.underlineThickness; ++t)
                p.Span(uy + t, pen, pen + advance, pixel);
        }
        if (f.strikeOut()) p.Span(baseline - std::max(1, m.ascent / 3), pen, pen + advance, pixel);
        pen += advance;
    }
}

// Removes '&' prefixes: "&&" is one '&', "&x" marks x; returns the marked index.
int StripPrefix(std::vector<uint32_t>& t) {
    std::vector<uint32_t> out;
    out.reserve(t.size());
    int mark = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '&') {
            if (i + 1 < t.size() && t[i + 1] == '&') {
                out.push_back('&');
                ++i;
            } else if (i + 1 < t.size()) {
                mark = static_cast<int>(out.size());
            }
            continue;
        }
        out.push_back(t[i]);
    }
    t.swap(out);
    return mark;
}

void ExpandTabs(FontInstance& f, std::vector<uint32_t>& t, bool expand) {
    if (std::find(t.begin(), t.end(), uint32_t('\t')) == t.end()) return;
    std::vector<uint32_t> out;
    int spaceW = std::max(1, f.GetGlyph(' ')->advance);
    int stop = std::max(1, f.metrics().aveCharWidth) * 8;
    int x = 0;
    for (uint32_t c : t) {
        if (c == '\t') {
            if (!expand) {
                out.push_back(' ');
                x += spaceW;
                continue;
            }
            int next = (x / stop + 1) * stop;
            // Spaces up to the stop; the last one may overshoot by less than a space.
            do {
                out.push_back(' ');
                x += spaceW;
            } while (x + spaceW <= next);
            x = next;
            continue;
        }
        out.push_back(c);
        x += f.GetGlyph(c)->advance;
    }
    t.swap(out);
}

// Shortens a line that is wider than `width` with "...": at its end, or, for paths,
// before the last component.
void Ellipsize(FontInstance& f, Run& run, LONG width, bool path) {
    auto& t = run.text;
    if (Width(f, t, 0, t.size()) <= width) return;
    const std::vector<uint32_t> dots{'.', '.', '.'};
    size_t sep = std::string::npos;
    if (path)
        for (size_t i = t.size(); i-- > 0;)
            if (t[i] == '\\' || t[i] == '/') {
                sep = i;
                break;
            }
    std::vector<uint32_t> head, tail;
    if (sep != std::string::npos) {
        head.assign(t.begin(), t.begin() + sep);
        tail.assign(t.begin() + sep, t.end());
    } else {
        head = t;
    }
    tail.insert(tail.begin(), dots.begin(), dots.end());
    int tailW = Width(f, tail, 0, tail.size());
    int headW = Width(f, head, 0, head.size());
    while (!head.empty() && headW + tailW > width) {
        headW -= f.GetGlyph(head.back())->advance;
        head.pop_back();
    }
    if (head.empty() && tailW > width && sep != std::string::npos) {
        // Not even the last component fits: cut it at its end instead.
        Run whole;
        whole.text.assign(tail.begin() + 3, tail.end());
        Ellipsize(f, whole, width, false);
        t = std::move(whole.text);
    } else {
        head.insert(head.end(), tail.begin(), tail.end());
        t = std::move(head);
    }
    if (run.underlined >= static_cast<int>(t.size())) run.underlined = -1;
}

}  // namespace

BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR text, int length, int maxExtent, int* fit,
                                  int* dx, LPSIZE size) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !size || length < 0 || (!text && length > 0)) return FALSE;
    FontInstance& f = FontOf(dc);
    std::string_view bytes(text ? text : "", length);
    // Positions are per byte, as callers index their strings: every byte of a
    // multi-byte character ends where that character does.
    int x = 0, n = 0;
    bool fitting = true;
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = static_cast<unsigned char>(bytes[i]);
        size_t len = f.symbol() ? 1 : DecodeOne(bytes, i, &cp);
        x += f.GetGlyph(cp)->advance;
        if (maxExtent >= 0 && x > maxExtent) fitting = false;
        for (size_t k = 0; k < len; ++k) {
            if (dx) dx[i + k] = x;
            if (fitting) ++n;
        }
        i += len;
    }
    if (fit) *fit = n;
    size->cx = x;
    size->cy = f.metrics().height;
    return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !tm) return FALSE;
    const FontInstance& f = FontOf(dc);
    const FontMetrics& m = f.metrics();
    const LOGFONTA& lf = dc->state.font->logFont;
    *tm = TEXTMETRICA{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmExternalLeading = m.externalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    tm->tmWeight = m.weight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm->tmPitchAndFamily = static_cast<BYTE>((m.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                             (m.outline ? TMPF_VECTOR | TMPF_TRUETYPE : 0) |
                                             (lf.lfPitchAndFamily & 0xF0));
    tm->tmCharSet = f.symbol() ? SYMBOL_CHARSET : lf.lfCharSet;
    return TRUE;
}

int WINAPI GetTextFaceA(HDC hdc, int size, LPSTR name) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return 0;
    const char* face = dc->state.font->logFont.lfFaceName;
    int len = static_cast<int>(std::strlen(face));
    if (!name) return len + 1;
    if (size <= 0) return 0;
    int n = std::min(len, size - 1);
    std::memcpy(name, face, n);
    name[n] = '\0';
    return n + 1;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !size || length < 0 || (!text && length > 0)) return FALSE;
    FontInstance& f = FontOf(dc);
    uint32_t shortText[kShortText];
    std::vector<uint32_t> longText;
    std::span<const uint32_t> cps =
        DecodeShort(f, std::string_view(text ? text : "", length), shortText, longText);
    size->cx = Width(f, cps, 0, cps.size());
    size->cy = f.metrics().height;
    return TRUE;
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                        UINT count, const int* dx) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || count > 0x7FFFFFFF || (!text && count > 0)) return FALSE;
    FontInstance& f = FontOf(dc);
    std::string_view bytes(text ? text : "", count);
    uint32_t shortText[kShortText];
    std::vector<uint32_t> longText;
    std::span<const uint32_t> cps;
    std::vector<int> advances;
    if (dx && !f.symbol()) {
        // dx holds one advance per byte: a character takes those of all its bytes.
        for (size_t i = 0; i < bytes.size();) {
            uint32_t cp;
            size_t len = DecodeOne(bytes, i, &cp);
            int a = 0;
            for (size_t k = 0; k < len; ++k) a += dx[i + k];
            longText.push_back(cp);
            advances.push_back(a);
            i += len;
        }
        cps = longText;
    } else {
        cps = DecodeShort(f, bytes, shortText, longText);
        if (dx) advances.assign(dx, dx + cps.size());
    }
    const FontMetrics& m = f.metrics();
    x = ClampCoord(x);
    y = ClampCoord(y);
    int w = 0;
    for (size_t i = 0; i < cps.size(); ++i) w += dx ? advances[i] : f.GetGlyph(cps[i])->advance;
    UINT align = dc->state.textAlign;
    bool update = align & TA_UPDATECP;
    if (update) {
        x = dc->state.pos.x;
        y = dc->state.pos.y;
    }
    LONG left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - w / 2;
    else if (align & TA_RIGHT)
        left = x - w;
    LONG top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - m.ascent;
    else if (align & TA_BOTTOM)
        top = y - m.height;
    if (update)
        dc->state.pos.x = (align & TA_RIGHT) && (align & TA_CENTER) != TA_CENTER ? x - w : x + w;
    POINT off = SurfaceOffset(dc);
    RECT box{0, 0, 0, 0};
    if (rect) {
        RECT r = ClampRect(*rect);
        box = RECT{r.left + off.x, r.top + off.y, r.right + off.x, r.bottom + off.y};
    }
    auto draw = [&](Paint& p) {
        const uint32_t bk = ToPixel(dc->state.bkColour);
        if (rect && (options & ETO_OPAQUE)) p.Fill(box, bk);
        if (dc->state.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
            p.Fill(RECT{left + off.x, top + off.y, left + off.x + w, top + off.y + m.height}, bk);
        DrawRun(p, f, cps, left + off.x, top + off.y, ToPixel(dc->state.textColour), -1,
                dx ? &advances : nullptr);
    };
    // Clipping to the rectangle narrows the DC's clip for this one call.
    if (rect && (options & ETO_CLIPPED)) {
        Paint p(dc, box);
        draw(p);
    } else {
        Paint p(dc);
        draw(p);
    }
    return TRUE;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
    if (length < 0) return FALSE;
    return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

namespace {

// Lays out and, unless measuring, draws text as DrawText does; returns the text's height.
// One laid-out line: its code points, the prefixed one (-1: none), its width.
struct Line {
    std::span<const uint32_t> text;
    int underlined = -1;
    int width = 0;
};

// Text that is one line as it stands: nothing to split at line ends, no prefix to
// strip, no tab to expand.
bool IsPlainLine(std::string_view bytes, UINT format) {
    for (char c : bytes)
        if (c == '\r' || c == '\n' || c == '\t' || (c == '&' && !(format & DT_NOPREFIX)))
            return false;
    return true;
}

// Text whose only breaks are its own line ends.
bool IsPlainLines(std::string_view bytes, UINT format) {
    for (char c : bytes)
        if (c == '\t' || (c == '&' && !(format & DT_NOPREFIX))) return false;
    return true;
}

// Breaks the text into lines: at its own line ends, then (with DT_WORDBREAK) at
// spaces; strips prefixes, expands tabs, shortens with ellipses.
void SplitLines(FontInstance& f, std::span<const uint32_t> all, UINT format, LONG boxW,
                std::vector<Run>& lines) {
    const bool single = format & DT_SINGLELINE;
    {
        std::vector<std::vector<uint32_t>> raw(1);
        for (size_t i = 0; i < all.size(); ++i) {
            uint32_t c = all[i];
            if (c == '\r' || c == '\n') {
                if (single) continue;
                if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
                raw.emplace_back();
                continue;
            }
            raw.back().push_back(c);
        }
        for (auto& t : raw) {
            Run run;
            run.text = std::move(t);
            if (!(format & DT_NOPREFIX)) {
                run.underlined = StripPrefix(run.text);
                if (format & DT_HIDEPREFIX) run.underlined = -1;
            }
            ExpandTabs(f, run.text, format & DT_EXPANDTABS);
            if (!(format & DT_WORDBREAK) || single) {
                lines.push_back(std::move(run));
                continue;
            }
            // Greedy wrap at spaces; a word wider than the box stays whole on its line.
            size_t start = 0;
            const auto& tx = run.text;
            while (true) {
                size_t lastBreak = std::string::npos;
                int w = 0;
                size_t i = start;
                for (; i < tx.size(); ++i) {
                    int a = f.GetGlyph(tx[i])->advance;
                    if (tx[i] == ' ') lastBreak = i;
                    if (w + a > boxW && i > start && tx[i] != ' ' && lastBreak != std::string::npos)
                        break;
                    w += a;
                }
                size_t end = i < tx.size() ? lastBreak : tx.size();
                Run part;
                part.text.assign(tx.begin() + start, tx.begin() + end);
                while (!part.text.empty() && part.text.back() == ' ' && end != tx.size())
                    part.text.pop_back();
                if (run.underlined >= static_cast<int>(start) &&
                    run.underlined < static_cast<int>(end))
                    part.underlined = run.underlined - static_cast<int>(start);
                lines.push_back(std::move(part));
                if (end >= tx.size()) break;
                start = end;
                while (start < tx.size() && tx[start] == ' ') ++start;
                if (start >= tx.size()) break;
            }
        }
    }

    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (Run& r : lines) Ellipsize(f, r, boxW, (format & DT_PATH_ELLIPSIS) != 0);
}

// Lays out and, unless measuring, draws text as DrawText does; returns the text's height.
int LayOut(HDC__* dc, std::string_view bytes, LPRECT rect, UINT format, COLORREF colour,
           bool opaque, LONG shift, bool mono = false) {
    FontInstance& f = FontOf(dc);
    const FontMetrics& m = f.metrics();
    const bool single = format & DT_SINGLELINE;
    const LONG lineH = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    const LONG boxW = rect->right - rect->left;

    // A short plain line that fits is laid out on the stack; anything else is split.
    uint32_t shortText[kShortText];
    std::vector<uint32_t> all;
    Line oneLine;
    std::vector<Run> runs;
    std::vector<Line> manyLines;
    std::span<const Line> lines;
    bool plain = false;
    if (bytes.size() <= kShortText && IsPlainLine(bytes, format)) {
        std::span<const uint32_t> text = DecodeShort(f, bytes, shortText, all);
        const int w = Width(f, text, 0, text.size());
        // Wrapping and ellipses change only a line wider than the box.
        plain = w <= boxW ||
                !(format & (DT_WORDBREAK | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS));
        if (plain) {
            oneLine = Line{text, -1, w};
            lines = std::span<const Line>(&oneLine, 1);
        }
    }
    // A few plain lines (the on-screen display's status box) are laid out on the
    // stack as well.
    uint32_t linesText[kStackText];
    Line stackLines[kStackLines];
    if (!plain && !single && bytes.size() <= kStackText && IsPlainLines(bytes, format)) {
        size_t n = 0;
        for (size_t i = 0; i < bytes.size();) {
            if (f.symbol()) {
                linesText[n++] = static_cast<uint8_t>(bytes[i++]);
            } else {
                i += DecodeOne(bytes, i, &linesText[n++]);
            }
        }
        size_t count = 0, start = 0;
        bool fits = true;
        const bool shortens =
            format & (DT_WORDBREAK | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
        auto end = [&](size_t to) {
            if (count == kStackLines) return false;
            std::span<const uint32_t> t(linesText + start, to - start);
            const int w = Width(f, t, 0, t.size());
            if (w > boxW && shortens) fits = false;
            stackLines[count++] = Line{t, -1, w};
            return true;
        };
        bool ok = true;
        for (size_t i = 0; i < n && ok; ++i) {
            uint32_t c = linesText[i];
            if (c != '\r' && c != '\n') continue;
            ok = end(i);
            if (c == '\r' && i + 1 < n && linesText[i + 1] == '\n') ++i;
            start = i + 1;
        }
        if (ok) ok = end(n);
        if (ok && fits) {
            lines = std::span<const Line>(stackLines, count);
            plain = true;
        }
    }
    if (!plain) {
        Decode(f, bytes, all);
        SplitLines(f, all, format, boxW, runs);
        manyLines.reserve(runs.size());
        for (const Run& r : runs)
            manyLines.push_back(Line{r.text, r.underlined, Width(f, r.text, 0, r.text.size())});
        lines = manyLines;
    }
    int maxW = 0;
    for (const Line& l : lines) maxW = std::max(maxW, l.width);
    const LONG textH = static_cast<LONG>(lines.size()) * lineH;

    LONG y = rect->top;
    if (single && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - lineH) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rect->bottom - lineH;

    if (format & DT_CALCRECT) {
        // Measuring keeps the left and top edges whatever the alignment.
        rect->right = rect->left + maxW;
        rect->bottom = rect->top + textH;
        return static_cast<int>(textH);
    }

    POINT off = SurfaceOffset(dc);
    off.x += shift;
    off.y += shift;
    auto draw = [&](Paint& p) {
        uint32_t pixel = ToPixel(colour);
        LONG ly = y;
        for (const Line& l : lines) {
            LONG x = rect->left;
            if (format & DT_CENTER)
                x = rect->left + (boxW - l.width) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - l.width;
            if (opaque)
                p.Fill(RECT{x + off.x, ly + off.y, x + off.x + l.width, ly + off.y + lineH},
                       ToPixel(dc->state.bkColour));
            DrawRun(p, f, l.text, x + off.x, ly + off.y, pixel, l.underlined, nullptr, mono);
            ly += lineH;
        }
    };
    // Clip to the rectangle unless told not to, on top of the DC's own clip.
    if (!(format & DT_NOCLIP)) {
        Paint p(dc, RECT{rect->left + off.x, rect->top + off.y, rect->right + off.x,
                         rect->bottom + off.y});
        draw(p);
    } else {
        Paint p(dc);
        draw(p);
    }
    return static_cast<int>((y - rect->top) + textH);
}

}  // namespace

int WINAPI DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    HDC__* dc = LookupDC(hdc);
    if (!dc || !rect || (!text && length != 0)) return 0;
    std::string_view bytes =
        text ? (length < 0 ? std::string_view(text) : std::string_view(text, length)) : "";
    RECT r = ClampRect(*rect);
    int h = LayOut(dc, bytes, &r, format, dc->state.textColour, dc->state.bkMode == OPAQUE, 0);
    if (format & DT_CALCRECT) *rect = r;
    return h;
}

BOOL WINAPI DrawStateA(HDC hdc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x,
                       int y, int cx, int cy, UINT flags) {
    HDC__* dc = LookupDC(hdc);
    if (!dc) return FALSE;
    UINT type = flags & 0xF;
    if (type == DST_COMPLEX) {
        if (!proc) return FALSE;
        return proc(hdc, data, wdata, cx, cy);
    }
    if (type == DST_ICON) {
        if (flags & DSS_DISABLED) return FALSE;  // no embossed icons here
        return DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(data), cx, cy, 0, nullptr, DI_NORMAL);
    }
    if (type != DST_TEXT && type != DST_PREFIXTEXT) return FALSE;
    const char* text = reinterpret_cast<const char*>(data);
    if (!text) return FALSE;
    int len = wdata ? static_cast<int>(wdata) : static_cast<int>(std::strlen(text));
    UINT fmt = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP;
    if (type == DST_TEXT) fmt |= DT_NOPREFIX;
    if (flags & DSS_HIDEPREFIX) fmt |= DT_HIDEPREFIX;
    if (cx == 0 || cy == 0) {
        RECT m{0, 0, 0, 0};
        LayOut(dc, std::string_view(text, len), &m, fmt | DT_CALCRECT, 0, false, 0);
        if (cx == 0) cx = m.right;
        if (cy == 0) cy = m.bottom;
    }
    x = ClampCoord(x);
    y = ClampCoord(y);
    RECT r{x, y, x + ClampCoord(cx), y + ClampCoord(cy)};
    (void)brush;
    std::string_view bytes(text, len);
    if (flags & DSS_DISABLED) {
        // Embossed: a highlight one pixel down and right, the shadow on top.
        LayOut(dc, bytes, &r, fmt, PelmoSysColor(COLOR_3DHILIGHT_), false, 1, true);
        LayOut(dc, bytes, &r, fmt, PelmoSysColor(COLOR_3DSHADOW_), false, 0, true);
    } else {
        LayOut(dc, bytes, &r, fmt, dc->state.textColour, false, 0);
    }
    return TRUE;
}
