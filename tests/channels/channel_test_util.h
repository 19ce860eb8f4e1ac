// A private folder per test and whole-file helpers for the channel tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes from a hex text such as "02 00 00 00 01 61".
inline std::string Hex(const std::string& text) {
    std::string bytes;
    std::size_t i = 0;
    while (i + 1 < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// A 32-bit little-endian value.
inline std::string Le32(unsigned value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// An archive string in the one-byte length form.
inline std::string Short(const std::string& text) {
    return std::string(1, static_cast<char>(text.size())) + text;
}

// An archive string in the three-byte length form (255 to 65,533 bytes).
inline std::string Long(const std::string& text) {
    return std::string("\xFF") + static_cast<char>(text.size() & 0xFF) +
           static_cast<char>(text.size() >> 8) + text;
}

inline const std::string kSep = "\xFF\xFE\xFF";
