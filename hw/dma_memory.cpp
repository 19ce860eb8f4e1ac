#include "hw/dma_memory.h"

#include <cstdlib>

#include "hw/capture_chip.h"
#include "hw/pci_discovery.h"
#include "util/error_box.h"
#include "util/lock_pumping.h"

void PelmoCaptureChip::AllocateDmaBuffer(DmaBuffer& buffer) {
    CSingleLock lock(&hardwareMutex);
    LockPumping(&lock, INFINITE);
    // The driver writes straight into the record: linear, then physical.
    BOOL ok = DmapoolRequest(DMAPOOL_ALLOCATE, &buffer.size, sizeof buffer.size, &buffer.linear,
                             sizeof buffer.linear + sizeof buffer.physical);
    // A failed allocation comes back as success with zeros.
    if (!ok || buffer.linear == 0) {
        ReportError("Couldn't allocate physical memory buffer");
        std::exit(0);
    }
}

void PelmoCaptureChip::FreeDmaBuffer(DmaBuffer& buffer) {
    CSingleLock lock(&hardwareMutex);
    LockPumping(&lock, INFINITE);
    DmapoolRequest(DMAPOOL_FREE, &buffer.linear, sizeof buffer.linear, NULL, 0);
    buffer.linear = 0;
    buffer.physical = 0;
    buffer.size = 0;
}
