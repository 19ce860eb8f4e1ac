// What a virtual device driver sees of the system: the VMM services it may call, the
// device descriptor block it exports, the control messages and the DeviceIoControl
// parameter block. A driver includes this header and nothing else.
#pragma once

#include <cstdint>

#include "platform/kernel/wintypes.h"

extern "C" {

// Memory services of the virtual machine manager.
// Linear address for a physical range; 0xFFFFFFFF on failure. Never undone.
DWORD _MapPhysToLinear(DWORD physAddr, DWORD nBytes, DWORD flags);
// Allocates nPages pages; returns the memory handle (on this system also the block's
// linear address) and stores the first page's physical address in *physAddr when
// PAGECONTIG is given. 0 on failure.
DWORD _PageAllocate(DWORD nPages, DWORD pType, DWORD vm, DWORD alignMask, DWORD minPhys,
                    DWORD maxPhys, DWORD* physAddr, DWORD flags);
// Frees a block by its handle; nonzero on success.
DWORD _PageFree(DWORD hMem, DWORD flags);

}  // extern "C"

#define PG_VM 0
#define PG_SYS 1
#define PG_HOOKED 7

#define PAGEZEROINIT 0x00000001
#define PAGEUSEALIGN 0x00000002
#define PAGECONTIG 0x00000004
#define PAGEFIXED 0x00000008

#define MAP_PHYS_FAILED 0xFFFFFFFFu

// Control messages.
#define SYS_DYNAMIC_DEVICE_INIT 0x1B
#define SYS_DYNAMIC_DEVICE_EXIT 0x1C
#define W32_DEVICEIOCONTROL 0x23

// DeviceIoControl codes the system itself sends.
#define DIOC_OPEN 0
#define DIOC_GETVERSION 0
#define DIOC_CLOSEHANDLE (-1)

#define UNDEFINED_DEVICE_ID 0
#define UNDEFINED_INIT_ORDER 0x80000000u
#define DDK_VERSION 0x0400

// Device descriptor block signatures.
#define DDB_SIGNATURE_PREV 0x50726576u  // "verP"
#define DDB_SIGNATURE_RSV1 0x52737631u  // "1vsR"
#define DDB_SIGNATURE_RSV2 0x52737632u
#define DDB_SIGNATURE_RSV3 0x52737633u

// Parameter block of a W32_DEVICEIOCONTROL message. Addresses are 32-bit linear
// addresses of the calling program.
struct DIOCPARAMETERS {
    DWORD Internal1;
    DWORD VMHandle;
    DWORD Internal2;
    DWORD dwIoControlCode;
    DWORD lpvInBuffer;
    DWORD cbInBuffer;
    DWORD lpvOutBuffer;
    DWORD cbOutBuffer;
    DWORD lpcbBytesReturned;
    DWORD lpoOverlapped;
    DWORD hDevice;
    DWORD tagProcess;
};
static_assert(sizeof(DIOCPARAMETERS) == 48);

// What a VxD procedure leaves for its caller: EAX and the carry flag.
struct VXD_RESULT {
    DWORD eax;
    DWORD carry;
};

// Control procedure: the message in EAX, the virtual machine in EBX, the parameter
// block in ESI (W32_DEVICEIOCONTROL only, else null).
typedef VXD_RESULT (*PFN_VXD_CONTROL)(DWORD message, DWORD vm, DIOCPARAMETERS* params);

// The device descriptor block, 0x50 bytes.
struct VxD_Desc_Block {
    DWORD DDB_Next;
    WORD DDB_SDK_Version;
    WORD DDB_Req_Device_Number;
    BYTE DDB_Dev_Major_Version;
    BYTE DDB_Dev_Minor_Version;
    WORD DDB_Flags;
    char DDB_Name[8];
    DWORD DDB_Init_Order;
    DWORD DDB_Control_Proc;
    DWORD DDB_V86_API_Proc;
    DWORD DDB_PM_API_Proc;
    DWORD DDB_V86_API_CSIP;
    DWORD DDB_PM_API_CSIP;
    DWORD DDB_Reference_Data;
    DWORD DDB_Service_Table_Ptr;
    DWORD DDB_Service_Table_Size;
    DWORD DDB_Win32_Service_Table;
    DWORD DDB_Prev;
    DWORD DDB_Size;
    DWORD DDB_Reserved1;
    DWORD DDB_Reserved2;
    DWORD DDB_Reserved3;
};
static_assert(sizeof(VxD_Desc_Block) == 0x50);

// Addresses inside a driver image are 32-bit fields, too narrow for this system's
// pointers. The image stores them relative to its device block, the one fix-up rule
// of this platform; a zero field stays null.
inline void* VxdFixup(const void* ddb, DWORD field) {
    if (field == 0) return nullptr;
    return const_cast<char*>(static_cast<const char*>(ddb)) + static_cast<int32_t>(field);
}
