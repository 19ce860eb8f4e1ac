// pelmo-tool capture [--machine FILE] [--frequency HZ] [--pll HZ] [--vtotal N]
// [--passes N] [--trace-i2c FILE.vcd] OUT.raw: starts the chip as the program does,
// sets capture up through the engine, tunes, lets N passes run through the engine's
// capture loop (centering and decode, no window) and writes the last pass (691,200
// bytes). The engine keeps its channel file beside the tool, as the program does.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/tv_engine.h"
#include "hw/capture_chip.h"
#include "machine/card_video.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/vmm/virtual_pc.h"
#include "tools/tool_args.h"
#include "tools/tool_command.h"

namespace {

const char kUsage[] =
    "usage: pelmo-tool capture [--machine FILE] [--frequency HZ] [--pll HZ] [--vtotal N] [--passes "
    "N]\n"
    "                          [--trace-i2c FILE.vcd] OUT.raw\n";

// Whether the output can be written: its folder exists, and it is a file or nothing.
bool OutputWritable(const std::string& path, std::string& error) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const DWORD folderAttributes = GetFileAttributes(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
        !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "no folder " + folder;
        return false;
    }
    const DWORD attributes = GetFileAttributes(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        error = "not a regular file";
        return false;
    }
    return true;
}

// Set while a capture runs: the program's own exit then still leaves a failing status.
std::atomic<bool> g_capturing{false};

void ReportCaptureCut() {
    if (!g_capturing.load()) return;
    std::fflush(stdout);
    std::fputs("pelmo-tool capture: the program ended before capturing; nothing written\n", stderr);
    std::_Exit(1);
}

struct CaptureInProgress {
    CaptureInProgress() {
        static const bool registered = std::atexit(ReportCaptureCut) == 0;
        (void)registered;
        g_capturing = true;
    }
    ~CaptureInProgress() { g_capturing = false; }
    CaptureInProgress(const CaptureInProgress&) = delete;
    CaptureInProgress& operator=(const CaptureInProgress&) = delete;
};

int RunCapture(const std::vector<std::string>& args) {
    std::string machineFile, trace, output;
    long long frequency = 0, pll = 0, vtotal = 625, passes = 1;
    if (!pelmo_tool::ParseArguments("capture", args,
                                    {{"--frequency", TUNER_LOWEST_HZ, TUNER_HIGHEST_HZ, frequency},
                                     {"--pll", 1, 2147483647, pll},
                                     {"--vtotal", 1, 1024, vtotal},
                                     {"--passes", 1, 1000000, passes}},
                                    {{"--machine", machineFile}, {"--trace-i2c", trace}}, output,
                                    kUsage))
        return 2;
    // Found before the passes run, not after: a folder that is not there, or a name
    // that is not a file.
    std::string outputError;
    if (!OutputWritable(output, outputError)) {
        std::fprintf(stderr, "pelmo-tool capture: %s: %s\n", output.c_str(), outputError.c_str());
        return 2;
    }
    if (!machineFile.empty()) {
        std::string error;
        if (!pelmo::platform::InstallVirtualPcFromFile(machineFile, error)) {
            std::fprintf(stderr, "pelmo-tool capture: %s\n", error.c_str());
            return 2;
        }
    }
    machine::Machine& pc = pelmo::platform::VirtualPc();
    if (pc.Cards().empty()) {
        std::fprintf(stderr, "pelmo-tool capture: the machine has no capture card\n");
        return 1;
    }
    // The card's video side: bus and tuner, timing, aerial and DMA.
    machine::CardVideo& video = *pc.Video(0);
    if (!trace.empty()) {
        std::string error;
        if (!video.I2c().StartTrace(trace, error)) {
            std::fprintf(stderr, "pelmo-tool capture: %s\n", error.c_str());
            return 1;
        }
    }
    PelmoSetMessageBoxHandler([](HWND, const char* text, const char*, UINT) {
        std::printf("message: \"%s\"\n", text);
        std::fflush(stdout);
        return 1;
    });

    // The program ends itself (status 0) when the driver or its memory is missing; the
    // tool still says that it captured nothing.
    CaptureInProgress inProgress;
    // The program's start-up: the chip, then audio source and input.
    auto chip = std::make_unique<PelmoCaptureChip>();
    if (!chip->IsHardwarePresent()) return 1;
    chip->SelectAudioSource(3);
    chip->SetInputMux(2);

    // The engine's own set-up and capture loop; without a window it draws nothing.
    auto engine = std::make_unique<PelmoTvEngine>(chip.get(), nullptr, 5, 5);
    if (pll) {
        engine->SetHAdjust(static_cast<int>(pll));
        // The PLL reaches what its registers can hold; say where a request landed.
        const int set = chip->GetPllFrequency();
        if (set <= 0)
            std::fprintf(stderr,
                         "pelmo-tool capture: --pll %lld Hz: below what the chip's PLL reaches; "
                         "its clock stands still\n",
                         pll);
        else if (std::llabs(set - pll) * 1000 > pll)
            std::fprintf(stderr,
                         "pelmo-tool capture: --pll %lld Hz: the chip's PLL runs at %d Hz\n", pll,
                         set);
    }
    if (vtotal != 625) engine->SetVAdjust(static_cast<int>(vtotal));
    if (frequency && !chip->SetFrequency(static_cast<int>(frequency))) {
        std::fprintf(stderr, "pelmo-tool capture: the tuner refused %lld Hz\n", frequency);
        return 1;
    }

    DWORD started = GetTickCount(), lastPass = started;
    // A stopped card would never end the loop: give up after five times the time the
    // passes take (40 ms each) and five seconds more, however slow the host, or once no
    // pass has come for five seconds (a clock that stands still delivers none).
    const DWORD limit = static_cast<DWORD>(passes * 200 + 5000);
    constexpr DWORD kStall = 5000;
    bool stalled = false;
    long long seen = 0;
    while (engine->GetCaptureStats().processed < passes && GetTickCount() - started < limit) {
        engine->CaptureStep();
        const long long now = engine->GetCaptureStats().processed;
        if (now != seen) {
            seen = now;
            lastPass = GetTickCount();
        } else if (GetTickCount() - lastPass >= kStall) {
            stalled = true;
            break;
        }
    }
    // Let the pass in progress finish before taking it.
    Sleep(25);
    chip->GetFieldCount();
    std::string dmaError = video.Dma().Error();
    if (!video.I2c().StopTrace()) {
        std::fprintf(stderr, "pelmo-tool capture: %s: the trace could not be written whole\n",
                     trace.c_str());
        return 1;
    }
    const PelmoCaptureStats stats = engine->GetCaptureStats();
    const long long done = stats.processed, deadBand = stats.deadBand;
    const BYTE* samples = engine->GetSamples();
    if (!samples) {
        std::fprintf(stderr, "pelmo-tool capture: the chip has no DMA buffer\n");
        return 1;
    }

    if (!ReplaceFileDurably(output.c_str(), samples, DMA_FRAME_BUFFER_SIZE)) {
        std::fprintf(stderr, "pelmo-tool capture: %s: cannot write (error %lu)\n", output.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    std::printf("passes %lld, edge in the dead band on %lld (%.1f %%)\n", done, deadBand,
                done ? 100.0 * static_cast<double>(deadBand) / static_cast<double>(done) : 0.0);
    std::printf("pll %d Hz (hAdjust %d Hz), %d lines, signal %s\n", chip->GetPllFrequency(),
                engine->GetHAdjust(), chip->GetTotalLines(),
                chip->HasSignal(TRUE)    ? "locked"
                : chip->IsVideoPresent() ? "present"
                                         : "none");
    if (!dmaError.empty()) std::printf("dma: %s\n", dmaError.c_str());
    if (done < passes) {
        std::fprintf(stderr, "pelmo-tool capture: only %lld of %lld passes arrived%s\n", done,
                     passes,
                     stalled ? " (none for 5 s: the card delivers no passes at this setting)" : "");
        return 1;
    }
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(capture,
                   "capture [--machine FILE] [--frequency HZ] [--pll HZ] [--vtotal N] [--passes N] "
                   "[--trace-i2c FILE.vcd] OUT.raw   capture raw passes from the (virtual) card",
                   RunCapture);
