// The card's DMA engine: runs the chip's program from RISC_STRT_ADD while RISC and
// FIFO are enabled (GPIO_DMA_CTL) and capture is on (CAP_CTL), storing the sample
// stream into physical memory as simulated time passes.
//
// Instructions (a word and its operand each):
//   SYNC  (opcode 8): status VRE (4) waits for the start of the next even field of
//         the timing generator and starts the sample stream there; FM1 (6) goes on
//         at once. RESYNC (bit 15) is accepted.
//   WRITE (opcode 1): stores the next byte-count (bits 11..0) samples of the stream
//         at the operand's physical address; SOL and EOL are accepted.
//   JUMP  (opcode 7): goes on at the operand's physical address.
// The stream is the aerial's raw samples only while the chip is in its raw mode as the
// program's set-up leaves it: COLOR_FMT's even-field format 14 (raw 8-bit, the field
// a pass is taken from) and TEST = 239. In any other mode every byte stored is
// kNotRawSample, so a program that forgot a step sees a flat, empty pass.
// Samples are due at the generator's clock: a write finishes once simulated time has
// reached its last sample, and a partly due write is stored as far as it is due.
// An instruction the engine does not know, an instruction outside RAM, a target
// outside the memory handed out (the blocks of the contiguous page allocator), or
// a program that loops without waiting stops the engine with an error; nothing is
// ever written outside the blocks handed out.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

class CaptureCard;
class CardTiming;
class PhysicalMemory;

// What the card digitises: the sample taken at time t is Sample(t).
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Samples at times firstNs, firstNs + periodNs, ... into out.
    virtual void Fill(double firstNs, double periodNs, uint8_t* out, size_t count) = 0;
};

class CardDma {
public:
    static constexpr uint32_t kOpWrite = 0x1, kOpJump = 0x7, kOpSync = 0x8;
    static constexpr uint32_t kStatusFm1 = 0x6, kStatusVre = 0x4;
    static constexpr uint32_t kRawColorFormat = 0xE, kRawTestControl = 239;
    static constexpr uint8_t kNotRawSample = 0x00;

    // Takes over GPIO_DMA_CTL, CAP_CTL, RISC_STRT_ADD, COLOR_FMT and TEST writes and catches up
    // whenever the timing generator is read or changed. card, timing and memory must
    // outlive this object.
    CardDma(CaptureCard& card, CardTiming& timing, PhysicalMemory& memory, SampleSource& source);
    CardDma(const CardDma&) = delete;
    CardDma& operator=(const CardDma&) = delete;

    // Runs the program up to simulated time ns (the card's lock is taken).
    void Advance(uint64_t ns);
    void AdvanceToNow();

    bool Running() const;
    // Why the engine stopped by itself; empty while all is well.
    std::string Error() const;
    uint64_t Passes() const;  // VRE syncs passed
    uint64_t SamplesWritten() const;

private:
    enum class State { Idle, Fetch, WaitSync, Write, Stopped };

    bool EnabledByRegisters() const;
    // COLOR_FMT and TEST as the raw sample path needs them.
    bool RawMode() const;
    void Restart(uint64_t ns);
    void Fail(const std::string& why);
    // One step; false when the engine has to wait for time to pass.
    bool Step(uint64_t ns);
    // Whether [physical, physical + length) lies inside one block handed out.
    bool InHandedOutBlock(uint32_t physical, uint32_t length);
    // Stream positions due by ns: every sample taken before ns.
    uint64_t DueSamples(uint64_t ns) const;

    CaptureCard& card_;
    CardTiming& timing_;
    PhysicalMemory& memory_;
    SampleSource& source_;

    State state_ = State::Idle;
    std::string error_;
    uint32_t pc_ = 0;
    uint64_t engineNs_ = 0;
    // The stream: position originPos_ is taken at originNs_, one sample per clock
    // (periodNs_) after it; re-based whenever the clock changes.
    double originNs_ = 0;
    double originPos_ = 0;
    double periodNs_ = 0;
    uint64_t streamPos_ = 0;  // the next position to store
    // The write in progress.
    uint32_t target_ = 0;
    uint32_t remaining_ = 0;
    uint64_t passes_ = 0;
    uint64_t written_ = 0;
    int stepsWithoutWait_ = 0;
    uint64_t sourceBudget_ = 0;  // samples the source may still make in this update
    // The block the last write went to (checked afresh each time: it may be freed).
    uint32_t blockFirst_ = 0, blockPages_ = 0;
};

}  // namespace machine
