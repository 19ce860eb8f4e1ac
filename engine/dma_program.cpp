#include "engine/dma_program.h"

#include <cstdint>
#include <cstring>

namespace {

// The chip reads its program little-endian, whatever the host.
void PutWord(BYTE* at, DWORD value) {
    BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                     static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    std::memcpy(at, bytes, 4);
}

}  // namespace

BOOL WriteDmaProgram(const DmaBuffer& program, const DmaBuffer& frame) {
    if (program.linear == 0 || program.size < kDmaProgramBytes) return FALSE;
    if (frame.size < kDmaPieces * kDmaPieceBytes) return FALSE;
    if (frame.physical > 0xFFFFFFFFu - (kDmaPieces * kDmaPieceBytes - 1)) return FALSE;

    BYTE* words = DmaBufferPointer(program);
    DWORD n = 0;
    auto put = [&](DWORD instruction, DWORD operand) {
        PutWord(words + 4 * n, instruction);
        PutWord(words + 4 * (n + 1), operand);
        n += 2;
    };
    put(kRiscSyncVre, 0);
    put(kRiscSyncFm1, 0);
    for (DWORD k = 0; k < kDmaPieces; ++k)
        put(kRiscWritePiece, frame.physical + k * kDmaPieceBytes);
    put(kRiscJump, program.physical);
    return TRUE;
}
