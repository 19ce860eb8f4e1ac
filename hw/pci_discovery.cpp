#include "hw/pci_discovery.h"

#include <cstdlib>

#include "hw/capture_chip.h"
#include "platform/kernel/device_loader.h"
#include "platform/ports/ports.h"
#include "util/error_box.h"
#include "util/lock_pumping.h"

namespace {

PciCandidateObserver g_candidateObserver = NULL;

struct SupportedChip {
    DWORD id;
    const char* name;
};

const SupportedChip kSupportedChips[] = {
    {0x0350109E, "Bt848"},
    {0x0351109E, "Bt849"},
    {0x036E109E, "Bt878"},
    {0x036F109E, "Bt879"},
};

}  // namespace

const char* SupportedChipName(DWORD id) {
    for (const SupportedChip& chip : kSupportedChips)
        if (chip.id == id) return chip.name;
    return NULL;
}

PciCandidateObserver SetPciCandidateObserver(PciCandidateObserver observer) {
    PciCandidateObserver previous = g_candidateObserver;
    g_candidateObserver = observer;
    return previous;
}

BOOL DmapoolRequest(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize) {
    HANDLE device = CreateFileA("\\\\.\\DMAPOOL.VXD", 0, 0, NULL, CREATE_ALWAYS,
                                FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (device == INVALID_HANDLE_VALUE) {
        ReportError("Couldn't load DMAPOOL VxD");
        std::exit(0);
    }
    DWORD returned = 0;
    BOOL result = DeviceIoControl(device, code, in, inSize, out, outSize, &returned, NULL);
    CloseHandle(device);
    return result;
}

RegisterWindow* PelmoCaptureChip::FindAndMapChip() {
    CSingleLock lock(&hardwareMutex);
    LockPumping(&lock, INFINITE);

    // Bus-major, then device, then function: the first supported chip with an assigned
    // base address wins.
    DWORD base = 0;
    for (DWORD index = 0; index < PCI_CANDIDATES; ++index) {
        DWORD address = PCI_CONFIG_ENABLE | (index << 8);
        _outpd(PCI_CONFIG_ADDRESS, address | PCI_REGISTER_ID);
        DWORD id = _inpd(PCI_CONFIG_DATA);
        if (SupportedChipName(id) == NULL) continue;
        _outpd(PCI_CONFIG_ADDRESS, address | PCI_REGISTER_BAR0);
        DWORD bar = _inpd(PCI_CONFIG_DATA);
        if (g_candidateObserver != NULL) g_candidateObserver(index, id, bar);
        bar &= ~PCI_BAR_TYPE_BITS;
        if (bar == 0) continue;  // not assigned: look further
        base = bar;
        break;
    }
    if (base == 0) return NULL;

    RegisterWindow* window = NULL;
    {
        CSingleLock request(&hardwareMutex);
        LockPumping(&request, INFINITE);
        DWORD range[2] = {base, RegisterWindow::kSize};
        DWORD linear = 0;
        if (DmapoolRequest(DMAPOOL_MAP_PHYSICAL, range, sizeof range, &linear, sizeof linear))
            window = reinterpret_cast<RegisterWindow*>(static_cast<uintptr_t>(linear));
    }
    return window;
}

BOOL PelmoCaptureChip::IsHardwarePresent() {
    CSingleLock lock(&hardwareMutex);
    LockPumping(&lock, INFINITE);
    return g_registerWindow != NULL;
}
