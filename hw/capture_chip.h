// PelmoCaptureChip: the program's driver for one Bt848/849/878/879. It searches for the
// chip when constructed and owns the hardware mutex that serialises the search, the
// presence test and every DMAPOOL request.
#pragma once

#include "hw/dma_memory.h"
#include "hw/register_window.h"
#include "platform/fw/afx.h"
#include "platform/fw/csync.h"

class PelmoCaptureChip {
public:
    // Never fails: without hardware the object exists and IsHardwarePresent() is FALSE.
    PelmoCaptureChip();
    // Writes no register, releases no mapping, frees no buffer.
    virtual ~PelmoCaptureChip();

    BOOL IsHardwarePresent();

    // Fills linear and physical for buffer.size bytes; ends the process on failure.
    void AllocateDmaBuffer(DmaBuffer& buffer);
    // Gives the block back and empties the record, whatever the driver said.
    void FreeDmaBuffer(DmaBuffer& buffer);

    CMutex hardwareMutex;

private:
    RegisterWindow* FindAndMapChip();
};
