// The virtual PC behind the platform's hardware stand-ins: port I/O, the VMM memory
// services, the register-window accessor and the device loader's faults all reach
// the one machine installed here.
#pragma once

#include <memory>
#include <string>

#include "machine/machine.h"
#include "platform/kernel/wintypes.h"

namespace pelmo::platform {

// The installed machine. Unless one was installed, the first call builds it from
// the file named by PELMO_MACHINE, or from the built-in default. A PELMO_MACHINE whose
// file cannot be used ends the process with its error on stderr and status 2.
machine::Machine& VirtualPc();

// Replaces the machine; the old one is destroyed. Nothing may still be using it
// (no register access or driver request in flight).
void InstallVirtualPc(std::unique_ptr<machine::Machine> machine);
void InstallVirtualPc(const machine::MachineConfig& config);
// Loads a machine file; false with a message in `error` (the old machine stays).
bool InstallVirtualPcFromFile(const std::string& path, std::string& error);

// The arguments of the last call of each VMM memory service, as a driver made it, for
// tests that check what a driver asks of the system.
struct VmmCalls {
    struct MapPhysToLinear {
        unsigned long calls = 0;
        DWORD physAddr = 0, nBytes = 0, flags = 0;
    } map;
    struct PageAllocate {
        unsigned long calls = 0;
        DWORD nPages = 0, pType = 0, vm = 0, alignMask = 0, minPhys = 0, maxPhys = 0, flags = 0;
        bool physAddrGiven = false;
    } allocate;
    struct PageFree {
        unsigned long calls = 0;
        DWORD hMem = 0, flags = 0;
    } pageFree;
};
VmmCalls LastVmmCalls();

}  // namespace pelmo::platform
