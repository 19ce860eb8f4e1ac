// The virtual PC behind the platform's hardware stand-ins: port I/O, the VMM memory
// services, the register-window accessor and the device loader's faults all reach
// the one machine installed here.
#pragma once

#include <memory>
#include <string>

#include "machine/machine.h"

namespace pelmo::platform {

// The installed machine. Unless one was installed, the first call builds it from
// the file named by PELMO_MACHINE, or from the built-in default.
machine::Machine& VirtualPc();

// Replaces the machine; the old one is destroyed. Nothing may still be using it
// (no register access or driver request in flight).
void InstallVirtualPc(std::unique_ptr<machine::Machine> machine);
void InstallVirtualPc(const machine::MachineConfig& config);
// Loads a machine file; false with a message in `error` (the old machine stays).
bool InstallVirtualPcFromFile(const std::string& path, std::string& error);

}  // namespace pelmo::platform
