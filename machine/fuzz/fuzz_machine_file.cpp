// libFuzzer target: any bytes as a machine file. The parser must end with a config or an
// error naming a line, never crash, and a config it accepts must pass validation and
// parse to the same result a second time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/machine_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    machine::MachineConfig config = machine::EmptyMachineConfig();
    std::string error;
    if (!machine::ParseMachineConfig(text, config, error)) {
        if (error.empty()) abort();  // a refusal always says why
        return 0;
    }
    std::string again;
    if (!machine::ValidateMachineConfig(config, again)) abort();
    machine::MachineConfig second = machine::EmptyMachineConfig();
    if (!machine::ParseMachineConfig(text, second, again)) abort();
    if (second.memoryBytes != config.memoryBytes || second.cards.size() != config.cards.size() ||
        second.devices.size() != config.devices.size())
        abort();
    return 0;
}
