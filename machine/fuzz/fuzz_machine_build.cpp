// libFuzzer target: any bytes as a machine file, and every file that parses is built:
// whatever validation accepts, the machine must build without throwing, and its bus
// must hold every card and device of the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "machine/machine_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    machine::MachineConfig config = machine::EmptyMachineConfig();
    std::string error;
    if (!machine::ParseMachineConfig(text, config, error)) return 0;
    try {
        machine::Machine pc(config);
        if (pc.Cards().size() != config.cards.size()) abort();
        for (const auto& card : config.cards)
            if (!pc.Pci().Find(card.address)) abort();
        for (const auto& device : config.devices)
            if (!pc.Pci().Find(device.address)) abort();
    } catch (...) {
        abort();  // validation let through a machine that cannot be built
    }
    return 0;
}
