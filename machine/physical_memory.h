// Physical RAM of the virtual PC. It lives in one reservation below 4 GiB, so the
// linear alias of physical address p is simply base + p and fits in a DWORD; only
// pages that are touched cost host memory. A contiguous page allocator serves the
// VMM's page allocation.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "machine/low_mapping.h"

namespace machine {

class PhysicalMemory {
public:
    static constexpr uint32_t kPageSize = 4096;
    // The first megabyte belongs to the firmware and the real-mode system.
    static constexpr uint32_t kFirstAllocatablePage = 0x100;
    // Fresh pages are filled with this byte: a block's contents are not initialised,
    // and a reader that forgets to write first sees an unmistakable pattern.
    static constexpr uint8_t kFreshPageByte = 0xA5;

    explicit PhysicalMemory(uint64_t bytes);

    uint32_t Bytes() const { return static_cast<uint32_t>(ram_.size()); }
    uint32_t Pages() const { return Bytes() / kPageSize; }
    // Linear address of physical address 0.
    uint32_t LinearBase() const { return ram_.address(); }

    bool Contains(uint64_t physical, uint64_t length) const {
        return length && physical < Bytes() && length <= Bytes() - physical;
    }
    // Host pointer to [physical, physical + length), or nullptr outside RAM.
    uint8_t* PointerTo(uint32_t physical, uint32_t length = 1) const {
        return Contains(physical, length) ? ram_.data() + physical : nullptr;
    }
    uint32_t LinearOf(uint32_t physical) const { return LinearBase() + physical; }
    // Physical address of a linear address inside RAM's alias.
    std::optional<uint32_t> PhysicalOf(uint32_t linear) const;

    // `count` contiguous free pages whose first page number is a multiple of
    // alignMask + 1 and which all lie in [minPage, maxPage]. Returns the first page.
    // The pages are filled with kFreshPageByte, or zeros when `zeroFill`.
    std::optional<uint32_t> AllocatePages(uint32_t count, uint32_t alignMask, uint32_t minPage,
                                          uint32_t maxPage, bool zeroFill);
    // Frees the block that starts at `firstPage`; false when no block starts there.
    bool FreePages(uint32_t firstPage);
    // Pages of the block starting at `firstPage`, 0 when none starts there.
    uint32_t BlockPages(uint32_t firstPage) const;
    uint32_t AllocatedPages() const;

private:
    LowMapping ram_;
    mutable std::mutex mutex_;
    std::vector<bool> used_;
    std::map<uint32_t, uint32_t> blocks_;  // first page -> page count
};

}  // namespace machine
