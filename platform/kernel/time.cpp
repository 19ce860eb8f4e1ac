// Sleep and the clocks: CLOCK_MONOTONIC and the host's calendar, or a replacement
// time source installed by a test.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/kernel.h"
#include "platform/kernel/time_source.h"

namespace {

std::atomic<PelmoTimeSource*> g_source{nullptr};

ULONGLONG RealNanoseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(ts.tv_nsec);
}

ULONGLONG Nanoseconds() {
    PelmoTimeSource* source = g_source.load(std::memory_order_acquire);
    return source ? source->MonotonicNanoseconds() : RealNanoseconds();
}

void RealSleep(DWORD milliseconds) {
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    // An absolute deadline keeps signals from stretching the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

}  // namespace

PelmoTimeSource* PelmoSetTimeSource(PelmoTimeSource* source) {
    return g_source.exchange(source, std::memory_order_acq_rel);
}

time_t PelmoCalendarTime() {
    PelmoTimeSource* source = g_source.load(std::memory_order_acquire);
    return source ? source->CalendarSeconds() : ::time(nullptr);
}

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) pause();
    }
    PelmoTimeSource* source = g_source.load(std::memory_order_acquire);
    if (source)
        source->SleepMilliseconds(milliseconds);
    else
        RealSleep(milliseconds);
}

DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(Nanoseconds() /
                              1000000u);  // wraps after 49.7 days, as on the classic platform
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = static_cast<LONGLONG>(Nanoseconds());
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = 1000000000LL;  // the counter counts nanoseconds
    return TRUE;
}

PelmoSimulatedTime::PelmoSimulatedTime(DWORD startTick, time_t calendar)
    : nanoseconds(static_cast<ULONGLONG>(startTick) * 1000000ull),
      calendarBase(calendar),
      calendarOrigin(static_cast<ULONGLONG>(startTick) * 1000000ull) {}

void PelmoSimulatedTime::Advance(DWORD milliseconds) {
    nanoseconds.fetch_add(static_cast<ULONGLONG>(milliseconds) * 1000000ull,
                          std::memory_order_acq_rel);
}

void PelmoSimulatedTime::SetCalendar(time_t seconds) {
    std::lock_guard lock(calendarMutex);
    calendarBase = seconds;
    calendarOrigin = nanoseconds.load(std::memory_order_acquire);
}

DWORD PelmoSimulatedTime::Tick() {
    return static_cast<DWORD>(nanoseconds.load(std::memory_order_acquire) / 1000000u);
}

ULONGLONG PelmoSimulatedTime::MonotonicNanoseconds() {
    return nanoseconds.load(std::memory_order_acquire);
}

time_t PelmoSimulatedTime::CalendarSeconds() {
    std::lock_guard lock(calendarMutex);
    ULONGLONG now = nanoseconds.load(std::memory_order_acquire);
    return calendarBase + static_cast<time_t>((now - calendarOrigin) / 1000000000ull);
}

void PelmoSimulatedTime::SleepMilliseconds(DWORD milliseconds) {
    Advance(milliseconds);
    sched_yield();
}
