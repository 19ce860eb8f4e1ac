// The chip's DMA program: one pass of raw samples per even field into the frame
// block, written word by word into the program block.
#pragma once

#include "hw/dma_memory.h"
#include "platform/kernel/wintypes.h"

// Instruction words.
constexpr DWORD kRiscSyncVre = 0x80008004;     // SYNC, RESYNC, status VRE: wait for the even field
constexpr DWORD kRiscSyncFm1 = 0x80000006;     // SYNC, status FM1: packed data follows
constexpr DWORD kRiscWritePiece = 0x1C000400;  // WRITE, SOL, EOL, 1,024 bytes
constexpr DWORD kRiscJump = 0x7C000000;        // JUMP back to the start

constexpr DWORD kDmaPieceBytes = 1024;
constexpr DWORD kDmaPieces = 674;
constexpr DWORD kDmaProgramWords = 4 + 2 * kDmaPieces + 2;  // 1,354
constexpr DWORD kDmaProgramBytes = kDmaProgramWords * 4;    // 5,416

// Writes the 1,354 program words through program.linear, aimed at frame.physical;
// the rest of the program block is left alone. Refuses (FALSE, nothing written)
// a program block without an address or too small for the program, and a frame
// block too small for the 674 pieces or whose pieces would run past 4 GiB: the chip
// would store a pass into memory that is not ours. The engine allocates the blocks
// at DMA_PROGRAM_BUFFER_SIZE and DMA_FRAME_BUFFER_SIZE (the frame block holds one
// spare piece that the program never writes, the program block room to spare).
BOOL WriteDmaProgram(const DmaBuffer& program, const DmaBuffer& frame);
