#include "hw/chip_gpio.h"

PelmoGpioPort::PelmoGpioPort() {}

PelmoGpioPort::~PelmoGpioPort() {}

void PelmoGpioPort::SetGpioOutputEnable(DWORD mask) {
    PelmoComponentLock lock(gpioMutex);
    ChipWriteBits(BT848_GPIO_OUT_EN, 0x00FFFFFF, mask);
}

void PelmoGpioPort::SetGpioBits(int firstBit, int lastBit, DWORD value) {
    PelmoComponentLock lock(gpioMutex);
    // A negative bit number would shift by a negative count: refused like one above 31.
    if (firstBit < 0 || firstBit > 31 || lastBit > 31 || firstBit > lastBit) return;
    // In 64 bits, so that a field of all 32 bits makes its mask too.
    DWORD field = static_cast<DWORD>((1ULL << (lastBit - firstBit + 1)) - 1);
    ChipWriteBits(BT848_GPIO_DATA, field << firstBit, (value & field) << firstBit);
}

PelmoAudioMux::PelmoAudioMux() {}

PelmoAudioMux::~PelmoAudioMux() {}

void PelmoAudioMux::SelectAudioSource(int source) {
    PelmoComponentLock lock(audioMutex);
    SetGpioOutputEnable(0x0F);
    SetGpioBits(0, 1, static_cast<DWORD>(source));
}
