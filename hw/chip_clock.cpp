#include "hw/chip_clock.h"

#include <atomic>

#include "platform/kernel/kernel.h"

namespace {

std::atomic<PelmoCounterQuery> g_counter{nullptr};
std::atomic<PelmoCounterQuery> g_frequency{nullptr};

BOOL ReadCounter(LARGE_INTEGER* value) {
    PelmoCounterQuery query = g_counter.load(std::memory_order_relaxed);
    return query ? query(value) : QueryPerformanceCounter(value);
}

BOOL ReadFrequency(LARGE_INTEGER* value) {
    PelmoCounterQuery query = g_frequency.load(std::memory_order_relaxed);
    return query ? query(value) : QueryPerformanceFrequency(value);
}

}  // namespace

void PelmoSetPerformanceCounterForTest(PelmoCounterQuery counter, PelmoCounterQuery frequency) {
    g_counter.store(counter, std::memory_order_relaxed);
    g_frequency.store(frequency, std::memory_order_relaxed);
}

ULONGLONG NowMicroseconds() {
    LARGE_INTEGER count = {};
    LARGE_INTEGER frequency = {};
    // A frequency of 0 would divide by zero: treat it as no counter at all.
    if (!ReadCounter(&count) || !ReadFrequency(&frequency) || frequency.QuadPart == 0) return 0;
    ULONGLONG c = static_cast<ULONGLONG>(count.QuadPart);
    ULONGLONG f = static_cast<ULONGLONG>(frequency.QuadPart);
    // Split so that the product cannot overflow for any counter value.
    return (c % f) * 1000000u / f + (c / f) * 1000000u;
}

PelmoStopwatch::PelmoStopwatch() {
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER count = {};
    precise = ReadFrequency(&frequency) && frequency.QuadPart != 0 && ReadCounter(&count);
    startMicroseconds = precise ? NowMicroseconds() : 0;
    startTick = GetTickCount();
}

ULONGLONG PelmoStopwatch::ElapsedMicroseconds() const {
    if (precise) {
        ULONGLONG now = NowMicroseconds();
        // The counter failing halfway: let the wait end rather than spin for ever.
        if (now == 0) return ~0ULL;
        return now - startMicroseconds;
    }
    // Unsigned difference: right across the tick count's wrap.
    return static_cast<ULONGLONG>(static_cast<DWORD>(GetTickCount() - startTick)) * 1000u;
}

void WaitMicroseconds(ULONGLONG us) {
    PelmoStopwatch watch;
    while (watch.ElapsedMicroseconds() < us) {}
}
