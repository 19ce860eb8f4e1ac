// DMAPOOL: maps physical memory into the calling program and hands out page-locked,
// physically contiguous blocks. It keeps no state: every request is answered from its
// arguments, and the program loads it, sends one request and unloads it again.
#include "platform/vmm/vxd.h"

#define DMAPOOL_PROC extern "C" __attribute__((visibility("hidden"), used))

extern "C" const VxD_Desc_Block DMAPOOL_DDB;
extern "C" __attribute__((visibility("hidden"))) const DWORD DMAPOOL_Requests[];

// The device descriptor block and, directly behind it, the request table indexed by
// request code + 1. Address fields hold offsets from the block (VxdFixup), fixed when
// the image is linked.
asm(R"(
    .section .rodata.dmapool, "a"
    .balign 16
    .globl DMAPOOL_DDB
    .type DMAPOOL_DDB, @object
    .size DMAPOOL_DDB, 0x50
DMAPOOL_DDB:
    .long 0                                 # next
    .short 0x0400                           # SDK version
    .short 0                                # no device number
    .byte 1, 0                              # version 1.0
    .short 0x8000                           # flags
    .ascii "DMAPOOL "                       # name
    .long 0x80000000                        # undefined initialisation order
    .long DMAPOOL_Control - DMAPOOL_DDB     # control procedure
    .long 0, 0, 0, 0                        # V86 and protected-mode API procedures and entry points
    .long 0                                 # reference data
    .long 0, 0                              # service table and its size
    .long 0                                 # Win32 service table
    .long 0x50726576                        # signature
    .long 0x50                              # size of the block
    .long 0x52737631, 0x52737632, 0x52737633
    .globl DMAPOOL_Requests
    .hidden DMAPOOL_Requests
    .type DMAPOOL_Requests, @object
    .size DMAPOOL_Requests, 20
DMAPOOL_Requests:
    .long DMAPOOL_Close - DMAPOOL_DDB       # -1
    .long DMAPOOL_GetVersion - DMAPOOL_DDB  # 0
    .long DMAPOOL_MapPhysical - DMAPOOL_DDB # 1
    .long DMAPOOL_Allocate - DMAPOOL_DDB    # 2
    .long DMAPOOL_Free - DMAPOOL_DDB        # 3
    .text
)");

namespace {

constexpr DWORD kRequestCount = 5;
constexpr DWORD kPageShift = 12;
constexpr DWORD kHighestPage = 0x10000;  // first 256 MB, where every bus master reaches

typedef VXD_RESULT (*PFN_REQUEST)(DIOCPARAMETERS* params);

DWORD* Word(DWORD linear) { return reinterpret_cast<DWORD*>(static_cast<uintptr_t>(linear)); }

// The program always passes buffers of exactly the documented sizes; anything shorter
// is refused rather than read or written past its end.
bool Fits(const DIOCPARAMETERS* p, DWORD in, DWORD out) {
    return (in == 0 || (p->lpvInBuffer && p->cbInBuffer >= in)) &&
           (out == 0 || (p->lpvOutBuffer && p->cbOutBuffer >= out));
}

constexpr VXD_RESULT kBadBuffers = {ERROR_INVALID_PARAMETER, 0};

}  // namespace

DMAPOOL_PROC VXD_RESULT DMAPOOL_Close(DIOCPARAMETERS*) { return {0, 0}; }

DMAPOOL_PROC VXD_RESULT DMAPOOL_GetVersion(DIOCPARAMETERS* p) {
    if (p->cbOutBuffer >= 4 && p->lpvOutBuffer) {
        *Word(p->lpvOutBuffer) =
            DWORD{DMAPOOL_DDB.DDB_Dev_Major_Version} * 256 + DMAPOOL_DDB.DDB_Dev_Minor_Version;
        if (p->lpcbBytesReturned) *Word(p->lpcbBytesReturned) = 4;
    }
    return {0, 0};
}

DMAPOOL_PROC VXD_RESULT DMAPOOL_MapPhysical(DIOCPARAMETERS* p) {
    if (!Fits(p, 8, 4)) return kBadBuffers;
    const DWORD* in = Word(p->lpvInBuffer);
    DWORD linear = _MapPhysToLinear(in[0], in[1], 0);
    *Word(p->lpvOutBuffer) = linear == MAP_PHYS_FAILED ? 0 : linear;
    return {0, 1};
}

DMAPOOL_PROC VXD_RESULT DMAPOOL_Allocate(DIOCPARAMETERS* p) {
    if (!Fits(p, 4, 8)) return kBadBuffers;
    DWORD pages = (*Word(p->lpvInBuffer) + 4095) >> kPageShift;
    DWORD physical = 0;
    DWORD handle = _PageAllocate(pages, PG_SYS, 0, 0, 0, kHighestPage, &physical,
                                 PAGEUSEALIGN | PAGECONTIG | PAGEFIXED);
    DWORD* out = Word(p->lpvOutBuffer);
    out[0] = handle;
    out[1] = physical;
    return {0, 1};
}

DMAPOOL_PROC VXD_RESULT DMAPOOL_Free(DIOCPARAMETERS* p) {
    if (!Fits(p, 4, 0)) return kBadBuffers;
    _PageFree(*Word(p->lpvInBuffer), 0);
    return {0, 1};
}

DMAPOOL_PROC VXD_RESULT DMAPOOL_Control(DWORD message, DWORD /*vm*/, DIOCPARAMETERS* params) {
    switch (message) {
        case SYS_DYNAMIC_DEVICE_INIT:
        case SYS_DYNAMIC_DEVICE_EXIT: return {0, 0};
        case W32_DEVICEIOCONTROL: {
            DWORD index = params->dwIoControlCode + 1;
            if (index >= kRequestCount) return {ERROR_INVALID_FUNCTION, 0};
            auto handler =
                reinterpret_cast<PFN_REQUEST>(VxdFixup(&DMAPOOL_DDB, DMAPOOL_Requests[index]));
            return handler(params);
        }
        default: return {message, 0};
    }
}
