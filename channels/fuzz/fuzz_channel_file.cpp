// libFuzzer target: any bytes as a channel file. The reader must end quietly on every
// input (no crash, no leak, no allocation beyond what the file holds or its bounds
// allow), and whatever it read must survive a save and a second read unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "channels/channel_list.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/pelmo-fuzz-channels-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) abort();
        return pattern;
    }();
    return folder;
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = Folder() + "/input.cnl";
    const std::string saved = Folder() + "/saved.cnl";
    if (!WriteAll(input, data, size)) abort();

    PelmoChannelList list;
    const PelmoChannelList::LoadResult result = list.LoadFrom(input.c_str());
    if (result == PelmoChannelList::loadNoFile) abort();
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        (void)list.GetFrequency(i);
        (void)list.GetName(i);
        (void)list.GetFrequencyText(i);
    }
    list.Sort();
    if (list.GetCount() > count) abort();

    // What was read is a valid list: it saves, and the saved file reads back whole, to
    // the same channels in the same order.
    if (!list.SaveTo(saved.c_str())) abort();
    PelmoChannelList again;
    if (again.LoadFrom(saved.c_str()) != PelmoChannelList::loadComplete ||
        again.GetCount() != list.GetCount())
        abort();
    for (int i = 0; i < list.GetCount(); ++i)
        if (again.GetFrequency(i) != list.GetFrequency(i) || again.GetName(i) != list.GetName(i))
            abort();
    return 0;
}
