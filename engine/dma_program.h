// The chip's DMA program: one pass of raw samples per even field into the frame
// block, written word by word into the program block.
#pragma once

#include <concepts>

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

// The sizes the engine allocates: the frame block holds one spare piece that the
// program never writes, the program block leaves room to spare.
constexpr DWORD kFrameBlockBytes = 675 * kDmaPieceBytes;  // 691,200
constexpr DWORD kProgramBlockBytes = 7168;

// A physically contiguous block as the engine holds it: the program's address
// (below 4 GiB), the chip's address and the size in bytes.
struct DmaBlockView {
    DWORD linear;
    DWORD physical;
    DWORD size;
};

// Writes the 1,354 program words through program.linear, aimed at frame.physical;
// the rest of the program block is left alone. Refuses (FALSE, nothing written)
// a program block without an address or too small for the program, and a frame
// block too small for the 674 pieces or whose pieces would run past 4 GiB: the chip
// would store a pass into memory that is not ours.
BOOL WriteDmaProgram(const DmaBlockView& program, const DmaBlockView& frame);

// The same over any buffer type with the three fields (the driver's DmaBuffer).
template <class Block>
requires requires(const Block& b) {
    { b.linear } -> std::convertible_to<DWORD>;
    { b.physical } -> std::convertible_to<DWORD>;
    { b.size } -> std::convertible_to<DWORD>;
}
BOOL WriteDmaProgram(const Block& program, const Block& frame) {
    return WriteDmaProgram(
        DmaBlockView{static_cast<DWORD>(program.linear), static_cast<DWORD>(program.physical),
                     static_cast<DWORD>(program.size)},
        DmaBlockView{static_cast<DWORD>(frame.linear), static_cast<DWORD>(frame.physical),
                     static_cast<DWORD>(frame.size)});
}
