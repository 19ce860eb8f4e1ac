// The virtual PC as a whole: PCI bus with its devices and capture cards, physical
// memory, the card register blocks as MMIO, and the faults it was built with. The
// platform's port I/O, VMM services and register-window accessor call into it; it
// never calls back into the platform or the system.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "machine/capture_card.h"
#include "machine/card_thread.h"
#include "machine/card_video.h"
#include "machine/low_mapping.h"
#include "machine/machine_config.h"
#include "machine/mmio.h"
#include "machine/pci.h"
#include "machine/physical_memory.h"

namespace machine {

class Machine {
public:
    static constexpr uint32_t kMapFailed = 0xFFFFFFFFu;

    // Throws std::invalid_argument for a configuration ValidateMachineConfig refuses.
    explicit Machine(MachineConfig config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& Config() const { return config_; }
    FaultConfig Faults() const;
    void SetFaults(const FaultConfig& faults);
    // Read on every port cycle, so it is kept apart from the lock.
    bool PortIoRefused() const { return portIoRefused_.load(std::memory_order_relaxed); }

    PciHostBridge& Pci() { return pci_; }
    PhysicalMemory& Memory() { return memory_; }
    const std::vector<std::unique_ptr<CaptureCard>>& Cards() const { return cards_; }
    // The video side of card i (its bus and tuner, timing, aerial and DMA).
    CardVideo* Video(size_t i) const { return i < videos_.size() ? videos_[i].get() : nullptr; }
    // The thread that runs the cards in real time (null without cards).
    CardThread* CardClock() const { return cardThread_.get(); }
    // The card whose register block contains `physical`, if any.
    CaptureCard* CardAt(uint32_t physical) const;

    // 32-bit port cycles as the processor issues them.
    uint32_t PortRead32(uint16_t port) { return pci_.ReadPort32(port); }
    void PortWrite32(uint16_t port, uint32_t value) { pci_.WritePort32(port, value); }

    // Linear address for [physical, physical + length). RAM maps onto its alias; a
    // card's register block (or address space nobody decodes) gets a window of its
    // own whose accesses go through MmioRead32/MmioWrite*. kMapFailed on failure.
    uint32_t MapPhysToLinear(uint32_t physical, uint32_t length);

    // Contiguous pages for the VMM: the linear address of the block, or nullopt.
    struct Block {
        uint32_t linear;
        uint32_t physical;
        uint32_t pages;
    };
    std::optional<Block> AllocateContiguous(uint32_t pages, uint32_t alignMask, uint32_t minPage,
                                            uint32_t maxPage, bool zeroFill);
    // Frees the block whose linear address is `linear`; false for anything else.
    bool FreeContiguous(uint32_t linear);

    // MMIO windows. False when `linear` lies in no window (plain memory).
    bool MmioRead32(uint32_t linear, uint32_t& value);
    bool MmioWrite32(uint32_t linear, uint32_t value);
    bool MmioWrite8(uint32_t linear, uint8_t value);

    // What was asked of the memory services, for tests.
    struct Counters {
        uint64_t mapRequests = 0;
        uint64_t allocations = 0;  // requests, successful or not
        uint64_t frees = 0;
        uint32_t lastAllocationPages = 0;
    };
    Counters GetCounters() const;

private:
    struct Window {
        uint32_t linear;
        uint32_t length;
        MmioDevice* device;
        uint32_t deviceOffset;
        LowMapping reservation;  // inaccessible: a stray direct access faults
    };
    const Window* FindWindow(uint32_t linear) const;
    // Runs access(device, offset) for the window holding `linear`; false when none does.
    template <class Access>
    bool WithWindow(uint32_t linear, Access access);

    MachineConfig config_;
    mutable std::mutex mutex_;
    FaultConfig faults_;
    std::atomic<bool> portIoRefused_{false};
    Counters counters_;
    PciHostBridge pci_;
    PhysicalMemory memory_;
    std::vector<std::unique_ptr<CaptureCard>> cards_;
    // After the cards: destroyed first, as their register handlers point into them.
    std::vector<std::unique_ptr<CardVideo>> videos_;
    // After the videos: stopped first, as it updates them.
    std::unique_ptr<CardThread> cardThread_;
    OpenBus openBus_;
    mutable std::shared_mutex windowsMutex_;
    std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace machine
