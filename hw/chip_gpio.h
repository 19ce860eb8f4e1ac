// The chip's general-purpose pins, and the card's audio source switched through them.
#pragma once

#include "hw/chip_registers.h"

class PelmoGpioPort {
public:
    PelmoGpioPort();
    virtual ~PelmoGpioPort();

    // GPIO_OUT_EN bits 23..0 := mask; bits 31..24 are kept.
    void SetGpioOutputEnable(DWORD mask);
    // GPIO_DATA bits firstBit..lastBit := the low bits of value. Nothing is written for
    // a bit number outside 0..31 or firstBit > lastBit.
    void SetGpioBits(int firstBit, int lastBit, DWORD value);

protected:
    CMutex gpioMutex;
};

class PelmoAudioMux : public PelmoGpioPort {
public:
    PelmoAudioMux();
    ~PelmoAudioMux() override;

    // Pins 0 to 3 become outputs; pins 1..0 := source (0..3).
    void SelectAudioSource(int source);

protected:
    CMutex audioMutex;
};
