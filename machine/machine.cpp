#include "machine/machine.h"

#include <stdexcept>

namespace machine {

namespace {

const MachineConfig& Checked(const MachineConfig& config) {
    std::string error;
    if (!ValidateMachineConfig(config, error)) throw std::invalid_argument(error);
    return config;
}

PciDeviceConfig CardFunction(const CardConfig& card) {
    PciDeviceConfig d;
    d.name = ChipName(card.chip);
    d.address = card.address;
    d.vendor = kBrooktreeVendor;
    d.device = ChipDeviceId(card.chip);
    d.classCode = 0x040000;  // multimedia, video
    d.revision = card.chip == ChipModel::Bt848 ? 0x12 : 0x11;
    d.interruptPin = 1;
    d.bars[0] = card.bar0;
    d.barSizes[0] = CaptureCard::kBlockSize;
    return d;
}

// The Bt878 and Bt879 carry their audio function beside the video function.
std::optional<PciDeviceConfig> AudioFunction(const CardConfig& card) {
    if (card.chip != ChipModel::Bt878 && card.chip != ChipModel::Bt879) return std::nullopt;
    if (card.address.function != 0) return std::nullopt;
    PciDeviceConfig d;
    d.name = std::string(ChipName(card.chip)) + " audio";
    d.address = {card.address.bus, card.address.device, 1};
    d.vendor = kBrooktreeVendor;
    d.device = card.chip == ChipModel::Bt878 ? 0x0878 : 0x0879;
    d.classCode = 0x048000;  // multimedia, other
    d.revision = 0x11;
    d.interruptPin = 1;
    d.bars[0] = card.BaseAddress() ? (card.BaseAddress() + CaptureCard::kBlockSize) | 0x8 : 0x8;
    d.barSizes[0] = CaptureCard::kBlockSize;
    return d;
}

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(Checked(config)), faults_(config_.faults), memory_(config_.memoryBytes) {
    portIoRefused_ = faults_.portIoRefused;
    // Functions other than 0 in a slot make function 0 a multi-function device.
    auto multi = [this](PciAddress a) {
        if (a.function != 0) return false;
        for (const auto& d : config_.devices)
            if (d.address.bus == a.bus && d.address.device == a.device && d.address.function)
                return true;
        for (const auto& c : config_.cards)
            if (c.address.bus == a.bus && c.address.device == a.device &&
                (c.address.function || AudioFunction(c)))
                return true;
        return false;
    };
    for (const auto& d : config_.devices)
        pci_.Add(std::make_unique<PciFunction>(d, multi(d.address)));
    for (const auto& c : config_.cards) {
        pci_.Add(std::make_unique<PciFunction>(CardFunction(c), multi(c.address)));
        if (auto audio = AudioFunction(c); audio && !pci_.Find(audio->address))
            pci_.Add(std::make_unique<PciFunction>(*audio));
        cards_.push_back(std::make_unique<CaptureCard>(c, &memory_));
        videos_.push_back(std::make_unique<CardVideo>(*cards_.back(), memory_,
                                                      config_.stations.value_or(DefaultStations()),
                                                      c.tunerAcknowledges));
    }
    if (!videos_.empty()) {
        std::vector<CardVideo*> videos;
        for (auto& v : videos_) videos.push_back(v.get());
        cardThread_ = std::make_unique<CardThread>(std::move(videos));
    }
}

Machine::~Machine() = default;

FaultConfig Machine::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void Machine::SetFaults(const FaultConfig& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
    portIoRefused_ = faults.portIoRefused;
}

Machine::Counters Machine::GetCounters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

CaptureCard* Machine::CardAt(uint32_t physical) const {
    for (const auto& card : cards_) {
        uint32_t base = card->BaseAddress();
        if (base && physical >= base && physical - base < CaptureCard::kBlockSize)
            return card.get();
    }
    return nullptr;
}

uint32_t Machine::MapPhysToLinear(uint32_t physical, uint32_t length) {
    {
        std::lock_guard lock(mutex_);
        ++counters_.mapRequests;
        if (faults_.mappingFails) return kMapFailed;
    }
    if (length == 0 || uint64_t{physical} + length > (1ull << 32)) return kMapFailed;
    if (memory_.Contains(physical, length)) return memory_.LinearOf(physical);

    MmioDevice* device = &openBus_;
    uint32_t deviceOffset = 0;
    if (CaptureCard* card = CardAt(physical)) {
        // A window reaches one device; a range running past the block is refused.
        if (uint64_t{physical - card->BaseAddress()} + length > CaptureCard::kBlockSize)
            return kMapFailed;
        device = card;
        deviceOffset = physical - card->BaseAddress();
    } else if (physical < memory_.Bytes()) {
        return kMapFailed;  // starts in RAM and runs past its end
    }
    uint32_t pageOffset = physical & (PhysicalMemory::kPageSize - 1);
    auto window = std::make_unique<Window>();
    try {
        window->reservation = LowMapping(pageOffset + uint64_t{length}, LowMapping::Access::None);
    } catch (const std::runtime_error&) {
        return kMapFailed;
    }
    window->linear = window->reservation.address() + pageOffset;
    window->length = length;
    window->device = device;
    window->deviceOffset = deviceOffset;
    uint32_t linear = window->linear;
    std::unique_lock lock(windowsMutex_);
    windows_.push_back(std::move(window));
    return linear;
}

std::optional<Machine::Block> Machine::AllocateContiguous(uint32_t pages, uint32_t alignMask,
                                                          uint32_t minPage, uint32_t maxPage,
                                                          bool zeroFill) {
    {
        std::lock_guard lock(mutex_);
        ++counters_.allocations;
        counters_.lastAllocationPages = pages;
        if (faults_.allocationFails) return std::nullopt;
    }
    auto first = memory_.AllocatePages(pages, alignMask, minPage, maxPage, zeroFill);
    if (!first) return std::nullopt;
    uint32_t physical = *first * PhysicalMemory::kPageSize;
    return Block{memory_.LinearOf(physical), physical, pages};
}

bool Machine::FreeContiguous(uint32_t linear) {
    {
        std::lock_guard lock(mutex_);
        ++counters_.frees;
    }
    auto physical = memory_.PhysicalOf(linear);
    if (!physical || *physical % PhysicalMemory::kPageSize) return false;
    return memory_.FreePages(*physical / PhysicalMemory::kPageSize);
}

const Machine::Window* Machine::FindWindow(uint32_t linear) const {
    for (const auto& w : windows_)
        if (linear >= w->linear && linear - w->linear < w->length) return w.get();
    return nullptr;
}

template <class Access>
bool Machine::WithWindow(uint32_t linear, Access access) {
    std::shared_lock lock(windowsMutex_);
    const Window* w = FindWindow(linear);
    if (!w) return false;
    access(*w->device, w->deviceOffset + (linear - w->linear));
    return true;
}

bool Machine::MmioRead32(uint32_t linear, uint32_t& value) {
    return WithWindow(linear,
                      [&](MmioDevice& d, uint32_t offset) { value = d.MmioRead32(offset); });
}

bool Machine::MmioWrite32(uint32_t linear, uint32_t value) {
    return WithWindow(linear,
                      [&](MmioDevice& d, uint32_t offset) { d.MmioWrite32(offset, value); });
}

bool Machine::MmioWrite8(uint32_t linear, uint8_t value) {
    return WithWindow(linear, [&](MmioDevice& d, uint32_t offset) { d.MmioWrite8(offset, value); });
}

}  // namespace machine
