#include "machine/card_dma.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "machine/capture_card.h"
#include "machine/card_timing.h"
#include "machine/physical_memory.h"

// The engine's stores into host memory are the card's bus-master writes: the program
// reads the buffer while the card fills it, with nothing but time between them, as
// on a real PC. ThreadSanitizer is told not to track them as program accesses.
#if defined(__SANITIZE_THREAD__)
#define PELMO_DMA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELMO_DMA_TSAN 1
#endif
#endif
#ifdef PELMO_DMA_TSAN
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#define PELMO_DMA_WRITES_BEGIN() AnnotateIgnoreWritesBegin(__FILE__, __LINE__)
#define PELMO_DMA_WRITES_END() AnnotateIgnoreWritesEnd(__FILE__, __LINE__)
#else
#define PELMO_DMA_WRITES_BEGIN() ((void)0)
#define PELMO_DMA_WRITES_END() ((void)0)
#endif

namespace machine {

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// More instructions than this in a row without waiting for time: the program spins.
constexpr int kMaxStepsWithoutWait = 1 << 16;

// The most samples one update asks of the source: about 470 ms of the nominal stream,
// enough that a card thread held up by a busy host still finds every sample made, and
// a few hundred milliseconds of the host's time at most. At a clock faster than the host can
// make samples, or after a long pause, the rest is stored flat at memset speed, so an
// update always reaches its moment quickly and never holds the card's lock for long.
constexpr uint64_t kSourceSamplesPerAdvance = uint64_t{1} << 24;

}  // namespace

CardDma::CardDma(CaptureCard& card, CardTiming& timing, PhysicalMemory& memory,
                 SampleSource& source)
    : card_(card), timing_(timing), memory_(memory), source_(source) {
    for (uint32_t offset : {bt::GPIO_DMA_CTL, bt::CAP_CTL, bt::RISC_STRT_ADD}) {
        uint32_t writable = CaptureCard::Find(offset)->writable;
        card.SetWriteHandler(offset, [this, writable](CaptureCard& c, uint32_t o, uint32_t value) {
            uint64_t ns = timing_.NowNs();
            Advance(ns);
            bool wasEnabled = EnabledByRegisters();
            c.Store(o, (c.Load(o) & ~writable) | (value & writable));
            bool enabled = EnabledByRegisters();
            if (enabled && !wasEnabled) Restart(ns);
            if (!enabled) state_ = state_ == State::Stopped ? State::Stopped : State::Idle;
        });
    }
    // The samples due before a change of mode were taken in the old one.
    for (uint32_t offset : {bt::COLOR_FMT, bt::TEST}) {
        uint32_t writable = CaptureCard::Find(offset)->writable;
        card.SetWriteHandler(offset, [this, writable](CaptureCard& c, uint32_t o, uint32_t value) {
            Advance(timing_.NowNs());
            c.Store(o, (c.Load(o) & ~writable) | (value & writable));
        });
    }
    timing.SetObserver([this](uint64_t ns) { Advance(ns); });
}

bool CardDma::RawMode() const {
    return (card_.Load(bt::COLOR_FMT) & 0xF) == kRawColorFormat &&
           (card_.Load(bt::TEST) & 0xFF) == kRawTestControl;
}

bool CardDma::EnabledByRegisters() const {
    uint32_t dma = card_.Load(bt::GPIO_DMA_CTL);
    return (dma & 0x3) == 0x3 && (card_.Load(bt::CAP_CTL) & 0x3) != 0;
}

void CardDma::Restart(uint64_t ns) {
    state_ = State::Fetch;
    error_.clear();
    pc_ = card_.Load(bt::RISC_STRT_ADD);
    engineNs_ = ns;
    originNs_ = static_cast<double>(ns);
    originPos_ = 0;
    streamPos_ = 0;
    stepsWithoutWait_ = 0;
}

void CardDma::Fail(const std::string& why) {
    state_ = State::Stopped;
    error_ = why;
}

bool CardDma::InHandedOutBlock(uint32_t physical, uint32_t length) {
    if (!memory_.Contains(physical, length)) return false;
    const uint32_t page = PhysicalMemory::kPageSize;
    uint32_t first = physical / page,
             last = static_cast<uint32_t>((uint64_t{physical} + length - 1) / page);
    auto inside = [&](uint32_t start, uint32_t pages) {
        return first >= start && last < start + pages;
    };
    if (blockPages_ && inside(blockFirst_, blockPages_) &&
        memory_.BlockPages(blockFirst_) == blockPages_)
        return true;
    // Blocks never overlap: only the nearest block start at or below the first page can hold it.
    for (uint32_t p = first + 1; p-- > 0;) {
        uint32_t pages = memory_.BlockPages(p);
        if (pages == 0) continue;
        if (!inside(p, pages)) return false;
        blockFirst_ = p;
        blockPages_ = pages;
        return true;
    }
    return false;
}

uint64_t CardDma::DueSamples(uint64_t ns) const {
    if (periodNs_ <= 0) return streamPos_;
    double due = originPos_ + (static_cast<double>(ns) - originNs_) / periodNs_;
    return due > 0 ? static_cast<uint64_t>(due) : 0;
}

void CardDma::AdvanceToNow() { Advance(timing_.NowNs()); }

void CardDma::Advance(uint64_t ns) {
    auto lock = card_.Lock();
    if (state_ == State::Idle || state_ == State::Stopped || ns < engineNs_) return;
    // A software reset clears the enables without passing their write handlers.
    if (!EnabledByRegisters()) {
        state_ = State::Idle;
        return;
    }
    // Every change of the clock calls here first, at the moment of the change: the
    // clock now in the registers holds from engineNs_ on.
    double hz = CardTiming::ClockHz(card_);
    double period = hz > 0 ? 1e9 / hz : 0;
    if (period != periodNs_) {
        if (periodNs_ > 0) originPos_ += (static_cast<double>(engineNs_) - originNs_) / periodNs_;
        originNs_ = static_cast<double>(engineNs_);
        periodNs_ = period;
    }
    sourceBudget_ = kSourceSamplesPerAdvance;
    while (Step(ns)) {}
    // Never back before a field start a sync has already taken.
    if (state_ != State::Stopped) engineNs_ = std::max(engineNs_, ns);
}

bool CardDma::Step(uint64_t ns) {
    switch (state_) {
        case State::Idle:
        case State::Stopped: return false;
        case State::Fetch: {
            if (++stepsWithoutWait_ > kMaxStepsWithoutWait) {
                Fail("the program at " + Hex(pc_) + " runs on without ever waiting");
                return false;
            }
            const uint8_t* at = memory_.PointerTo(pc_, 8);
            if (!at) {
                Fail("instruction address " + Hex(pc_) + " outside RAM");
                return false;
            }
            uint32_t word, operand;
            std::memcpy(&word, at, 4);
            std::memcpy(&operand, at + 4, 4);
            switch (word >> 28) {
                case kOpSync: {
                    uint32_t status = word & 0xF;
                    if (status == kStatusVre) {
                        state_ = State::WaitSync;
                    } else if (status == kStatusFm1) {
                        pc_ += 8;
                    } else {
                        Fail("SYNC with status " + std::to_string(status) + " at " + Hex(pc_) +
                             " is not supported");
                        return false;
                    }
                    return true;
                }
                case kOpWrite: {
                    uint32_t count = word & 0xFFF;
                    if (count && !InHandedOutBlock(operand, count)) {
                        Fail("WRITE of " + std::to_string(count) + " bytes to " + Hex(operand) +
                             " outside the memory handed out");
                        return false;
                    }
                    target_ = operand;
                    remaining_ = count;
                    state_ = State::Write;
                    return true;
                }
                case kOpJump: pc_ = operand; return true;
                default: Fail("unknown instruction " + Hex(word) + " at " + Hex(pc_)); return false;
            }
        }
        case State::WaitSync: {
            double even = timing_.NextEvenFieldStart(engineNs_);
            if (even > static_cast<double>(ns)) {
                stepsWithoutWait_ = 0;
                return false;
            }
            // A field start reached is a wait, even when a slow host arrives late and
            // finds it already past: only a program without any sync spins.
            stepsWithoutWait_ = 0;
            // The stream starts again with the even field.
            originNs_ = even;
            originPos_ = 0;
            streamPos_ = 0;
            ++passes_;
            // The engine is now past this field start: a later sync waits for the next.
            engineNs_ = std::max(engineNs_, static_cast<uint64_t>(even) + 1);
            pc_ += 8;
            state_ = State::Fetch;
            return true;
        }
        case State::Write: {
            uint64_t due = DueSamples(ns);
            uint64_t available = due > streamPos_ ? due - streamPos_ : 0;
            uint32_t n = static_cast<uint32_t>(available < remaining_ ? available : remaining_);
            if (n && !InHandedOutBlock(target_, n)) {
                // The block was given back while the engine still wrote into it.
                Fail("WRITE to " + Hex(target_) + " outside the memory handed out");
                return false;
            }
            if (n) {
                double first =
                    originNs_ + (static_cast<double>(streamPos_) - originPos_) * periodNs_;
                uint8_t* out = memory_.PointerTo(target_, n);
                bool raw = RawMode();
                // Made here, then stored as the bus master stores it.
                uint8_t chunk[4096];
                for (uint32_t done = 0; done < n;) {
                    uint32_t k = std::min<uint32_t>(n - done, sizeof chunk);
                    if (raw && sourceBudget_ >= k) {
                        source_.Fill(first + done * periodNs_, periodNs_, chunk, k);
                        sourceBudget_ -= k;
                    } else {
                        // Beyond what the host can make in one update: the samples are
                        // lost, as a real card's overflowing FIFO loses them.
                        std::memset(chunk, kNotRawSample, k);
                    }
                    PELMO_DMA_WRITES_BEGIN();
                    std::memcpy(out + done, chunk, k);
                    PELMO_DMA_WRITES_END();
                    done += k;
                }
                target_ += n;
                remaining_ -= n;
                streamPos_ += n;
                written_ += n;
                // The engine has reached the last sample it stored: a sync after this
                // write waits for a field start after it, however short the frame.
                double last = first + (n - 1) * periodNs_;
                if (last > static_cast<double>(engineNs_))
                    engineNs_ = std::min(ns, static_cast<uint64_t>(last));
            }
            if (remaining_) {
                stepsWithoutWait_ = 0;
                return false;
            }
            pc_ += 8;
            state_ = State::Fetch;
            return true;
        }
    }
    return false;
}

bool CardDma::Running() const {
    auto lock = card_.Lock();
    return state_ != State::Idle && state_ != State::Stopped;
}

std::string CardDma::Error() const {
    auto lock = card_.Lock();
    return error_;
}

uint64_t CardDma::Passes() const {
    auto lock = card_.Lock();
    return passes_;
}

uint64_t CardDma::SamplesWritten() const {
    auto lock = card_.Lock();
    return written_;
}

}  // namespace machine
