#include "machine/card_timing.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <limits>

#include "machine/capture_card.h"

namespace machine {

namespace {

uint64_t HostNanoseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

constexpr uint32_t kPres = 1u << 7, kHloc = 1u << 6, kField = 1u << 5, kNuml = 1u << 4,
                   kPlock = 1u << 2, kLof = 1u << 1;

}  // namespace

template <typename Apply>
void CardTiming::Change(const Apply& apply) {
    uint64_t ns = clock_();
    Notify(ns);
    Position before = Reanchor(ns);
    apply();
    // A frame made shorter than the line it has reached ends there.
    if (anchorClocks_ >= double{kLineClocks} * FrameLines(card_)) {
        anchorClocks_ = 0;
        anchorFields_ = before.fields + 1;
    }
}

CardTiming::CardTiming(CaptureCard& card, Clock clock)
    : card_(card), clock_(clock ? std::move(clock) : Clock(HostNanoseconds)) {
    anchorNs_ = clock_();
    // The registers that set the generator's clock and frame: move the anchor on with
    // the old setting, then take the write.
    for (uint32_t offset :
         {bt::PLL_F_LO, bt::PLL_F_HI, bt::PLL_XCI, bt::TGCTRL, bt::VTOTAL_LO, bt::VTOTAL_HI}) {
        uint32_t writable = CaptureCard::Find(offset)->writable;
        card.SetWriteHandler(offset, [this, writable](CaptureCard& c, uint32_t o, uint32_t value) {
            Change([&] { c.Store(o, (c.Load(o) & ~writable) | (value & writable)); });
        });
    }
    // A software reset puts those registers back too, so it moves the generator on
    // the same way (and lets the DMA engine catch up before its enables go).
    card.SetWriteHandler(
        bt::SRESET, [this](CaptureCard& c, uint32_t, uint32_t) { Change([&] { c.Reset(); }); });
    card.SetReadHandler(bt::DSTATUS, [this](CaptureCard&, uint32_t) {
        Notify(clock_());
        return Dstatus();
    });
    // The field counter counts; a write does not set it.
    card.SetReadHandler(bt::FCAP, [this](CaptureCard&, uint32_t) {
        Notify(clock_());
        return static_cast<uint32_t>(Now().fields & 0xFF);
    });
}

double CardTiming::ClockHz(const CaptureCard& card) {
    bool fromPll = (card.Load(bt::TGCTRL) >> 3 & 3) == 1;
    return fromPll ? PllHz(card) : kCrystalHz;
}

double CardTiming::PllHz(const CaptureCard& card) {
    uint32_t xci = card.Load(bt::PLL_XCI);
    double multiplier =
        (xci & 0x3F) +
        ((card.Load(bt::PLL_F_HI) & 0xFF) * 256 + (card.Load(bt::PLL_F_LO) & 0xFF)) / 65536.0;
    double divider = ((xci & 0x40) ? 4.0 : 6.0) * ((xci & 0x80) ? 2.0 : 1.0);
    return kCrystalHz * multiplier / divider;
}

uint32_t CardTiming::FrameLines(const CaptureCard& card) {
    return ((card.Load(bt::VTOTAL_HI) & 3) << 8 | (card.Load(bt::VTOTAL_LO) & 0xFF)) + 1;
}

CardTiming::Position CardTiming::PositionAt(uint64_t ns) const {
    uint32_t frameLines = FrameLines(card_);
    // Times before the anchor (a clock read just before a resynchronisation) count as the anchor.
    double elapsed = ns > anchorNs_ ? static_cast<double>(ns - anchorNs_) * 1e-9 : 0.0;
    double clocks = anchorClocks_ + elapsed * ClockHz(card_);
    double frameClocks = double{kLineClocks} * frameLines;
    double frames = std::floor(clocks / frameClocks);
    double inFrame = clocks - frames * frameClocks;
    uint32_t line = static_cast<uint32_t>(inFrame / kLineClocks);
    if (line >= frameLines) line = frameLines - 1;  // rounding at the very end of a frame
    uint32_t oddLines = (frameLines + 1) / 2;
    Position p;
    p.frameLines = frameLines;
    p.line = line;
    p.lineClock = inFrame - double{kLineClocks} * line;
    // A frame of one line has no even field.
    p.evenField = frameLines > 1 && line >= oddLines;
    p.fields = anchorFields_ + 2 * static_cast<uint64_t>(frames) + (p.evenField ? 1 : 0);
    return p;
}

CardTiming::Position CardTiming::Reanchor(uint64_t ns) {
    auto lock = card_.Lock();
    Position p = PositionAt(ns);
    anchorNs_ = std::max(ns, anchorNs_);
    anchorClocks_ = double{kLineClocks} * p.line + p.lineClock;
    anchorFields_ = p.fields - (p.evenField ? 1 : 0);
    return p;
}

CardTiming::Position CardTiming::Now() const { return At(clock_()); }

CardTiming::Position CardTiming::At(uint64_t ns) const {
    auto lock = card_.Lock();
    return PositionAt(ns);
}

uint32_t CardTiming::Dstatus() const {
    auto lock = card_.Lock();
    Position p = PositionAt(clock_());
    uint32_t bits = 0;
    if (signal_.present) bits |= kPres;
    if (signal_.present && signal_.locked) bits |= kHloc;
    if (p.evenField) bits |= kField;
    if (signal_.present && signal_.lines625) bits |= kNuml;
    // PLOCK is set while the PLL is out of lock: it has nothing to lock to before
    // its multiplier is programmed, whichever clock the generator runs from.
    if (PllHz(card_) <= 0) bits |= kPlock;
    if (signal_.present && signal_.lumaOverflow) bits |= kLof;
    return bits;
}

void CardTiming::Notify(uint64_t ns) const {
    if (observer_) observer_(ns);
}

void CardTiming::SetObserver(std::function<void(uint64_t ns)> observer) {
    auto lock = card_.Lock();
    observer_ = std::move(observer);
}

double CardTiming::NextEvenFieldStart(uint64_t ns) const {
    auto lock = card_.Lock();
    Position p = PositionAt(ns);
    double hz = ClockHz(card_);
    uint32_t oddLines = (p.frameLines + 1) / 2;
    // A one-line frame has no even field and a stopped clock none to come: a VRE
    // sync then waits until the setting changes.
    if (p.frameLines <= 1 || hz <= 0) return std::numeric_limits<double>::infinity();
    double inFrame = double{kLineClocks} * p.line + p.lineClock;
    double evenStart = double{kLineClocks} * oddLines;
    // Exactly at the start of an even field, that one counts.
    double toGo = inFrame <= evenStart ? evenStart - inFrame
                                       : double{kLineClocks} * p.frameLines - inFrame + evenStart;
    return static_cast<double>(ns) + toGo / hz * 1e9;
}

void CardTiming::SetSignal(const CardSignal& signal) {
    auto lock = card_.Lock();
    signal_ = signal;
}

void CardTiming::Resynchronise(uint64_t atNs) {
    auto lock = card_.Lock();
    uint64_t nowNs = clock_();
    // The count goes on from what has been counted by now, plus the new frame's start.
    Position p = PositionAt(std::max(nowNs, anchorNs_));
    anchorNs_ = std::min(atNs, nowNs);
    anchorClocks_ = 0;
    anchorFields_ = p.fields + 1;
}

}  // namespace machine
