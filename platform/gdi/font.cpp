// Font resolution and glyph rendering.
#include "platform/kernel/ascii.h"
#include "platform/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/gdi.h"

namespace pelmo::gdi {

// ---- text decoding ---------------------------------------------------------------------

uint32_t Cp1252ToUnicode(uint8_t b) {
    static const uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (b >= 0x80 && b < 0xA0) return high[b - 0x80];
    return b;
}

size_t DecodeOne(std::string_view s, size_t i, uint32_t* out) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t n = s.size();
    uint8_t b = p[i];
    if (b < 0x80) {
        *out = b;
        return 1;
    }
    // A well-formed UTF-8 sequence (no overlong forms, no surrogates, <= U+10FFFF);
    // anything else is one Windows-1252 byte.
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2, cp = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        len = 3, cp = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        len = 4, cp = b & 0x07, min = 0x10000;
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80)
            ok = false;
        else
            cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
        *out = Cp1252ToUnicode(b);
        return 1;
    }
    *out = cp;
    return len;
}

void DecodeText(std::string_view s, std::vector<uint32_t>& out) {
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        i += DecodeOne(s, i, &cp);
        out.push_back(cp);
    }
}

const Glyph* FontInstance::GetGlyph(uint32_t cp) {
    if (cp < 256)
        if (const Glyph* g = fast_[cp].load(std::memory_order_acquire)) return g;
    std::lock_guard lock(mutex_);
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return &it->second;
    Glyph& g = glyphs_[cp];
    Build(cp, g);
    if (cp < 256) fast_[cp].store(&g, std::memory_order_release);
    return &g;
}

namespace {

// ---- FreeType faces --------------------------------------------------------------------

// Process-lifetime objects are never destroyed, so that drawing late in shutdown, on
// any thread, never meets a destroyed lock or face.
std::mutex& FtMutex() {
    static auto* m = new std::mutex;
    return *m;
}

FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
        // The classic bytecode interpreter hints horizontally too: stems land on whole
        // pixels, so small dialog text is crisp as on the classic platform.
        FT_UInt version = 35;
        FT_Property_Set(l, "truetype", "interpreter-version", &version);
        return l;
    }();
    return lib;
}

struct FaceChoice {
    // fontconfig families to try in order; the last one is taken whatever it matches.
    std::vector<std::string> families;
    bool symbol = false;
    // Cell height per character height, when the stand-in must keep the proportions of
    // the face it replaces (0: the face's own).
    double cellRatio = 0;
    // The classic terminal face is 8 pixels wide in its 12-pixel cell; a narrower pixel
    // strike of that height is spaced out to it (0: the face's own advance).
    int cellWidthAt12 = 0;
};

// The system's face names and what stands in for them here.
FaceChoice ChooseFace(std::string_view name) {
    std::string n = pelmo::AsciiLower(name);
    if (n == "webdings") return FaceChoice{{}, true};
    if (n == "terminal" || n == "fixedsys")
        return FaceChoice{{"Terminus", "DejaVu Sans Mono", "monospace"}, false, 0, 8};
    if (n == "courier" || n == "courier new" || n == "lucida console")
        return FaceChoice{{"DejaVu Sans Mono", "monospace"}};
    if (n == "arial" || n == "helvetica")
        return FaceChoice{{"Liberation Sans", "DejaVu Sans", "sans-serif"}};
    if (n.empty() || n == "ms sans serif" || n == "ms shell dlg" || n == "ms shell dlg 2" ||
        n == "microsoft sans serif" || n == "small fonts" || n == "system" || n == "helv" ||
        n == "tahoma")
        // A fully hinted face of the classic dialog face's widths (6-pixel dialog base
        // units at 8 points), given that face's 13-pixel cell at a character height of
        // 11, so that dialogs keep their designed size and their text stays crisp.
        return FaceChoice{{"Liberation Sans", "DejaVu Sans", "sans-serif"}, false, 13.0 / 11.0};
    return FaceChoice{{std::string(name)}};
}

struct FoundFile {
    std::string path;
    std::string family;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

FoundFile FindFile(const std::string& family, int weight, bool italic) {
    static std::mutex m;
    static std::map<std::tuple<std::string, int, bool>, FoundFile> cache;
    std::lock_guard lock(m);
    auto key = std::make_tuple(family, weight, italic);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    FoundFile found;
    FcInit();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            found.path = reinterpret_cast<const char*>(file);
        // A face may carry several family names ("DejaVu Sans", "DejaVu Sans Condensed");
        // keep the one asked for when it is among them.
        FcChar8* fam = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch && fam;
             ++i) {
            std::string name = reinterpret_cast<const char*>(fam);
            if (i == 0 || pelmo::AsciiLower(name) == pelmo::AsciiLower(family)) found.family = name;
        }
        FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &found.weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &found.slant);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    cache.emplace(key, found);
    return found;
}

class FreeTypeFont final : public FontInstance {
public:
    FreeTypeFont(FT_Face face, const LOGFONTA& lf, const FoundFile& file, double cellRatio,
                 int cellWidthAt12)
        // Pixel faces stay sharp; outline faces are antialiased unless told otherwise.
        : face_(face), mono_(!FT_IS_SCALABLE(face) || lf.lfQuality == NONANTIALIASED_QUALITY) {
        faceName_ = lf.lfFaceName;
        underline_ = lf.lfUnderline != 0;
        strikeOut_ = lf.lfStrikeOut != 0;
        int want = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(lf.lfWeight);
        embolden_ = want >= 600 && file.weight < FC_WEIGHT_DEMIBOLD;
        slant_ = lf.lfItalic && file.slant == FC_SLANT_ROMAN;
        metrics_.weight = want;
        SetSize(lf, cellRatio);
        if (!metrics_.outline && ascent_ + descent_ == 12) padTo_ = cellWidthAt12;
        Measure();
    }
    ~FreeTypeFont() override {
        std::lock_guard lock(FtMutex());
        FT_Done_Face(face_);
    }


private:
    void SetSize(const LOGFONTA& lf, double cellRatio) {
        int h = lf.lfHeight;
        if (FT_HAS_FIXED_SIZES(face_) && !FT_IS_SCALABLE(face_)) {
            // Pixel faces: the strike nearest the request, ties to the larger.
            int target = h == 0 ? 12 : std::abs(h);
            int best = 0, bestDist = 1 << 30;
            for (int i = 0; i < face_->num_fixed_sizes; ++i) {
                int sh = face_->available_sizes[i].height;
                int d = std::abs(sh - target);
                if (d < bestDist || (d == bestDist && sh > face_->available_sizes[best].height)) {
                    best = i;
                    bestDist = d;
                }
            }
            FT_Select_Size(face_, best);
            int sh = face_->available_sizes[best].height;
            emPixels_ = sh;
            ascent_ = static_cast<int>(face_->size->metrics.ascender >> 6);
            descent_ = static_cast<int>((-face_->size->metrics.descender) >> 6);
            if (ascent_ + descent_ <= 0) {
                ascent_ = sh * 4 / 5;
                descent_ = sh - ascent_;
            }
            metrics_.outline = false;
            return;
        }
        // Cell metrics as the platform uses them: the OS/2 table's Windows ascent and
        // descent, else the face's own.
        double asc = face_->ascender, desc = -face_->descender;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
        double upem = face_->units_per_EM ? face_->units_per_EM : 1000;
        const double cellPerEm = cellRatio > 0 ? cellRatio : (asc + desc) / upem;
        double em;
        if (h < 0)
            em = -h;
        else if (h > 0)
            em = h / cellPerEm;
        else
            em = 12;
        emPixels_ = std::max(1, static_cast<int>(std::lround(em)));
        FT_Set_Pixel_Sizes(face_, 0, emPixels_);
        ascent_ = static_cast<int>(std::lround(asc * emPixels_ / upem));
        descent_ = static_cast<int>(std::lround(desc * emPixels_ / upem));
        // The cell asked for (positive heights), or the one of the face stood in for.
        int cell =
            h > 0 ? h : (cellRatio > 0 ? static_cast<int>(std::lround(emPixels_ * cellRatio)) : 0);
        if (cell > 0 && ascent_ + descent_ != cell) {
            if (ascent_ >= cell) ascent_ = cell - 1;
            descent_ = cell - ascent_;
        }
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF)
            aveFromTable_ = static_cast<int>(std::lround(os2->xAvgCharWidth * emPixels_ / upem));
        if (face_->underline_position)
            metrics_.underlinePos = std::max(
                1, static_cast<int>(std::lround(-face_->underline_position * emPixels_ / upem)));
    }

    void Measure() {
        metrics_.ascent = ascent_;
        metrics_.descent = descent_;
        metrics_.height = ascent_ + descent_;
        metrics_.internalLeading = std::max(0, metrics_.height - emPixels_);
        metrics_.externalLeading = 0;
        // Average width: the table's figure for outline faces, else the width of "x".
        int maxW = 0;
        for (uint32_t c = 0x20; c < 0x7F; ++c) maxW = std::max(maxW, GetGlyph(c)->advance);
        metrics_.maxCharWidth = maxW;
        int x = GetGlyph('x')->advance;
        metrics_.aveCharWidth = aveFromTable_ > 0 ? aveFromTable_ : x;
        metrics_.fixedPitch = FT_IS_FIXED_WIDTH(face_);
        if (metrics_.fixedPitch) metrics_.aveCharWidth = x;
    }

    void Build(uint32_t cp, Glyph& g) override {
        std::lock_guard lock(FtMutex());
        FT_UInt index = FT_Get_Char_Index(face_, cp);
        FT_Int32 flags = FT_LOAD_DEFAULT;
        if (mono_) flags |= FT_LOAD_TARGET_MONO;
        if (FT_Load_Glyph(face_, index, flags) != 0 && FT_Load_Glyph(face_, 0, flags) != 0) return;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (embolden_) FT_Outline_EmboldenXY(&slot->outline, emPixels_ * 3, 0);  // 26.6: em/21
            if (slant_) {
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6) +
                    (embolden_ && slot->format == FT_GLYPH_FORMAT_OUTLINE ? 1 : 0);
        if (embolden_ && slot->format == FT_GLYPH_FORMAT_BITMAP) {
            FT_GlyphSlot_Embolden(slot);
            g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        }
        int shift = 0;
        if (g.advance < padTo_) {
            shift = (padTo_ - g.advance) / 2;  // centred in the wider cell
            g.advance = padTo_;
        }
        if (FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_Bitmap& bm = slot->bitmap;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.left = slot->bitmap_left + shift;
        g.top = slot->bitmap_top;
        g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
        for (int y = 0; y < g.height; ++y) {
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < g.width; ++x) {
                uint8_t v;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = row[x];
                else
                    v = row[x] ? 255 : 0;
                g.coverage[static_cast<size_t>(y) * g.width + x] = v;
            }
        }
    }

    FT_Face face_;
    bool mono_;
    bool embolden_ = false;
    bool slant_ = false;
    int emPixels_ = 12;
    int ascent_ = 0, descent_ = 0, aveFromTable_ = 0;
    int padTo_ = 0;
};

// ---- the built-in symbol face ----------------------------------------------------------

// A few symbols of the web symbol face the program uses, drawn at any size: "=" the
// record dot, ";" the pause bars, "<" the stop square, "4" the play triangle.
class SymbolFont final : public FontInstance {
public:
    explicit SymbolFont(const LOGFONTA& lf) {
        faceName_ = lf.lfFaceName;
        symbol_ = true;
        int h = lf.lfHeight == 0 ? 16 : std::abs(static_cast<int>(lf.lfHeight));
        size_ = std::max(h, 2);
        metrics_.height = size_;
        metrics_.ascent = size_ * 4 / 5;
        metrics_.descent = size_ - metrics_.ascent;
        metrics_.aveCharWidth = size_;
        metrics_.maxCharWidth = size_;
        metrics_.weight = lf.lfWeight ? static_cast<int>(lf.lfWeight) : FW_NORMAL;
        metrics_.fixedPitch = true;
    }


private:
    // Coverage of a shape by 4 x 4 supersampling; inside(x, y) in cell units 0..1.
    template <class F>
    void Paint(Glyph& g, F inside) {
        int n = size_;
        g.width = n;
        g.height = n;
        g.left = 0;
        g.top = metrics_.ascent;
        g.advance = n;
        g.coverage.assign(static_cast<size_t>(n) * n, 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside((x + (sx + 0.5) / 4.0) / n, (y + (sy + 0.5) / 4.0) / n)) ++hits;
                g.coverage[static_cast<size_t>(y) * n + x] = static_cast<uint8_t>(hits * 255 / 16);
            }
    }

    void Build(uint32_t cp, Glyph& g) override {
        switch (cp) {
            case '=':
                Paint(g, [](double x, double y) {
                    double dx = x - 0.5, dy = y - 0.5;
                    return dx * dx + dy * dy <= 0.38 * 0.38;
                });
                break;
            case ';':
                Paint(g, [](double x, double y) {
                    bool rows = y >= 0.14 && y <= 0.86;
                    return rows && ((x >= 0.2 && x <= 0.4) || (x >= 0.6 && x <= 0.8));
                });
                break;
            case '<':
                Paint(g, [](double x, double y) {
                    return x >= 0.18 && x <= 0.82 && y >= 0.18 && y <= 0.82;
                });
                break;
            case '4':
                Paint(g, [](double x, double y) {
                    if (x < 0.22 || x > 0.82) return false;
                    double half = 0.34 * (0.82 - x) / 0.6;
                    return std::abs(y - 0.5) <= half;
                });
                break;
            case ' ': Paint(g, [](double, double) { return false; }); break;
            default:
                // Unknown symbols: an outlined box, as a missing glyph.
                Paint(g, [](double x, double y) {
                    bool in = x >= 0.15 && x <= 0.85 && y >= 0.15 && y <= 0.85;
                    bool inner = x >= 0.25 && x <= 0.75 && y >= 0.25 && y <= 0.75;
                    return in && !inner;
                });
                break;
        }
    }

    int size_;
};

// A face of last resort when no font file opens: blank glyphs with sane metrics, so
// layout still works.
class BlankFont final : public FontInstance {
public:
    explicit BlankFont(const LOGFONTA& lf) {
        faceName_ = lf.lfFaceName;
        int h = lf.lfHeight == 0 ? 13 : std::abs(static_cast<int>(lf.lfHeight));
        metrics_.height = h;
        metrics_.ascent = h * 4 / 5;
        metrics_.descent = h - metrics_.ascent;
        metrics_.aveCharWidth = std::max(1, h / 2);
        metrics_.maxCharWidth = metrics_.aveCharWidth;
    }

protected:
    void Build(uint32_t, Glyph& g) override { g.advance = metrics_.aveCharWidth; }
};

std::shared_ptr<FontInstance> Create(const LOGFONTA& lf) {
    FaceChoice choice = ChooseFace(lf.lfFaceName);
    if (choice.symbol) return std::make_shared<SymbolFont>(lf);
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(lf.lfWeight);
    FT_Library lib = Library();
    for (size_t i = 0; lib && i < choice.families.size(); ++i) {
        const std::string& family = choice.families[i];
        FoundFile file = FindFile(family, weight, lf.lfItalic != 0);
        bool last = i + 1 == choice.families.size();
        // fontconfig always answers with something; a stand-in must really be that face.
        if (file.path.empty() ||
            (!last && pelmo::AsciiLower(file.family) != pelmo::AsciiLower(family)))
            continue;
        FT_Face face = nullptr;
        std::unique_lock lock(FtMutex());
        if (FT_New_Face(lib, file.path.c_str(), file.index, &face) == 0) {
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
            lock.unlock();
            return std::make_shared<FreeTypeFont>(face, lf, file, choice.cellRatio,
                                                  choice.cellWidthAt12);
        }
    }
    return std::make_shared<BlankFont>(lf);
}

}  // namespace

std::shared_ptr<FontInstance> ResolveFont(const LOGFONTA& request) {
    // Glyph images grow with the square of the height: beyond a screenful a request is
    // a mistake, and must not exhaust memory.
    constexpr LONG kMaxHeight = 1024;
    LOGFONTA lf = request;
    lf.lfHeight = std::clamp(lf.lfHeight, -kMaxHeight, kMaxHeight);
    // Fonts that draw alike share one instance and its glyph cache.
    std::string key = pelmo::AsciiLower(lf.lfFaceName);
    key += '|' + std::to_string(lf.lfHeight) + '|' + std::to_string(lf.lfWeight) + '|' +
           std::to_string(lf.lfItalic) + '|' + std::to_string(lf.lfUnderline) + '|' +
           std::to_string(lf.lfStrikeOut) + '|' + std::to_string(lf.lfQuality);
    static std::mutex m;
    // Kept for the life of the process: programs create the same few fonts over and
    // over (one per erase), and their glyphs should not be rendered again each time.
    static auto* cache = new std::unordered_map<std::string, std::shared_ptr<FontInstance>>;
    std::lock_guard lock(m);
    if (auto it = cache->find(key); it != cache->end()) return it->second;
    auto inst = Create(lf);
    (*cache)[key] = inst;
    return inst;
}

}  // namespace pelmo::gdi

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a little of its parsed configuration unreachable for the life of
// the process; that is the library's, not a leak of ours. Weak, so that a program with
// its own list keeps it.
extern "C" __attribute__((weak, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
