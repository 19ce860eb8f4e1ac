// The scaler: the capture window and the horizontal and vertical scaling, always
// programmed alike for both fields.
#pragma once

#include "hw/chip_registers.h"

class PelmoScaler {
public:
    PelmoScaler();
    virtual ~PelmoScaler();

    // Stores the unscaled horizontal delay and width; writes VACTIVE and VDELAY.
    void SetSourceWindow(int hDelayFull, int hActiveFull, int vDelay, int vActive);
    // Writes HACTIVE := width; stores the output lines per field.
    void SetOutputSize(int width, int fieldLines);
    // HDELAY, HSCALE and VSCALE from the stored values and the chip's HACTIVE and VACTIVE.
    void UpdateScaling();
    // The stored values from the chip's odd-field registers, then UpdateScaling().
    void ReadGeometry();

    // The stored geometry, for tests and diagnostics.
    int GetFullHDelay();
    int GetFullHActive();
    int GetFieldLines();

protected:
    CMutex scalerMutex;

private:
    // Writes one byte register of the odd field and copies it into the even field's.
    static void WriteOddAndCopy(DWORD odd, DWORD even, DWORD value);
    // The same for a field of the CROP pair, with either field leading.
    static void WriteCropBits(DWORD lead, DWORD follow, int shift, DWORD value);

    int fullHDelay;
    int fullHActive;
    int fieldLines;
};
