// The video decoder: input, standard, crystal, the PLL sampling clock, the timing
// generator's clock and line count, the test register and the decoder's status; and
// the colour format of the data the chip writes.
#pragma once

#include "hw/chip_registers.h"

class PelmoVideoDecoder {
public:
    PelmoVideoDecoder();
    virtual ~PelmoVideoDecoder();

    void SetInputMux(int mux);        // IFORM MUXSEL
    void SetVideoFormat(int format);  // IFORM FORMAT (3 = PAL B, D, G, H, I)
    void SetCrystal(int select);      // IFORM XTSEL (2 = XT1)
    void SetTimingClock(int source);  // TGCTRL TGCKI (1 = the PLL)
    void SetPllFrequency(int hz);
    // The frequency the PLL registers actually produce.
    int GetPllFrequency();
    void SetTotalLines(int lines);  // VTOTAL := lines - 1
    int GetTotalLines();
    void SetTestControl(int value);  // TEST
    void SetYcInput(BOOL on);        // COMP of both fields: 0 composite, 1 luma and chroma apart
    int IsVideoPresent();
    int IsHorizontalLocked();
    int Is625Lines();

protected:
    CMutex decoderMutex;
};

// The PLL register values for a frequency: reference halved (DIV2), post-divider
// 4 (POST4), integer part I and fraction F of the multiplier in 1/65,536.
struct PelmoPllSetting {
    int div2;
    int post4;
    int integer;
    int fraction;
};
PelmoPllSetting PelmoComputePll(int hz);

class PelmoColorFormat {
public:
    PelmoColorFormat();
    virtual ~PelmoColorFormat();

    // Odd field's format := format, then the even field's := the odd one's (14 = raw).
    void SetColorFormat(int format);

protected:
    CMutex colorFormatMutex;
};
