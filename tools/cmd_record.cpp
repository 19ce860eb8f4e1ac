// pelmo-tool record [--machine FILE] [--frequency HZ] [--seconds N] [--codec FOURCC]
// [--quality Q] [--keyframes N] OUT.avi: television recorded without a window, through
// the program's engine, capture loop and recorder, for scripted and scheduled
// recordings. Shows its progress, stops cleanly with a finalised file on Ctrl+C or
// SIGTERM, and stops early when the disk runs low.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/osd.h"
#include "engine/tv_engine.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/vfw/codecs.h"
#include "platform/vfw/vfw.h"
#include "platform/vmm/virtual_pc.h"
#include "tools/tool_args.h"
#include "tools/tool_command.h"
#include "util/paths.h"

namespace {

const char kUsage[] =
    "usage: pelmo-tool record [--machine FILE] [--frequency HZ] [--seconds N] [--codec FOURCC]\n"
    "                         [--quality Q] [--keyframes N] OUT.avi\n";

volatile sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

std::string FourccText(FOURCC code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return s;
}

std::string OfferedCodecs() {
    std::string list;
    for (int i = 0; i < PelmoVfwCodecCount(); ++i) {
        const PelmoVfwCodec* c = PelmoVfwCodecAt(i);
        if (!list.empty()) list += ", ";
        list += c->fccHandler ? "\"" + FourccText(c->fccHandler) + "\"" : std::string("\"DIB \"");
        list += std::string(" (") + c->name + ")";
    }
    return list;
}

struct Choice {
    FOURCC codec;
    DWORD quality;
    DWORD keyFrames;
};

// The compression dialog, answered from the command line.
INT_PTR AnswerOptions(HWND, UINT, AVICOMPRESSOPTIONS* options, void* context) {
    const Choice& choice = *static_cast<const Choice*>(context);
    std::memset(options, 0, sizeof *options);
    options->fccType = streamtypeVIDEO;
    options->fccHandler = choice.codec;
    options->dwQuality = choice.quality;
    options->dwKeyFrameEvery = choice.keyFrames;
    options->dwFlags = AVICOMPRESSF_VALID | (choice.keyFrames ? AVICOMPRESSF_KEYFRAMES : 0);
    return TRUE;
}

// Frames in a finished AVI: the main header's total, read back from the file.
long FramesInFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    unsigned char head[52];
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < sizeof head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 24, "avih", 4))
        return -1;
    return static_cast<long>(head[48] | head[49] << 8 | head[50] << 16 |
                             static_cast<unsigned long>(head[51]) << 24);
}

long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

int RunRecord(const std::vector<std::string>& args) {
    std::string machineFile, output, codecText;
    long long frequency = 0, seconds = 10, quality = 7500, keyFrames = 0;
    if (!pelmo_tool::ParseArguments("record", args,
                                    {{"--frequency", 1, 2147483647, frequency},
                                     {"--seconds", 1, 86400, seconds},
                                     {"--quality", 0, 10000, quality},
                                     {"--keyframes", 0, 10000, keyFrames}},
                                    {{"--machine", machineFile}, {"--codec", codecText}}, output,
                                    kUsage))
        return 2;
    // The recorder replaces what lies at the path by deleting it first: never a device,
    // a folder or a pipe.
    struct stat existing;
    if (lstat(output.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
        std::fprintf(stderr, "pelmo-tool record: %s is not a regular file\n%s", output.c_str(),
                     kUsage);
        return 2;
    }
    Choice choice{0, static_cast<DWORD>(quality), static_cast<DWORD>(keyFrames)};
    if (!codecText.empty()) {
        std::string code = codecText;
        if (code.size() < 4) code.resize(4, ' ');  // "DIB" is "DIB "
        const PelmoVfwCodec* codec =
            code.size() == 4 ? PelmoVfwFindCodec(mmioFOURCC(code[0], code[1], code[2], code[3]))
                             : nullptr;
        if (!codec) {
            std::fprintf(stderr, "pelmo-tool record: --codec takes one of %s, not \"%s\"\n%s",
                         OfferedCodecs().c_str(), codecText.c_str(), kUsage);
            return 2;
        }
        choice.codec = codec->fccHandler;
    }
    if (!machineFile.empty()) {
        std::string error;
        if (!pelmo::platform::InstallVirtualPcFromFile(machineFile, error)) {
            std::fprintf(stderr, "pelmo-tool record: %s\n", error.c_str());
            return 2;
        }
    }
    PelmoSetMessageBoxHandler([](HWND, const char* text, const char*, UINT) {
        std::fprintf(stderr, "pelmo-tool record: %s\n", text);
        return 1;
    });

    auto chip = std::make_unique<PelmoCaptureChip>();
    if (!chip->IsHardwarePresent()) return 1;
    chip->SelectAudioSource(3);
    chip->SetInputMux(2);
    auto engine = std::make_unique<PelmoTvEngine>(chip.get(), nullptr, 5, 5);
    if (!engine->IsAvailable()) {
        std::fprintf(stderr, "pelmo-tool record: no AVI library\n");
        return 1;
    }
    if (frequency && !chip->SetFrequency(static_cast<int>(frequency)))
        std::fprintf(stderr, "pelmo-tool record: the tuner refused %lld Hz\n", frequency);

    PelmoSetAviSaveOptionsHook(AnswerOptions, &choice);
    BOOL opened;
    {
        CSingleLock lock(engine->GetMutex(), TRUE);
        opened = engine->Open(output.c_str(),
                              reinterpret_cast<const BITMAPINFOHEADER*>(engine->GetFrameBuffer()),
                              nullptr);
    }
    if (!opened) {
        std::fprintf(stderr, "pelmo-tool record: %s: cannot create the recording\n",
                     output.c_str());
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt, oldTerm;
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    const bool terminal = isatty(STDERR_FILENO) != 0;
    const CString path(output.c_str());
    engine->SetWriting(TRUE);
    DWORD started = GetTickCount(), lastReport = started;
    const DWORD total = static_cast<DWORD>(seconds * 1000);
    bool lowDisk = false;
    while (!g_stop && GetTickCount() - started < total) {
        engine->CaptureStep();
        DWORD now = GetTickCount();
        if (now - lastReport < 1000) continue;
        lastReport = now;
        // What the on-screen display does while writing: stop before the disk is full.
        if (GetDiskFree(path) < kOsdLowDiskBytes) {
            lowDisk = true;
            break;
        }
        DWORD elapsed = (now - started) / 1000;
        if (terminal || elapsed % 10 == 0)
            std::fprintf(stderr, "%s%02lu:%02lu:%02lu  %ld frames captured  %lld bytes%s",
                         terminal ? "\r" : "", static_cast<unsigned long>(elapsed / 3600),
                         static_cast<unsigned long>(elapsed / 60 % 60),
                         static_cast<unsigned long>(elapsed % 60),
                         engine->GetCaptureStats().processed, FileSize(output),
                         terminal ? "" : "\n");
    }
    engine->SetWriting(FALSE);
    const PelmoCaptureStats stats = engine->GetCaptureStats();
    engine->Close();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    PelmoSetAviSaveOptionsHook(nullptr, nullptr);
    if (terminal) std::fputs("\n", stderr);

    const long frames = FramesInFile(output);
    std::printf("%s: %ld frames, %lld bytes, %.1f s%s\n", output.c_str(), frames, FileSize(output),
                (GetTickCount() - started) / 1000.0, g_stop ? " (stopped by a signal)" : "");
    if (lowDisk) {
        std::fprintf(stderr, "pelmo-tool record: stopped: less than %lu bytes free for %s\n",
                     static_cast<unsigned long>(kOsdLowDiskBytes), output.c_str());
        return 1;
    }
    if (stats.recordFailures > 0 || frames < 0) {
        std::fprintf(stderr, "pelmo-tool record: %s: %ld frames could not be written\n",
                     output.c_str(), stats.recordFailures);
        return 1;
    }
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(record,
                   "record [--machine FILE] [--frequency HZ] [--seconds N] [--codec FOURCC] "
                   "[--quality Q] [--keyframes N] OUT.avi   record television into an AVI file",
                   RunRecord);
