// The PCI side of the virtual PC: configuration space of each function and the host
// bridge that answers configuration mechanism 1 on ports 0xCF8/0xCFC.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/machine_config.h"

namespace machine {

// One function's 256-byte type-0 configuration header. Base address registers size
// themselves the usual way (write all ones, read back the size mask); the command
// register is writable; everything else is read-only.
class PciFunction {
public:
    explicit PciFunction(const PciDeviceConfig& config, bool multiFunction = false);

    PciAddress Address() const { return address_; }
    uint32_t ReadConfig(uint8_t offset) const;  // offset & 0xFC
    void WriteConfig(uint8_t offset, uint32_t value);

private:
    PciAddress address_;
    // Atomic words: configuration cycles may come from any thread, as on a real bus.
    std::array<std::atomic<uint32_t>, 64> space_{};
    std::array<uint32_t, 64> writable_{};
};

class PciHostBridge {
public:
    static constexpr uint16_t kConfigAddressPort = 0xCF8;
    static constexpr uint16_t kConfigDataPort = 0xCFC;

    PciHostBridge();

    // Takes the function; its address must be free.
    PciFunction& Add(std::unique_ptr<PciFunction> function);
    PciFunction* Find(PciAddress address) const { return slots_[address.Index()]; }

    // 32-bit port cycles. Other ports are not the bridge's: reads float high.
    uint32_t ReadPort32(uint16_t port);
    void WritePort32(uint16_t port, uint32_t value);

    // Configuration reads through 0xCFC with the enable bit set, by register offset
    // (0x00, 0x04 ... 0xFC), whichever function they addressed, present or not.
    uint64_t ConfigReads(uint8_t offset) const {
        return reads_[offset >> 2].load(std::memory_order_relaxed);
    }
    uint64_t TotalConfigReads() const;
    // Configuration writes through 0xCFC with the enable bit set, to any register.
    uint64_t ConfigWrites() const { return writes_.load(std::memory_order_relaxed); }
    void ResetCounters();

private:
    std::atomic<uint32_t> address_{0};
    std::vector<std::unique_ptr<PciFunction>> owned_;
    std::vector<PciFunction*> slots_;  // 65,536 entries, by bus/device/function
    std::array<std::atomic<uint64_t>, 64> reads_{};
    std::atomic<uint64_t> writes_{0};
};

}  // namespace machine
