// pelmo-tool capture [--machine FILE] [--frequency HZ] [--pll HZ] [--vtotal N]
// [--passes N] [--trace-i2c FILE.vcd] OUT.raw: starts the chip as the program does,
// sets capture up in the engine's order, tunes, lets N passes run with the capture
// loop's centering applied once per pass, and writes the last pass (691,200 bytes).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/dma_program.h"
#include "engine/frame_decoder.h"
#include "hw/capture_chip.h"
#include "machine/card_video.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/vmm/virtual_pc.h"
#include "tools/tool_command.h"

namespace {

const char kUsage[] =
    "usage: pelmo-tool capture [--machine FILE] [--frequency HZ] [--pll HZ] [--vtotal N] [--passes "
    "N]\n"
    "                          [--trace-i2c FILE.vcd] OUT.raw\n";

bool Number(const std::string& text, long long low, long long high, long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

int RunCapture(const std::vector<std::string>& args) {
    std::string machineFile, trace, output;
    long long frequency = 0, pll = 0, vtotal = 625, passes = 1;
    struct NumberOption {
        const char* name;
        long long low, high;
        long long& value;
    };
    const NumberOption numbers[] = {{"--frequency", 1, 2147483647, frequency},
                                    {"--pll", 1, 2147483647, pll},
                                    {"--vtotal", 1, 1024, vtotal},
                                    {"--passes", 1, 1000000, passes}};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        const NumberOption* number = nullptr;
        for (const NumberOption& n : numbers)
            if (a == n.name) number = &n;
        if (a == "--machine" && hasValue)
            machineFile = args[++i];
        else if (a == "--trace-i2c" && hasValue)
            trace = args[++i];
        else if (number && hasValue) {
            if (!Number(args[++i], number->low, number->high, number->value)) {
                // Name the value as well as the option: "bad --vtotal" alone leaves the user guessing.
                std::fprintf(
                    stderr,
                    "pelmo-tool capture: %s takes a whole number from %lld to %lld, not \"%s\"\n%s",
                    number->name, number->low, number->high, args[i].c_str(), kUsage);
                return 2;
            }
        } else if (!a.empty() && a[0] != '-' && output.empty()) {
            output = a;
        } else {
            std::fprintf(stderr, "pelmo-tool capture: bad argument \"%s\"\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (output.empty()) {
        std::fputs(kUsage, stderr);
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

    // The program's start-up: the chip, then audio source and input.
    auto chip = std::make_unique<PelmoCaptureChip>();
    if (!chip->IsHardwarePresent()) return 1;
    chip->SelectAudioSource(3);
    chip->SetInputMux(2);

    // The engine's set-up, in its order.
    DmaBuffer sampleBuffer = {0, 0, DMA_FRAME_BUFFER_SIZE};
    DmaBuffer riscBuffer = {0, 0, DMA_PROGRAM_BUFFER_SIZE};
    chip->AllocateDmaBuffer(sampleBuffer);
    chip->AllocateDmaBuffer(riscBuffer);
    chip->SetCrystal(2);
    chip->SetPllFrequency(35438450);
    chip->SetTimingClock(1);
    chip->SetInputMux(2);
    chip->SetVideoFormat(3);
    chip->SetYcInput(FALSE);
    chip->SetFieldAlign(TRUE);
    chip->SetDecimation(0);
    chip->SetSourceWindow(190, 914, 2, 622);
    chip->SetOutputSize(768, 576);
    chip->SetTotalLines(625);
    chip->SetColorFormat(14);
    chip->SetTestControl(239);
    chip->SetExtendedFrame(TRUE);
    chip->SetCapture(FALSE);
    if (!WriteDmaProgram(riscBuffer, sampleBuffer)) {
        std::fprintf(stderr, "pelmo-tool capture: the DMA blocks cannot hold the program\n");
        return 1;
    }
    chip->SetProgramAddress(riscBuffer.physical);
    chip->SetRiscEnable(TRUE);
    chip->SetFifoEnable(TRUE);
    chip->SetCapture(TRUE);
    int hAdjust = chip->GetPllFrequency();

    // The user's adjustments and the channel.
    if (pll) {
        chip->SetPllFrequency(static_cast<int>(pll));
        hAdjust = chip->GetPllFrequency();
    }
    if (vtotal != 625) chip->SetTotalLines(static_cast<int>(vtotal));
    if (frequency && !chip->SetFrequency(static_cast<int>(frequency)))
        std::printf("tuner: %lld Hz refused\n", frequency);

    // The capture loop's polling, centering once per new pass.
    const BYTE* samples = DmaBufferPointer(sampleBuffer);
    int last = 0;
    long long done = 0, deadBand = 0;
    DWORD started = GetTickCount();
    // A stopped card would never end the loop: give up after five times the time the
    // passes take (40 ms each) and five seconds more, however slow the host.
    DWORD limit = static_cast<DWORD>(passes * 200 + 5000);
    while (done < passes && GetTickCount() - started < limit) {
        int count = chip->GetFieldCount();
        if (chip->IsEvenField() && count != last) {
            int edge = FindCenteringEdge(samples);
            if (edge - kEdgeLockIndex >= -3 && edge - kEdgeLockIndex <= 3) ++deadBand;
            int centered = hAdjust + CenteringCorrection(edge);
            if (chip->GetPllFrequency() != centered) chip->SetPllFrequency(centered);
            last = count;
            ++done;
        }
        Sleep(2);
    }
    // Let the pass in progress finish before taking it.
    Sleep(25);
    chip->GetFieldCount();
    std::string dmaError = video.Dma().Error();
    video.I2c().StopTrace();

    std::FILE* file = std::fopen(output.c_str(), "wb");
    bool written =
        file && std::fwrite(samples, 1, DMA_FRAME_BUFFER_SIZE, file) == DMA_FRAME_BUFFER_SIZE;
    if (file) written = std::fclose(file) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "pelmo-tool capture: %s: cannot write\n", output.c_str());
        std::remove(output.c_str());
        return 1;
    }
    std::printf("passes %lld, edge in the dead band on %lld (%.1f %%)\n", done, deadBand,
                done ? 100.0 * static_cast<double>(deadBand) / static_cast<double>(done) : 0.0);
    std::printf("pll %d Hz (hAdjust %d Hz), %d lines, signal %s\n", chip->GetPllFrequency(),
                hAdjust, chip->GetTotalLines(),
                chip->HasSignal(TRUE)    ? "locked"
                : chip->IsVideoPresent() ? "present"
                                         : "none");
    if (!dmaError.empty()) std::printf("dma: %s\n", dmaError.c_str());
    if (done < passes) {
        std::fprintf(stderr, "pelmo-tool capture: only %lld of %lld passes arrived\n", done,
                     passes);
        return 1;
    }
    // The chip's DMA stops with capture, as the engine's tear-down has it.
    chip->SetTestControl(1);
    chip->SetTotalLines(1);
    chip->SetCapture(FALSE);
    chip->SetFifoEnable(FALSE);
    chip->SetRiscEnable(FALSE);
    chip->FreeDmaBuffer(riscBuffer);
    chip->FreeDmaBuffer(sampleBuffer);
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(capture,
                   "capture [--machine FILE] [--frequency HZ] [--pll HZ] [--vtotal N] [--passes N] "
                   "[--trace-i2c FILE.vcd] OUT.raw   capture raw passes from the (virtual) card",
                   RunCapture);
