// Address space below 4 GiB. The program keeps addresses in 32-bit words (register
// window, DMA blocks, driver buffers), so whatever the virtual PC hands out as a linear
// address must be a real pointer that fits in a DWORD.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

class LowMapping {
public:
    enum class Access { None, ReadWrite };

    LowMapping() = default;
    // Reserves `bytes` (rounded up to pages) below 4 GiB; anonymous, so untouched pages
    // cost no memory. Throws std::runtime_error when no such range is free.
    LowMapping(size_t bytes, Access access);
    ~LowMapping();
    LowMapping(LowMapping&& other) noexcept;
    LowMapping& operator=(LowMapping&& other) noexcept;
    LowMapping(const LowMapping&) = delete;
    LowMapping& operator=(const LowMapping&) = delete;

    uint8_t* data() const { return base_; }
    size_t size() const { return size_; }
    uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base_)); }

    // Gives the pages' memory back; they read as zero afterwards.
    void Discard(size_t offset, size_t bytes);

private:
    void Release();
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace machine
