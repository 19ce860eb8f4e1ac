// Whether a usable video signal is present, from the decoder's and the capture
// control's status bits; the chip's HasSignal.
#pragma once

#include "hw/chip_capture.h"
#include "hw/chip_decoder.h"

// A: present and horizontally locked. B: present, even field, 625 lines and luma
// overflow, which a strong but not yet locked station shows. B is always read, also
// when strict. Each status read takes its own component's lock, one after another.
inline BOOL PelmoEvaluateSignal(PelmoVideoDecoder& decoder, PelmoCaptureControl& capture,
                                PelmoVbiControl& vbi, BOOL strict) {
    bool locked = decoder.IsVideoPresent() && decoder.IsHorizontalLocked();
    bool strong = decoder.IsVideoPresent() && capture.IsEvenField() && decoder.Is625Lines() &&
                  vbi.IsLumaOverflow();
    if (strict) return locked ? TRUE : FALSE;
    return (locked || strong) ? TRUE : FALSE;
}
