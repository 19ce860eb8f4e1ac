// libFuzzer target: any bytes as a settings file, then one write of fuzzed names and
// value. A write that succeeds reads back exactly and leaves a neighbouring entry as it
// was; a write that fails leaves the file byte for byte as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/settings/settings.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/pelmo-fuzz-settings-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) abort();
        return pattern;
    }();
    return folder;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(64);
    const std::string entry = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRandomLengthString(256);
    const std::string otherSection = in.ConsumeBool() ? section : in.ConsumeRandomLengthString(64);
    const std::string otherEntry = in.ConsumeRandomLengthString(64);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const std::string path = Folder() + "/settings.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) abort();
    }
    pelmo::settings::SettingsStore store(path);
    const bool neighbour = !(SameName(section, otherSection) && SameName(entry, otherEntry));
    const auto before = store.GetString(otherSection, otherEntry);

    if (!store.WriteString(section, entry, value)) {
        if (Read(path) != text) abort();  // a failed write changes nothing
        return 0;
    }
    const auto after = store.GetString(section, entry);
    if (!after || *after != value) abort();
    if (neighbour && store.GetString(otherSection, otherEntry) != before) abort();
    return 0;
}
