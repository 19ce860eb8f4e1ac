// Text conversions for the ANSI code page, which is UTF-8 on this platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/kernel/wintypes.h"

namespace pelmo::fw {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Text for display: valid UTF-8 passes unchanged; anything else was written under the
// classic platform's Western code page, so every byte is read as Windows-1252.
std::string ToDisplayUtf8(std::string_view bytes);

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to the C1 controls).
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-16 code units to the ANSI code page; unpaired surrogates become U+FFFD.
std::string Utf16ToAnsi(const WCHAR* units, size_t count);
std::string Utf16ToAnsi(std::u16string_view units);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace pelmo::fw
