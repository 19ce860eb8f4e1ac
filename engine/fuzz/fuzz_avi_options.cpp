// libFuzzer target: any bytes as the recorder's options file ("avs"). Reading must give
// the block as far as the file goes with the pointer fields cleared and the valid flag
// set; a recording opened with whatever the file names (codec, quality, key frames, data
// rate) either fails cleanly or takes frames and closes; nothing crashes or leaks, and
// the file the dialog's OK leaves behind is exactly the block it returned.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/avi_writer.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/time_source.h"
#include "tests/support/grey_scene.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelmo-fuzz-avs-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) abort();
        return pattern;
    }();
    return folder;
}

AVICOMPRESSOPTIONS g_asked;

// The dialog's OK with the options it was given, unchanged.
INT_PTR KeepOptions(HWND, UINT, AVICOMPRESSOPTIONS* options, void*) {
    g_asked = *options;
    return TRUE;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PelmoSimulatedTime clock;
    static const std::string commandLine = "\"" + Folder() + "/PelmoCCD\"";
    static bool once = [] {
        PelmoOverrideCommandLine(commandLine.c_str());
        PelmoSetTimeSource(&clock);
        PelmoSetAviSaveOptionsHook(&KeepOptions, nullptr);
        return true;
    }();
    (void)once;
    const std::string options = Folder() + "/PelmoCCD.avs";
    if (FILE* f = std::fopen(options.c_str(), "wb")) {
        if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
        std::fclose(f);
    } else {
        abort();
    }

    AVICOMPRESSOPTIONS expected{};
    std::memcpy(&expected, data, size < sizeof expected ? size : sizeof expected);
    expected.dwFlags |= AVICOMPRESSF_VALID;
    expected.lpFormat = expected.cbFormat = expected.lpParms = expected.cbParms = 0;

    static GreyScene scene;
    PelmoTvAviWriter writer;
    const std::string path = Folder() + "/take.avi";
    const BOOL opened = writer.Open(path.c_str(), scene.Header(), nullptr);
    if (std::memcmp(&g_asked, &expected, sizeof expected) != 0) abort();
    const std::vector<uint8_t> stored = ReadAll(options);
    if (stored.size() != sizeof expected ||
        std::memcmp(stored.data(), &expected, sizeof expected) != 0)
        abort();
    if (opened) {
        writer.SetWriting(TRUE);
        for (int i = 0; i < 3; ++i) {
            clock.Advance(45);
            writer.WriteFrame(scene.Frame(i));
        }
    } else if (writer.IsOpen() || !writer.GetFileName().IsEmpty()) {
        abort();
    }
    if (!writer.Close() || writer.IsOpen()) abort();
    return 0;
}
