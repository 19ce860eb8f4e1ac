#include "platform/vmm/virtual_pc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pelmo::platform {

namespace {

std::mutex g_installMutex;
std::unique_ptr<machine::Machine> g_owner;
// Read without the lock on every port cycle and register access.
std::atomic<machine::Machine*> g_current{nullptr};

machine::MachineConfig StartupConfig() {
    machine::MachineConfig config = machine::DefaultMachineConfig();
    if (const char* path = std::getenv("PELMO_MACHINE"); path && *path) {
        std::string error;
        machine::MachineConfig fromFile;
        if (!machine::LoadMachineConfig(path, fromFile, error)) {
            // Running on another machine than the one asked for would mislead: stop.
            std::fprintf(stderr, "PELMO_MACHINE: %s\n", error.c_str());
            std::exit(2);
        }
        config = std::move(fromFile);
    }
    return config;
}

}  // namespace

machine::Machine& VirtualPc() {
    if (machine::Machine* m = g_current.load(std::memory_order_acquire)) return *m;
    std::lock_guard lock(g_installMutex);
    if (!g_owner) {
        g_owner = std::make_unique<machine::Machine>(StartupConfig());
        g_current.store(g_owner.get(), std::memory_order_release);
    }
    return *g_owner;
}

void InstallVirtualPc(std::unique_ptr<machine::Machine> machine) {
    std::unique_ptr<machine::Machine> old;
    {
        std::lock_guard lock(g_installMutex);
        old = std::move(g_owner);
        g_owner = std::move(machine);
        g_current.store(g_owner.get(), std::memory_order_release);
    }
}

void InstallVirtualPc(const machine::MachineConfig& config) {
    InstallVirtualPc(std::make_unique<machine::Machine>(config));
}

bool InstallVirtualPcFromFile(const std::string& path, std::string& error) {
    machine::MachineConfig config;
    if (!machine::LoadMachineConfig(path, config, error)) return false;
    InstallVirtualPc(config);
    return true;
}

}  // namespace pelmo::platform
