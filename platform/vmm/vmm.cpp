// The VMM memory services over the virtual PC's memory. A block's handle is its
// linear address, so the program can use the value the driver hands back both as a
// pointer and as the handle it frees the block with.
#include <mutex>

#include "platform/vmm/virtual_pc.h"
#include "platform/vmm/vxd.h"

namespace {
std::mutex g_callsMutex;
pelmo::platform::VmmCalls g_calls;
}  // namespace

pelmo::platform::VmmCalls pelmo::platform::LastVmmCalls() {
    std::lock_guard lock(g_callsMutex);
    return g_calls;
}

extern "C" DWORD _MapPhysToLinear(DWORD physAddr, DWORD nBytes, DWORD flags) {
    {
        std::lock_guard lock(g_callsMutex);
        g_calls.map = {g_calls.map.calls + 1, physAddr, nBytes, flags};
    }
    return pelmo::platform::VirtualPc().MapPhysToLinear(physAddr, nBytes);
}

extern "C" DWORD _PageAllocate(DWORD nPages, DWORD pType, DWORD vm, DWORD alignMask, DWORD minPhys,
                               DWORD maxPhys, DWORD* physAddr, DWORD flags) {
    {
        std::lock_guard lock(g_callsMutex);
        g_calls.allocate = {
            g_calls.allocate.calls + 1, nPages, pType, vm, alignMask, minPhys, maxPhys, flags,
            physAddr != nullptr};
    }
    // Without PAGEUSEALIGN the alignment and the physical range do not apply.
    if (!(flags & PAGEUSEALIGN)) {
        alignMask = 0;
        minPhys = 0;
        maxPhys = 0xFFFFFFFFu;
    }
    auto block = pelmo::platform::VirtualPc().AllocateContiguous(
        nPages, alignMask, minPhys, maxPhys, (flags & PAGEZEROINIT) != 0);
    if (!block) return 0;
    if (physAddr && (flags & PAGECONTIG)) *physAddr = block->physical;
    return block->linear;
}

extern "C" DWORD _PageFree(DWORD hMem, DWORD flags) {
    {
        std::lock_guard lock(g_callsMutex);
        g_calls.pageFree = {g_calls.pageFree.calls + 1, hMem, flags};
    }
    return pelmo::platform::VirtualPc().FreeContiguous(hMem) ? 1 : 0;
}
