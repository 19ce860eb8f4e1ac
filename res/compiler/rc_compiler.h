// The resource compiler: reads the program's resource script (the platform's
// DIALOGEX-style text) and turns it into the binary resources the platform's loader
// hands out, then into C++ data that registers them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelmo::rc {

struct Resource {
    uint16_t typeId = 0;  // RT_DIALOG ...; 0 when typeName is used
    std::string typeName;
    uint16_t nameId = 0;  // 0 when nameName is used
    std::string nameName;
    std::vector<uint8_t> data;
};

// Reads a file named in the script; false when it cannot be read.
using FileReader = std::function<bool(const std::string& name, std::string* contents)>;

// Compiles `text` (named `source` in messages). On failure returns false with
// "source:line: message" in `error` and leaves `out` as it was.
bool Compile(const std::string& text, const std::string& source, const FileReader& read,
             std::vector<Resource>* out, std::string* error);

// C++ source defining `function` (a qualified name such as pelmo::res::Register), which
// hands the resources to PelmoRegisterResources.
std::string EmitCpp(const std::vector<Resource>& resources, const std::string& function);

}  // namespace pelmo::rc
