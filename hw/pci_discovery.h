// PCI configuration access through the host bridge's ports, the supported chips, and
// the one way every DMAPOOL request is issued.
#pragma once

#include "platform/kernel/wintypes.h"

#define PCI_CONFIG_ADDRESS 0xCF8
#define PCI_CONFIG_DATA 0xCFC
#define PCI_CONFIG_ENABLE 0x80000000u
#define PCI_REGISTER_ID 0x00
#define PCI_REGISTER_BAR0 0x10
#define PCI_BAR_TYPE_BITS 0x0000000Fu
#define PCI_CANDIDATES 0x10000

// DMAPOOL request codes.
#define DMAPOOL_MAP_PHYSICAL 1
#define DMAPOOL_ALLOCATE 2
#define DMAPOOL_FREE 3

// "Bt848" ... "Bt879" for the value of configuration register 0x00 of a supported chip,
// NULL for anything else.
const char* SupportedChipName(DWORD id);

// Opens "\\.\DMAPOOL.VXD", issues one DeviceIoControl and closes the handle again.
// When the driver cannot be opened, shows "Couldn't load DMAPOOL VxD" and ends the
// process with exit code 0. Returns what DeviceIoControl returned. The caller holds
// the chip's hardware mutex.
BOOL DmapoolRequest(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize);

// Lets a tool watch the search: called for every supported chip the search meets,
// with its candidate index and the values it read from registers 0x00 and 0x10.
typedef void (*PciCandidateObserver)(DWORD index, DWORD id, DWORD bar);
PciCandidateObserver SetPciCandidateObserver(PciCandidateObserver observer);
