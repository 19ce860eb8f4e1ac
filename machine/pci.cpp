#include "machine/pci.h"

#include <stdexcept>

namespace machine {

namespace {
constexpr uint32_t kEnable = 0x80000000u;
constexpr uint32_t kCommandMemory = 0x0002;
constexpr uint32_t kCommandBusMaster = 0x0004;
constexpr uint32_t kCommandIo = 0x0001;
}  // namespace

PciFunction::PciFunction(const PciDeviceConfig& c, bool multiFunction) : address_(c.address) {
    auto set = [this](uint8_t offset, uint32_t value) {
        space_[offset >> 2].store(value, std::memory_order_relaxed);
    };
    set(0x00, static_cast<uint32_t>(c.device) << 16 | c.vendor);
    // The firmware has enabled memory, I/O and bus mastering; status: fast back-to-back,
    // medium DEVSEL.
    uint32_t command = kCommandMemory | kCommandBusMaster | kCommandIo;
    set(0x04, 0x0280u << 16 | command);
    writable_[0x04 >> 2] = 0x0000FFFF;
    set(0x08, (c.classCode & 0xFFFFFF) << 8 | c.revision);
    uint32_t headerType = (c.classCode >> 8) == 0x0604 ? 0x01 : 0x00;
    if (multiFunction) headerType |= 0x80;
    set(0x0C, headerType << 16 | 0x20u << 8);  // latency timer 32
    for (int i = 0; i < 6; ++i) {
        if (!c.barSizes[i]) continue;
        uint32_t low = c.bars[i] & 0x1 ? 0x3u : 0xFu;  // I/O or memory type bits, read-only
        uint32_t writable = ~(c.barSizes[i] - 1) & ~low;
        set(static_cast<uint8_t>(0x10 + 4 * i), c.bars[i] & (writable | low));
        writable_[(0x10 >> 2) + i] = writable;
    }
    set(0x2C, static_cast<uint32_t>(c.subsystemId) << 16 | c.subsystemVendor);
    uint32_t line = c.interruptPin ? 0x0B : 0xFF;
    set(0x3C, static_cast<uint32_t>(c.interruptPin) << 8 | line);
    writable_[0x3C >> 2] = 0x000000FF;
}

uint32_t PciFunction::ReadConfig(uint8_t offset) const {
    return space_[offset >> 2].load(std::memory_order_relaxed);
}

void PciFunction::WriteConfig(uint8_t offset, uint32_t value) {
    auto& word = space_[offset >> 2];
    uint32_t mask = writable_[offset >> 2];
    uint32_t old = word.load(std::memory_order_relaxed);
    word.store((old & ~mask) | (value & mask), std::memory_order_relaxed);
}

PciHostBridge::PciHostBridge() : slots_(0x10000, nullptr) {}

PciFunction& PciHostBridge::Add(std::unique_ptr<PciFunction> function) {
    auto index = function->Address().Index();
    if (slots_[index])
        throw std::logic_error("PCI address " + FormatPciAddress(function->Address()) + " taken");
    slots_[index] = function.get();
    owned_.push_back(std::move(function));
    return *owned_.back();
}

uint32_t PciHostBridge::ReadPort32(uint16_t port) {
    if (port == kConfigAddressPort) return address_.load(std::memory_order_relaxed);
    if (port != kConfigDataPort) return 0xFFFFFFFFu;
    uint32_t address = address_.load(std::memory_order_relaxed);
    // With the enable bit clear the cycle is an ordinary I/O read nobody claims.
    if (!(address & kEnable)) return 0xFFFFFFFFu;
    uint8_t offset = static_cast<uint8_t>(address & 0xFC);
    reads_[offset >> 2].fetch_add(1, std::memory_order_relaxed);
    PciFunction* f = slots_[(address >> 8) & 0xFFFF];
    // Master abort on an empty slot: the bridge returns all ones.
    return f ? f->ReadConfig(offset) : 0xFFFFFFFFu;
}

void PciHostBridge::WritePort32(uint16_t port, uint32_t value) {
    if (port == kConfigAddressPort) {
        // Bits 30..24 are reserved and bits 1..0 select the type-0 cycle: they read back 0.
        address_.store(value & 0x80FFFFFCu, std::memory_order_relaxed);
        return;
    }
    if (port != kConfigDataPort) return;
    uint32_t address = address_.load(std::memory_order_relaxed);
    if (!(address & kEnable)) return;
    writes_.fetch_add(1, std::memory_order_relaxed);
    if (PciFunction* f = slots_[(address >> 8) & 0xFFFF])
        f->WriteConfig(static_cast<uint8_t>(address & 0xFC), value);
}

uint64_t PciHostBridge::TotalConfigReads() const {
    uint64_t total = 0;
    for (const auto& r : reads_) total += r.load(std::memory_order_relaxed);
    return total;
}

void PciHostBridge::ResetCounters() {
    for (auto& r : reads_) r.store(0, std::memory_order_relaxed);
    writes_.store(0, std::memory_order_relaxed);
}

}  // namespace machine
