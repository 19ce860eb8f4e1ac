// Capture control: field status and counter, capture, FIFO and DMA enable, field
// alignment and decimation; the DMA program's start address; the VBI bits.
#pragma once

#include "hw/chip_registers.h"

// A plain member of the chip, not a base: no virtual functions at all.
class PelmoCaptureControl {
public:
    PelmoCaptureControl();

    int IsEvenField();    // DSTATUS FIELD
    int GetFieldCount();  // FCAP, 0..255
    // Both fields captured or neither: CAPTURE_ODD := on, then CAPTURE_EVEN := CAPTURE_ODD.
    void SetCapture(BOOL on);
    void SetFifoEnable(BOOL on);
    void SetRiscEnable(BOOL on);
    void SetFieldAlign(BOOL on);
    // DEC_RAT := rate, doubled when the chip decimates by field (DEC_FIELD).
    void SetDecimation(int rate);

private:
    CMutex captureMutex;
};

class PelmoRiscControl {
public:
    PelmoRiscControl();
    virtual ~PelmoRiscControl();

    // RISC_STRT_ADD := physical address of the program's first instruction.
    void SetProgramAddress(DWORD physical);

protected:
    CMutex riscMutex;
};

class PelmoVbiControl {
public:
    PelmoVbiControl();
    virtual ~PelmoVbiControl();

    int IsLumaOverflow();            // DSTATUS LOF
    void SetExtendedFrame(BOOL on);  // VBI_PACK_DEL EXT_FRAME: raw data for the whole field

protected:
    CMutex vbiMutex;
};
