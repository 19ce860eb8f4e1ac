// One SetFrequency on the virtual card's I2C bus against the bus's own minimum:
// every line change holds 10 us, so a tuning can never take less than the number
// of line changes times 10 us. The ratio is what the implementation adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "hw/chip_i2c.h"
#include "machine/card_i2c.h"
#include "machine/machine.h"
#include "platform/vmm/virtual_pc.h"

namespace {

void SetFrequency(benchmark::State& state) {
    pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
    machine::Machine& pc = pelmo::platform::VirtualPc();
    machine::CaptureCard* card = pc.Cards().at(0).get();
    // The card's own bus and tuner, with every register write counted.
    machine::CardI2c bus;
    uint64_t lineChanges = 0;
    card->SetReadHandler(machine::bt::I2C,
                         [&bus](machine::CaptureCard&, uint32_t) { return bus.Lines(); });
    card->SetWriteHandler(machine::bt::I2C, [&](machine::CaptureCard& c, uint32_t o, uint32_t v) {
        ++lineChanges;
        c.Store(o, v);
        bus.ChipWrites(v);
    });
    g_registerWindow = reinterpret_cast<RegisterWindow*>(
        static_cast<uintptr_t>(pc.MapPhysToLinear(card->BaseAddress(), RegisterWindow::kSize)));

    PelmoTuner tuner;
    tuner.ResetBus();
    lineChanges = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        tuner.SetFrequency(175250000);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double changesPerTuning =
        static_cast<double>(lineChanges) / static_cast<double>(state.iterations());
    double minimum = changesPerTuning * I2C_STEP_MICROSECONDS * 1e-6;
    double each = seconds / static_cast<double>(state.iterations());
    state.counters["line_changes"] = changesPerTuning;
    state.counters["minimum_us"] = minimum * 1e6;
    state.counters["tuning_us"] = each * 1e6;
    state.counters["ratio"] = each / minimum;
    if (!bus.TunedFrequency()) state.SkipWithError("the card's tuner was not tuned");
    g_registerWindow = NULL;
    // Nothing may call into the bus once it is gone.
    pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
}

}  // namespace

BENCHMARK(SetFrequency)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
