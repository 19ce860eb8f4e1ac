// The chip search over all 65,536 candidates (the default machine's bus without its
// card, so nothing stops the search early), against a floor: the same 131,072 port
// cycles issued straight to the machine's host bridge, without the platform between.
#include <benchmark/benchmark.h>

#include <chrono>

#include "hw/capture_chip.h"
#include "machine/machine.h"
#include "platform/user/user.h"
#include "platform/vmm/virtual_pc.h"

namespace {

machine::MachineConfig NoCard() {
    machine::MachineConfig config = machine::DefaultMachineConfig();
    config.cards.clear();
    return config;
}

double FloorSeconds(machine::Machine& m) {
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        auto start = std::chrono::steady_clock::now();
        uint32_t sum = 0;
        for (uint32_t index = 0; index < 0x10000; ++index) {
            m.PortWrite32(0xCF8, 0x80000000u | index << 8);
            sum += m.PortRead32(0xCFC);
        }
        benchmark::DoNotOptimize(sum);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_FullSearch(benchmark::State& state) {
    pelmo::platform::InstallVirtualPc(NoCard());
    PelmoSetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return 1; });
    double floor = FloorSeconds(pelmo::platform::VirtualPc());
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        PelmoCaptureChip chip;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(g_registerWindow);
    }
    double search = total / static_cast<double>(state.iterations());
    state.counters["search_ms"] = search * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["vs_floor"] = search / floor;
    PelmoSetMessageBoxHandler(nullptr);
}
BENCHMARK(BM_FullSearch)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// One register read through the window (platform accessor, MMIO routing, card model),
// against the card model's own entry as the floor.
void BM_RegisterRead(benchmark::State& state) {
    pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
    PelmoSetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return 1; });
    g_registerWindow = NULL;
    PelmoCaptureChip chip;
    machine::CaptureCard& card = *pelmo::platform::VirtualPc().Cards()[0];
    constexpr int kReads = 100000;
    auto start = std::chrono::steady_clock::now();
    uint32_t sum = 0;
    for (int i = 0; i < kReads; ++i) sum += card.MmioRead32(0x004);
    benchmark::DoNotOptimize(sum);
    double floor =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kReads;
    for (auto _ : state) benchmark::DoNotOptimize(g_registerWindow->Read(0x004));
    state.counters["floor_ns"] = floor * 1e9;
    PelmoSetMessageBoxHandler(nullptr);
}
BENCHMARK(BM_RegisterRead);

}  // namespace

BENCHMARK_MAIN();
