// The card's I2C bus and the PLL tuner on it.
//
// Both lines are open drain: the chip and every device can only pull a line low, and
// the I2C register reads each line as the wired-AND of all that drive it. The chip's
// side is the last value written to bits 1 (SCL) and 0 (SDA) of the register; the
// devices react to every change of the lines as the bus carries them.
//
// The tuner answers at write address 0xC2. After the address, bytes come in pairs:
// a pair whose first byte has bit 7 clear is the divider (15 bits, high byte first),
// one whose first byte has bit 7 set is the control byte and the band byte. Each
// byte addressed to it is acknowledged (unless the tuner is built silent); any
// other address is left unanswered. Reads (0xC3) are not answered either: the
// system never reads the tuner.
//
// Tuned frequency = divider x 62,500 - 38,871,250 Hz, provided it lies in the band
// the band byte selects (0xA1 low, 0x90 mid, 0x30 high; any other byte selects
// none). The bands overlap by a megahertz each way, as a real tuner's do, so that
// the divider's rounding down never drops a carrier that sits on a band edge.
//
// On request the bus writes its two lines as a VCD file, timestamps in microseconds
// from the start of the trace, for a standard protocol decoder to check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace machine {

class CaptureCard;

class PllTuner {
public:
    static constexpr uint8_t kWriteAddress = 0xC2;
    static constexpr int64_t kIntermediateHz = 38871250;
    static constexpr int64_t kStepHz = 62500;

    enum class Band { None, Low, Mid, High };

    explicit PllTuner(bool acknowledges = true) : acknowledges_(acknowledges) {}

    // The bus levels after a change; returns the level the tuner now drives on SDA.
    int OnLines(int scl, int sda);
    int DrivenSda() const { return drivenSda_; }

    uint16_t Divider() const { return divider_; }
    uint8_t Control() const { return control_; }
    uint8_t BandByte() const { return bandByte_; }
    Band SelectedBand() const;
    // The picture-carrier frequency the tuner is set to, if the divider's frequency
    // lies in the selected band.
    std::optional<int64_t> TunedFrequency() const;
    // Bytes acknowledged so far, and commands (divider or control and band) taken.
    uint64_t AcknowledgedBytes() const { return acknowledgedBytes_; }
    uint64_t Commands() const { return commands_; }

private:
    void ByteReceived(uint8_t byte);

    bool acknowledges_;
    int scl_ = 1, sda_ = 1;
    int drivenSda_ = 1;
    bool inTransfer_ = false;  // between a start and a stop
    bool addressed_ = false;   // the address byte was ours
    bool ignoring_ = false;    // the address byte was someone else's
    int bitCount_ = 0;         // data bits of the current byte; 8 = acknowledge clock next
    bool inAcknowledge_ = false;
    uint8_t shift_ = 0;
    int pairIndex_ = 0;  // 0: first byte of a pair next, 1: its second
    uint8_t pairFirst_ = 0;

    uint16_t divider_ = 0;
    uint8_t control_ = 0;
    uint8_t bandByte_ = 0;
    uint64_t acknowledgedBytes_ = 0;
    uint64_t commands_ = 0;
};

class CardI2c {
public:
    using Clock = std::function<uint64_t()>;  // microseconds, monotonic

    // A clock of nullptr reads the host's monotonic clock.
    explicit CardI2c(bool tunerAcknowledges = true, Clock clock = nullptr);
    ~CardI2c();
    CardI2c(const CardI2c&) = delete;
    CardI2c& operator=(const CardI2c&) = delete;

    // Makes the card's I2C register this bus: writes drive the chip's lines, reads
    // give the wired-AND. The card must not outlive this object.
    void Install(CaptureCard& card);

    // What the chip drives (the low two bits of a register write).
    void ChipWrites(uint32_t value);
    // The lines as the bus carries them: bit 1 SCL, bit 0 SDA.
    uint32_t Lines() const;

    PllTuner Tuner() const;
    std::optional<int64_t> TunedFrequency() const;

    // Starts writing the lines to a VCD file (replacing a trace in progress);
    // false with a message when the file cannot be written.
    bool StartTrace(const std::string& path, std::string& error);
    // Ends the trace; false when any of it could not be written (a full disk, say).
    bool StopTrace();

private:
    uint32_t LinesLocked() const;
    void TraceLocked(uint32_t lines);

    mutable std::mutex mutex_;
    Clock clock_;
    int chipScl_ = 1, chipSda_ = 1;
    PllTuner tuner_;
    std::FILE* trace_ = nullptr;
    uint64_t traceStart_ = 0;
    uint32_t tracedLines_ = 3;
};

}  // namespace machine
