// A CString's characters as a std::string_view, for the code that parses or compares
// them with the standard library.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/fw/cstring.h"

// Valid while `text` lives and is not changed.
inline std::string_view View(const CString& text) {
    return std::string_view(static_cast<LPCTSTR>(text), static_cast<std::size_t>(text.GetLength()));
}
