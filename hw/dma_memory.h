// A physically contiguous, page-locked block from DMAPOOL.
#pragma once

#include <cstddef>

#include "platform/kernel/wintypes.h"

struct DmaBuffer {
    DWORD linear;    // the program's address of the block, also its handle; 0 = no block
    DWORD physical;  // where the chip's DMA sees it
    DWORD size;      // bytes requested, set by the owner before allocating
};
// The allocation request writes linear and physical as one 8-byte block.
static_assert(offsetof(DmaBuffer, physical) == offsetof(DmaBuffer, linear) + 4);

inline BYTE* DmaBufferPointer(const DmaBuffer& buffer) {
    return reinterpret_cast<BYTE*>(static_cast<uintptr_t>(buffer.linear));
}

// Sizes of the system's two blocks.
#define DMA_FRAME_BUFFER_SIZE 691200
#define DMA_PROGRAM_BUFFER_SIZE 7168
