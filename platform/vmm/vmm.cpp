// The VMM memory services over the virtual PC's memory. A block's handle is its
// linear address, so the program can use the value the driver hands back both as a
// pointer and as the handle it frees the block with.
#include "platform/vmm/virtual_pc.h"
#include "platform/vmm/vxd.h"

extern "C" DWORD _MapPhysToLinear(DWORD physAddr, DWORD nBytes, DWORD /*flags*/) {
    return pelmo::platform::VirtualPc().MapPhysToLinear(physAddr, nBytes);
}

extern "C" DWORD _PageAllocate(DWORD nPages, DWORD /*pType*/, DWORD /*vm*/, DWORD alignMask, DWORD minPhys,
                               DWORD maxPhys, DWORD* physAddr, DWORD flags) {
    // Without PAGEUSEALIGN the alignment and the physical range do not apply.
    if (!(flags & PAGEUSEALIGN)) {
        alignMask = 0;
        minPhys = 0;
        maxPhys = 0xFFFFFFFFu;
    }
    auto block = pelmo::platform::VirtualPc().AllocateContiguous(nPages, alignMask, minPhys, maxPhys,
                                                                 (flags & PAGEZEROINIT) != 0);
    if (!block) return 0;
    if (physAddr && (flags & PAGECONTIG)) *physAddr = block->physical;
    return block->linear;
}

extern "C" DWORD _PageFree(DWORD hMem, DWORD /*flags*/) {
    return pelmo::platform::VirtualPc().FreeContiguous(hMem) ? 1 : 0;
}
