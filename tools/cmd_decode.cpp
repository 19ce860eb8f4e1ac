// pelmo-tool decode PASS.raw OUT.pgm [--invert auto|on|off]: decodes one pass of raw
// samples with the system's own decoder, writes the picture top row first, and says
// where the centering edge was, what correction the capture loop would apply and
// what the inversion test said.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/frame_decoder.h"
#include "platform/kernel/kernel.h"
#include "tools/tool_command.h"

namespace {

const char kUsage[] = "usage: pelmo-tool decode PASS.raw OUT.pgm [--invert auto|on|off]\n";

// One pass is all the decoder reads: a longer file (or a device) is read no further.
bool ReadPass(const std::string& path, std::vector<BYTE>& pass, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    pass.assign(kPassSampleBytes, 0);
    size_t got = 0, n = 0;
    while (got < pass.size() && (n = std::fread(pass.data() + got, 1, pass.size() - got, file)) > 0)
        got += n;
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    if (got < kPassSampleBytes) {
        error = path + ": " + std::to_string(got) + " bytes; a pass holds at least " +
                std::to_string(kPassSampleBytes);
        return false;
    }
    return true;
}

// Binary PGM, top row first (the decoder stores the picture bottom-up), replacing the
// file in one step: never half a picture under the name asked for.
bool WritePgm(const std::string& path, const std::vector<BYTE>& pixels, std::string& error) {
    char header[32];
    const int length =
        std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", kPictureWidth, kPictureHeight);
    std::vector<BYTE> image(header, header + length);
    for (int row = kPictureHeight - 1; row >= 0; --row) {
        const BYTE* line = &pixels[static_cast<size_t>(row) * kPictureWidth];
        image.insert(image.end(), line, line + kPictureWidth);
    }
    if (ReplaceFileDurably(path.c_str(), image.data(), static_cast<DWORD>(image.size())))
        return true;
    switch (GetLastError()) {
        case ERROR_BAD_FILE_TYPE: error = "not a regular file; not replaced"; break;
        case ERROR_DISK_FULL: error = "the disk is full"; break;
        case ERROR_ACCESS_DENIED: error = "access denied"; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: error = "no such folder"; break;
        default: error = "cannot write"; break;
    }
    return false;
}

int RunDecode(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string invert = "auto";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--invert" && i + 1 < args.size()) {
            invert = args[++i];
            if (invert != "auto" && invert != "on" && invert != "off") {
                std::fprintf(stderr,
                             "pelmo-tool decode: --invert takes auto, on or off, not \"%s\"\n",
                             invert.c_str());
                return 2;
            }
        } else if (!args[i].empty() && args[i][0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<BYTE> pass;
    std::string error;
    if (!ReadPass(files[0], pass, error)) {
        std::fprintf(stderr, "pelmo-tool decode: %s\n", error.c_str());
        return 1;
    }
    int edge = FindCenteringEdge(pass.data());
    int correction = CenteringCorrection(edge);
    BOOL inverted = TestInversion(pass.data());
    BOOL apply = invert == "on" || (invert == "auto" && inverted);

    std::vector<BYTE> pixels(kPictureBytes);
    DecodePicture(pass.data(), apply, pixels.data());
    if (!WritePgm(files[1], pixels, error)) {
        std::fprintf(stderr, "pelmo-tool decode: %s: %s\n", files[1].c_str(), error.c_str());
        return 1;
    }
    if (edge < kCenterSearchLength)
        std::printf("edge index %d (%+d from the lock point)\n", edge, edge - kEdgeLockIndex);
    else
        std::printf("edge index %d (no edge in the window)\n", edge);
    std::printf("correction %+d Hz\n", correction);
    std::printf("inversion test: %s; picture %s\n", inverted ? "inverted" : "not inverted",
                apply ? "inverted" : "as decoded");
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(
    decode, "decode PASS.raw OUT.pgm [--invert auto|on|off]   decode one raw pass to a picture",
    RunDecode);
