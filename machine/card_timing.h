// The card's timing generator and the status it reports.
//
// The generator is clocked from the PLL when TGCTRL's TGCKI selects it (1) and from
// the crystal otherwise. A line is 2,268 clocks; a frame is VTOTAL + 1 lines in two
// fields, the odd field first with the larger half. DSTATUS FIELD reads 1 during the
// even field; FCAP counts fields (modulo 256) since power-on.
//
// The crystal runs slightly off its nominal 28,636,360 Hz (about -27 ppm, well inside
// an ordinary crystal's tolerance), chosen so that the program's nominal setting,
// 35,438,450 Hz (registers I 14, F 55,732), clocks exactly 35,437,500 Hz: a standard
// 64 us line in exactly 2,268 samples.
//
// Time is simulated against a monotonic nanosecond clock and evaluated lazily, on
// each access: the position is kept as an anchor (time, clocks into the frame,
// fields before the frame) that every change of the clock or of VTOTAL moves on
// first, so the count of fields never jumps back.
//
// The signal bits of DSTATUS (PRES, HLOC, NUML, LOF) come from the signal the card
// sees, which its aerial sets; PLOCK reads 1 while the PLL is out of lock (not
// programmed: multiplier 0).
#pragma once

#include <cstdint>
#include <functional>

namespace machine {

class CaptureCard;

struct CardSignal {
    bool present = false;       // PRES
    bool locked = false;        // HLOC
    bool lines625 = false;      // NUML
    bool lumaOverflow = false;  // LOF
};

class CardTiming {
public:
    using Clock = std::function<uint64_t()>;  // nanoseconds, monotonic

    static constexpr double kNominalCrystalHz = 28636360.0;
    static constexpr double kCrystalHz = 35437500.0 * 12.0 * 65536.0 / 973236.0;
    static constexpr uint32_t kLineClocks = 2268;

    struct Position {
        uint64_t fields;   // field starts since power-on
        uint32_t line;     // line within the frame
        double lineClock;  // clocks into the line
        bool evenField;
        uint32_t frameLines;
    };

    // Takes over the card's registers that move the generator (PLL, TGCTRL, VTOTAL,
    // and SRESET, which resets them) and the ones it reports through (DSTATUS,
    // FCAP). Its state is guarded by the card's lock, which every register access
    // already holds. The card must not outlive this object. A clock of nullptr reads
    // the host's monotonic clock.
    explicit CardTiming(CaptureCard& card, Clock clock = nullptr);
    CardTiming(const CardTiming&) = delete;
    CardTiming& operator=(const CardTiming&) = delete;

    // The generator's clock in Hz from the card's registers.
    static double ClockHz(const CaptureCard& card);
    // The PLL's output in Hz from its registers, whether or not the generator uses it.
    static double PllHz(const CaptureCard& card);

    Position Now() const;
    Position At(uint64_t ns) const;
    uint32_t Dstatus() const;

    void SetSignal(const CardSignal& signal);

    // Puts the start of a frame (its odd field) at time atNs, which may lie a little
    // in the past but not in the future, as when the generator locks to a signal
    // that appeared; the field count goes on from what was counted by now.
    void Resynchronise(uint64_t atNs);

    uint64_t NowNs() const { return clock_(); }

    // Time in ns of the first even-field start at or after ns (no later change of
    // the clock or of VTOTAL assumed); infinity when the generator never leaves the
    // odd field (a one-line frame) or its clock stands still.
    double NextEvenFieldStart(uint64_t ns) const;

    // Called with the time before the generator's setting changes and before its
    // status is read, so that whatever runs on its timing (the DMA engine) can catch
    // up to that moment first. Called with the card's lock held.
    void SetObserver(std::function<void(uint64_t ns)> observer);

private:
    Position PositionAt(uint64_t ns) const;
    // Moves the anchor to ns with the registers as they are now.
    Position Reanchor(uint64_t ns);
    // Applies a change of the generator's registers at the present moment. A
    // template, since a PLL correction on every frame passes through here and a
    // std::function of the register write's captures would allocate.
    template <typename Apply>
    void Change(const Apply& apply);
    static uint32_t FrameLines(const CaptureCard& card);

    void Notify(uint64_t ns) const;

    CaptureCard& card_;
    Clock clock_;
    std::function<void(uint64_t)> observer_;
    uint64_t anchorNs_;
    double anchorClocks_ = 0;    // clocks since the start of the anchor's frame
    uint64_t anchorFields_ = 0;  // field starts counted up to the anchor frame's start
    CardSignal signal_;
};

}  // namespace machine
