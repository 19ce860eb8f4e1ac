#include "machine/physical_memory.h"

#include <cstring>
#include <stdexcept>

namespace machine {

PhysicalMemory::PhysicalMemory(uint64_t bytes) {
    if (bytes < kPageSize * uint64_t{kFirstAllocatablePage} * 2 || bytes > (1ull << 30) ||
        bytes % kPageSize)
        throw std::invalid_argument("physical memory size out of range");
    ram_ = LowMapping(bytes, LowMapping::Access::ReadWrite);
    used_.assign(Pages(), false);
    for (uint32_t p = 0; p < kFirstAllocatablePage; ++p) used_[p] = true;
}

std::optional<uint32_t> PhysicalMemory::PhysicalOf(uint32_t linear) const {
    if (linear < LinearBase() || linear - LinearBase() >= Bytes()) return std::nullopt;
    return linear - LinearBase();
}

std::optional<uint32_t> PhysicalMemory::AllocatePages(uint32_t count, uint32_t alignMask,
                                                      uint32_t minPage, uint32_t maxPage,
                                                      bool zeroFill) {
    if (count == 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    uint64_t last = std::min<uint64_t>(maxPage, Pages() - 1);
    uint64_t step = uint64_t{alignMask} + 1;
    uint64_t first = (uint64_t{minPage} + alignMask) / step * step;
    // First fit, lowest address first.
    while (first + count - 1 <= last) {
        uint64_t busy = first + count;
        for (uint64_t p = first; p < first + count; ++p) {
            if (used_[p]) {
                busy = p;
                break;
            }
        }
        if (busy == first + count) {
            for (uint64_t p = first; p < first + count; ++p) used_[p] = true;
            blocks_[static_cast<uint32_t>(first)] = count;
            std::memset(ram_.data() + first * kPageSize, zeroFill ? 0 : kFreshPageByte,
                        uint64_t{count} * kPageSize);
            return static_cast<uint32_t>(first);
        }
        first = (busy + 1 + alignMask) / step * step;
    }
    return std::nullopt;
}

bool PhysicalMemory::FreePages(uint32_t firstPage) {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(firstPage);
    if (it == blocks_.end()) return false;
    for (uint32_t p = firstPage; p < firstPage + it->second; ++p) used_[p] = false;
    ram_.Discard(uint64_t{firstPage} * kPageSize, uint64_t{it->second} * kPageSize);
    blocks_.erase(it);
    return true;
}

uint32_t PhysicalMemory::BlockPages(uint32_t firstPage) const {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(firstPage);
    return it == blocks_.end() ? 0 : it->second;
}

uint32_t PhysicalMemory::AllocatedPages() const {
    std::lock_guard lock(mutex_);
    uint32_t total = 0;
    for (const auto& [first, count] : blocks_) total += count;
    return total;
}

}  // namespace machine
