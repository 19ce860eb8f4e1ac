// A device that answers memory cycles in a range of physical address space.
#pragma once

#include <cstdint>

namespace machine {

class MmioDevice {
public:
    virtual ~MmioDevice() = default;
    // `offset` is relative to the start of the device's range.
    virtual uint32_t MmioRead32(uint32_t offset) = 0;
    virtual void MmioWrite32(uint32_t offset, uint32_t value) = 0;
    virtual void MmioWrite8(uint32_t offset, uint8_t value) = 0;
};

// Address space nobody decodes: reads float high, writes vanish.
class OpenBus final : public MmioDevice {
public:
    uint32_t MmioRead32(uint32_t) override { return 0xFFFFFFFFu; }
    void MmioWrite32(uint32_t, uint32_t) override {}
    void MmioWrite8(uint32_t, uint8_t) override {}
};

}  // namespace machine
