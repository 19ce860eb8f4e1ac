#include "machine/card_i2c.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "machine/capture_card.h"

namespace machine {

namespace {

uint64_t HostMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

struct BandRange {
    int64_t low, high;
};

// A megahertz of overlap each way.
constexpr BandRange kLow{40000000, 161000000};
constexpr BandRange kMid{159000000, 455000000};
constexpr BandRange kHigh{453000000, 881000000};

}  // namespace

int PllTuner::OnLines(int scl, int sda) {
    int oldScl = scl_, oldSda = sda_;
    scl_ = scl;
    sda_ = sda;
    if (oldScl == 1 && scl == 1 && oldSda != sda) {
        // The data line moving while the clock is high: a start (falling) or a stop.
        inTransfer_ = sda == 0;
        addressed_ = false;
        ignoring_ = false;
        bitCount_ = 0;
        shift_ = 0;
        inAcknowledge_ = false;
        pairIndex_ = 0;
        drivenSda_ = 1;
        return drivenSda_;
    }
    if (!inTransfer_ || ignoring_) return drivenSda_;
    if (oldScl == 0 && scl == 1 && !inAcknowledge_ && bitCount_ < 8) {
        shift_ = static_cast<uint8_t>(shift_ << 1 | (sda & 1));
        ++bitCount_;
    } else if (oldScl == 1 && scl == 0) {
        if (inAcknowledge_) {
            // The acknowledge clock is over: let go of the data line.
            inAcknowledge_ = false;
            drivenSda_ = 1;
            bitCount_ = 0;
            shift_ = 0;
        } else if (bitCount_ == 8) {
            bool ours = true;
            if (!addressed_) {
                addressed_ = shift_ == kWriteAddress;
                ignoring_ = !addressed_;
                ours = addressed_;
            } else {
                ByteReceived(shift_);
            }
            if (ours && acknowledges_) {
                ++acknowledgedBytes_;
                drivenSda_ = 0;
            }
            inAcknowledge_ = true;
        }
    }
    return drivenSda_;
}

void PllTuner::ByteReceived(uint8_t byte) {
    if (pairIndex_ == 0) {
        pairFirst_ = byte;
        pairIndex_ = 1;
        return;
    }
    if (pairFirst_ & 0x80) {
        control_ = pairFirst_;
        bandByte_ = byte;
    } else {
        divider_ = static_cast<uint16_t>((pairFirst_ & 0x7F) << 8 | byte);
    }
    ++commands_;
    pairIndex_ = 0;
}

PllTuner::Band PllTuner::SelectedBand() const {
    switch (bandByte_) {
        case 0xA1: return Band::Low;
        case 0x90: return Band::Mid;
        case 0x30: return Band::High;
        default: return Band::None;
    }
}

std::optional<int64_t> PllTuner::TunedFrequency() const {
    BandRange range;
    switch (SelectedBand()) {
        case Band::Low: range = kLow; break;
        case Band::Mid: range = kMid; break;
        case Band::High: range = kHigh; break;
        default: return std::nullopt;
    }
    int64_t hz = int64_t{divider_} * kStepHz - kIntermediateHz;
    if (hz < range.low || hz > range.high) return std::nullopt;
    return hz;
}

CardI2c::CardI2c(bool tunerAcknowledges, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(HostMicroseconds)), tuner_(tunerAcknowledges) {}

CardI2c::~CardI2c() { StopTrace(); }

void CardI2c::Install(CaptureCard& card) {
    card.SetWriteHandler(bt::I2C, [this](CaptureCard& c, uint32_t offset, uint32_t value) {
        c.Store(offset, value);
        ChipWrites(value);
    });
    card.SetReadHandler(bt::I2C, [this](CaptureCard& c, uint32_t offset) {
        return (c.Load(offset) & ~3u) | Lines();
    });
}

uint32_t CardI2c::LinesLocked() const {
    int scl = chipScl_;
    int sda = chipSda_ & tuner_.DrivenSda();
    return static_cast<uint32_t>(scl << 1 | sda);
}

void CardI2c::ChipWrites(uint32_t value) {
    std::lock_guard lock(mutex_);
    chipScl_ = (value >> 1) & 1;
    chipSda_ = value & 1;
    // Let the bus settle: the tuner's answer to a change is itself a change.
    uint32_t lines = LinesLocked();
    for (int round = 0; round < 4; ++round) {
        tuner_.OnLines((lines >> 1) & 1, lines & 1);
        uint32_t settled = LinesLocked();
        if (settled == lines) break;
        lines = settled;
    }
    TraceLocked(lines);
}

uint32_t CardI2c::Lines() const {
    std::lock_guard lock(mutex_);
    return LinesLocked();
}

PllTuner CardI2c::Tuner() const {
    std::lock_guard lock(mutex_);
    return tuner_;
}

std::optional<int64_t> CardI2c::TunedFrequency() const {
    std::lock_guard lock(mutex_);
    return tuner_.TunedFrequency();
}

bool CardI2c::StartTrace(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard lock(mutex_);
    if (trace_) std::fclose(trace_);
    trace_ = file;
    traceStart_ = clock_();
    tracedLines_ = LinesLocked();
    std::fprintf(
        trace_,
        "$comment card I2C lines $end\n$timescale 1 us $end\n$scope module i2c $end\n"
        "$var wire 1 c scl $end\n$var wire 1 d sda $end\n$upscope $end\n$enddefinitions $end\n"
        "#0\n$dumpvars\n%uc\n%ud\n$end\n",
        (tracedLines_ >> 1) & 1, tracedLines_ & 1);
    return true;
}

bool CardI2c::StopTrace() {
    std::lock_guard lock(mutex_);
    if (!trace_) return true;
    bool ok = std::ferror(trace_) == 0;
    ok = std::fclose(trace_) == 0 && ok;
    trace_ = nullptr;
    return ok;
}

void CardI2c::TraceLocked(uint32_t lines) {
    if (!trace_ || lines == tracedLines_) return;
    std::fprintf(trace_, "#%llu\n", static_cast<unsigned long long>(clock_() - traceStart_));
    if (((lines ^ tracedLines_) >> 1) & 1) std::fprintf(trace_, "%uc\n", (lines >> 1) & 1);
    if ((lines ^ tracedLines_) & 1) std::fprintf(trace_, "%ud\n", lines & 1);
    tracedLines_ = lines;
}

}  // namespace machine
