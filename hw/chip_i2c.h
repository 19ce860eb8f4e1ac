// The I2C bus the chip exposes as two bits of its I2C register, driven bit by bit
// and timed with the microsecond clock, and the PLL tuner on it.
#pragma once

#include "hw/chip_registers.h"

// Every change of a line holds this long.
constexpr ULONGLONG I2C_STEP_MICROSECONDS = 10;
// Longest wait for a released line to read back at the wanted level.
constexpr ULONGLONG I2C_LINE_WAIT_MICROSECONDS = 500000;

class PelmoI2cBus {
public:
    PelmoI2cBus();
    virtual ~PelmoI2cBus();

    void SetSda(int level);
    void SetScl(int level);
    void Delay();
    void Start();
    void Stop();
    // Eight data bits, most significant first, then one acknowledge clock; a missing
    // acknowledge only costs the line wait.
    void WriteByte(int value);
    // A start and a stop condition, leaving both lines released.
    void ResetBus();

protected:
    CMutex busMutex;

private:
    // Waits until register bit `bit` reads level, or the line wait has passed.
    static void WaitForLine(DWORD bit, int level);

    // The last value written to the I2C register; only bits 1 and 0 ever change.
    DWORD lineShadow;
};

// Tuner command.
constexpr int TUNER_ADDRESS = 0xC2;
constexpr int TUNER_CONTROL = 0xCE;
constexpr int TUNER_IF_HZ = 38871250;
constexpr int TUNER_STEP_HZ = 62500;
constexpr int TUNER_LOWEST_HZ = 41000000;
constexpr int TUNER_LOW_BAND_TOP_HZ = 160000000;
constexpr int TUNER_MID_BAND_TOP_HZ = 454000000;
constexpr int TUNER_HIGHEST_HZ = 880000000;
constexpr int TUNER_BAND_LOW = 0xA1;
constexpr int TUNER_BAND_MID = 0x90;
constexpr int TUNER_BAND_HIGH = 0x30;

class PelmoTuner : public PelmoI2cBus {
public:
    PelmoTuner();
    ~PelmoTuner() override;

    // Tunes to a picture carrier; FALSE, with no bus traffic and nothing remembered,
    // outside 41,000,000 ... 880,000,000 Hz.
    BOOL SetFrequency(int hz);
    // The last frequency SetFrequency accepted; 0 before the first.
    int GetFrequency();

protected:
    CMutex tunerMutex;

private:
    int frequency;
};
