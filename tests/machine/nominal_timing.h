// The timing registers as the engine's set-up leaves them: PLL at 35,438,450 Hz
// (I 14, F 55,732, reference halved), generator from the PLL, 625 lines.
#pragma once

#include "machine/capture_card.h"

inline void SetNominalTiming(machine::CaptureCard& card) {
    namespace bt = machine::bt;
    card.MmioWrite32(bt::PLL_F_LO, 0xB4);
    card.MmioWrite32(bt::PLL_F_HI, 0xD9);
    card.MmioWrite32(bt::PLL_XCI, 0x8E);
    card.MmioWrite32(bt::TGCTRL, 0x08);
    card.MmioWrite32(bt::VTOTAL_HI, 2);
    card.MmioWrite32(bt::VTOTAL_LO, 0x70);
}

// The raw sample path as the set-up leaves it: COLOR_FMT 0xEE (format 14 for both
// fields), TEST 239.
inline void SetRawMode(machine::CaptureCard& card) {
    namespace bt = machine::bt;
    card.MmioWrite32(bt::COLOR_FMT, 0xEE);
    card.MmioWrite32(bt::TEST, 239);
}
