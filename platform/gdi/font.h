// Fonts: faces found by name through fontconfig and rendered with FreeType, plus the
// built-in symbol face. One FontInstance per (face, size, style); glyphs are rendered
// once and kept, so drawing the same text every frame renders nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/wintypes.h"

struct LOGFONTA;

namespace pelmo::gdi {

struct Glyph {
    int width = 0, height = 0;  // of the coverage image
    int left = 0;               // from the pen position to the image's left edge
    int top = 0;                // from the baseline up to the image's top row
    int advance = 0;
    std::vector<uint8_t> coverage;  // width*height, 0..255
};

struct FontMetrics {
    int height = 0;  // ascent + descent: the cell
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = 400;
    bool fixedPitch = false;
    bool outline = true;
    int underlinePos = 1;  // rows below the baseline
    int underlineThickness = 1;
};

class FontInstance {
public:
    virtual ~FontInstance() = default;
    const FontMetrics& metrics() const { return metrics_; }
    const std::string& faceName() const { return faceName_; }
    // Symbol faces take the bytes as they are; others decode UTF-8 / Windows-1252.
    bool symbol() const { return symbol_; }
    bool underline() const { return underline_; }
    bool strikeOut() const { return strikeOut_; }
    // The glyph of a code point; never null (missing glyphs give the face's default).
    // Thread-safe; the returned glyph lives as long as the instance. Each glyph is
    // rendered once; the first 256 code points are then found without a lock.
    const Glyph* GetGlyph(uint32_t codepoint);

protected:
    // Renders one glyph; called once per code point, under the instance's lock.
    virtual void Build(uint32_t codepoint, Glyph& out) = 0;

    FontMetrics metrics_;
    std::string faceName_;
    bool symbol_ = false;
    bool underline_ = false;
    bool strikeOut_ = false;

private:
    std::mutex mutex_;
    std::unordered_map<uint32_t, Glyph> glyphs_;  // node-based: glyph addresses stay put
    std::atomic<const Glyph*> fast_[256] = {};
};

// The instance for a logical font (cached: equal requests share one instance).
std::shared_ptr<FontInstance> ResolveFont(const LOGFONTA& logFont);

// Bytes to code points: UTF-8 where the bytes form valid UTF-8, each other byte as
// Windows-1252.
void DecodeText(std::string_view bytes, std::vector<uint32_t>& out);
// One character at byte i: its code point and its length in bytes.
size_t DecodeOne(std::string_view bytes, size_t i, uint32_t* codepoint);
uint32_t Cp1252ToUnicode(uint8_t byte);

}  // namespace pelmo::gdi
