// PelmoCaptureChip: the program's driver for one Bt848/849/878/879. It searches for the
// chip when constructed and owns the hardware mutex that serialises the search, the
// presence test and every DMAPOOL request.
#pragma once

#include "hw/chip_capture.h"
#include "hw/chip_decoder.h"
#include "hw/chip_gpio.h"
#include "hw/chip_i2c.h"
#include "hw/chip_scaler.h"
#include "hw/chip_signal.h"
#include "hw/dma_memory.h"
#include "hw/register_window.h"
#include "platform/fw/afx.h"
#include "platform/fw/csync.h"

class PelmoCaptureChip : public PelmoAudioMux,
                         public PelmoVbiControl,
                         public PelmoColorFormat,
                         public PelmoVideoDecoder,
                         public PelmoRiscControl,
                         public PelmoScaler,
                         public PelmoTuner {
public:
    // Never fails: without hardware the object exists and IsHardwarePresent() is FALSE.
    PelmoCaptureChip();
    // Writes no register, releases no mapping, frees no buffer.
    ~PelmoCaptureChip() override;

    BOOL IsHardwarePresent();

    // Fills linear and physical for buffer.size bytes; ends the process on failure.
    void AllocateDmaBuffer(DmaBuffer& buffer);
    // Gives the block back and empties the record, whatever the driver said.
    void FreeDmaBuffer(DmaBuffer& buffer);

    // Whether a usable video signal is present; strict asks for horizontal lock.
    BOOL HasSignal(BOOL strict) {
        return PelmoEvaluateSignal(*this, captureControl, *this, strict);
    }

    // The capture control's operations, reached through the chip like every other.
    int IsEvenField() { return captureControl.IsEvenField(); }
    int GetFieldCount() { return captureControl.GetFieldCount(); }
    void SetCapture(BOOL on) { captureControl.SetCapture(on); }
    void SetFifoEnable(BOOL on) { captureControl.SetFifoEnable(on); }
    void SetRiscEnable(BOOL on) { captureControl.SetRiscEnable(on); }
    void SetFieldAlign(BOOL on) { captureControl.SetFieldAlign(on); }
    void SetDecimation(int rate) { captureControl.SetDecimation(rate); }

    PelmoCaptureControl captureControl;
    CMutex hardwareMutex;

private:
    RegisterWindow* FindAndMapChip();
};
