#include "platform/ports/mmio.h"

#include <cstdint>

#include "platform/vmm/virtual_pc.h"

namespace {
// Windows live below 4 GiB; a wider address cannot be one.
bool Linear32(const volatile void* p, uint32_t& linear) {
    auto address = reinterpret_cast<uintptr_t>(p);
    linear = static_cast<uint32_t>(address);
    return address <= 0xFFFFFFFFu;
}
}  // namespace

ULONG READ_REGISTER_ULONG(volatile ULONG* reg) {
    uint32_t linear = 0;
    uint32_t value = 0;
    if (Linear32(reg, linear) && pelmo::platform::VirtualPc().MmioRead32(linear, value))
        return value;
    return *reg;
}

void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) {
    uint32_t linear = 0;
    if (Linear32(reg, linear) && pelmo::platform::VirtualPc().MmioWrite32(linear, value)) return;
    *reg = value;
}

void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value) {
    uint32_t linear = 0;
    if (Linear32(reg, linear) && pelmo::platform::VirtualPc().MmioWrite8(linear, value)) return;
    *reg = value;
}
