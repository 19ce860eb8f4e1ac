// The one clock behind Sleep, GetTickCount, the performance counter and the calendar
// time that CTime reads. Real by default; a test installs a simulated one so that
// timers, gates and time-outs measured in ticks run exactly and without waiting.
//
// Waits with a time-out on kernel objects (WaitForSingleObject and the lock waits built
// on it) stay on real time: they end when the object is signalled, not by the clock.
#pragma once

#include <atomic>
#include <ctime>
#include <mutex>

#include "platform/kernel/wintypes.h"

class PelmoTimeSource {
public:
    virtual ~PelmoTimeSource() = default;
    // A monotonic count of nanoseconds; its origin means nothing.
    virtual ULONGLONG MonotonicNanoseconds() = 0;
    // Seconds since 1970-01-01 UTC; local calendar time is derived from it.
    virtual time_t CalendarSeconds() = 0;
    // Returns after at least milliseconds of this clock (never called with 0 or INFINITE).
    virtual void SleepMilliseconds(DWORD milliseconds) = 0;
};

// Installs source (nullptr: the real clocks) and returns the one it replaces. The source
// must outlive every call that may still read it.
PelmoTimeSource* PelmoSetTimeSource(PelmoTimeSource* source);

// The calendar time of the current source, in whole seconds.
time_t PelmoCalendarTime();

// Simulated time for tests: it stands still until a thread sleeps on it or the test
// advances it. A Sleep moves it on by the time asked and then yields, so a loop that
// polls and sleeps sees exactly the time it asked for; the calendar moves with it.
class PelmoSimulatedTime : public PelmoTimeSource {
public:
    // The tick count starts at startTick milliseconds, the calendar at calendar.
    explicit PelmoSimulatedTime(DWORD startTick = 1000000, time_t calendar = 946684800);

    void Advance(DWORD milliseconds);
    // Moves the calendar to seconds without moving the monotonic clock.
    void SetCalendar(time_t seconds);
    DWORD Tick();

    ULONGLONG MonotonicNanoseconds() override;
    time_t CalendarSeconds() override;
    void SleepMilliseconds(DWORD milliseconds) override;

private:
    std::atomic<ULONGLONG> nanoseconds;
    std::mutex calendarMutex;
    time_t calendarBase;
    ULONGLONG calendarOrigin;  // nanoseconds at which the calendar read calendarBase
};

// Installs a source for the life of a scope (a test) and puts the previous one back.
class PelmoScopedTimeSource {
public:
    explicit PelmoScopedTimeSource(PelmoTimeSource* source)
        : previous(PelmoSetTimeSource(source)) {}
    ~PelmoScopedTimeSource() { PelmoSetTimeSource(previous); }
    PelmoScopedTimeSource(const PelmoScopedTimeSource&) = delete;
    PelmoScopedTimeSource& operator=(const PelmoScopedTimeSource&) = delete;

private:
    PelmoTimeSource* previous;
};
