#include "tests/support/mapped_card.h"

#include <cstdint>
#include <stdexcept>

#include "platform/vmm/virtual_pc.h"

MappedCard::MappedCard() : MappedCard(machine::DefaultMachineConfig()) {}

MappedCard::MappedCard(const machine::MachineConfig& config) {
    pelmo::platform::InstallVirtualPc(config);
    machine::Machine& pc = Pc();
    if (pc.Cards().empty()) throw std::runtime_error("the machine has no capture card");
    m_card = pc.Cards()[0].get();
    DWORD linear = pc.MapPhysToLinear(m_card->BaseAddress(), RegisterWindow::kSize);
    if (linear == machine::Machine::kMapFailed)
        throw std::runtime_error("the card's registers cannot be mapped");
    m_window = reinterpret_cast<RegisterWindow*>(static_cast<uintptr_t>(linear));
    g_registerWindow = m_window;
}

MappedCard::~MappedCard() { g_registerWindow = NULL; }

machine::Machine& MappedCard::Pc() const { return pelmo::platform::VirtualPc(); }
