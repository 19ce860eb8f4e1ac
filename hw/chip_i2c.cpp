#include "hw/chip_i2c.h"

#include "hw/chip_clock.h"

PelmoI2cBus::PelmoI2cBus() : lineShadow(0) {}

PelmoI2cBus::~PelmoI2cBus() {}

void PelmoI2cBus::WaitForLine(DWORD bit, int level) {
    PelmoStopwatch watch;
    // The time is looked at first, then the line, while the time is not up.
    while (watch.ElapsedMicroseconds() < I2C_LINE_WAIT_MICROSECONDS) {
        if (((ChipRead(BT848_I2C) & bit) ? 1 : 0) == level) break;
    }
}

void PelmoI2cBus::SetSda(int level) {
    PelmoComponentLock lock(busMutex);
    if (!ChipPresent()) return;
    lineShadow = (lineShadow & ~BT848_I2C_SDA) | ((level & 1) ? BT848_I2C_SDA : 0);
    ChipWrite(BT848_I2C, lineShadow);
    WaitMicroseconds(I2C_STEP_MICROSECONDS);
}

void PelmoI2cBus::SetScl(int level) {
    PelmoComponentLock lock(busMutex);
    if (!ChipPresent()) return;
    lineShadow = (lineShadow & ~BT848_I2C_SCL) | ((level & 1) ? BT848_I2C_SCL : 0);
    ChipWrite(BT848_I2C, lineShadow);
    // A device may hold the clock low to slow the bus down.
    WaitForLine(BT848_I2C_SCL, level & 1);
    WaitMicroseconds(I2C_STEP_MICROSECONDS);
}

void PelmoI2cBus::Delay() {
    PelmoComponentLock lock(busMutex);
    WaitMicroseconds(I2C_STEP_MICROSECONDS);
}

void PelmoI2cBus::Start() {
    PelmoComponentLock lock(busMutex);
    SetSda(1);
    SetScl(1);
    SetSda(0);
    SetScl(0);
}

void PelmoI2cBus::Stop() {
    PelmoComponentLock lock(busMutex);
    SetScl(0);
    SetSda(0);
    SetScl(1);
    SetSda(1);
}

void PelmoI2cBus::WriteByte(int value) {
    PelmoComponentLock lock(busMutex);
    if (!ChipPresent()) return;
    for (int bit = 7; bit >= 0; --bit) {
        SetScl(0);
        SetSda((value >> bit) & 1);
        SetScl(1);
    }
    // Acknowledge: release the data line and let the receiver pull it low.
    SetScl(0);
    WaitMicroseconds(I2C_STEP_MICROSECONDS);
    SetSda(1);
    WaitForLine(BT848_I2C_SDA, 0);
    SetScl(1);
    SetScl(0);
}

void PelmoI2cBus::ResetBus() {
    PelmoComponentLock lock(busMutex);
    if (!ChipPresent()) return;
    // Both lines pulled low for an instant.
    g_registerWindow->WriteByte(BT848_I2C, 0);
    SetSda(1);
    SetScl(1);
    SetSda(0);
    SetScl(0);
    SetScl(0);
    SetSda(0);
    SetScl(1);
    SetSda(1);
}

PelmoTuner::PelmoTuner() : frequency(0) {}

PelmoTuner::~PelmoTuner() {}

BOOL PelmoTuner::SetFrequency(int hz) {
    PelmoComponentLock lock(tunerMutex);
    // The upper bound of each band belongs to it.
    int band;
    if (hz < TUNER_LOWEST_HZ || hz > TUNER_HIGHEST_HZ) return FALSE;
    if (hz <= TUNER_LOW_BAND_TOP_HZ)
        band = TUNER_BAND_LOW;
    else if (hz <= TUNER_MID_BAND_TOP_HZ)
        band = TUNER_BAND_MID;
    else
        band = TUNER_BAND_HIGH;
    // The oscillator runs the intermediate frequency above the carrier, in 62.5 kHz steps.
    int divider = (hz + TUNER_IF_HZ) / TUNER_STEP_HZ;
    frequency = hz;

    Start();
    WriteByte(TUNER_ADDRESS);
    WriteByte((divider >> 8) & 0xFF);
    WriteByte(divider & 0xFF);
    Stop();

    Start();
    WriteByte(TUNER_ADDRESS);
    WriteByte(TUNER_CONTROL);
    WriteByte(band);
    Stop();
    return TRUE;
}

int PelmoTuner::GetFrequency() {
    PelmoComponentLock lock(tunerMutex);
    return frequency;
}
