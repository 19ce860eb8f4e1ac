// The capture path takes dozens of locks per frame, all through LockPumping; an
// uncontended lock + unlock pair must stay cheap (goal: below 200 ns). The floor is the
// host's own recursive timed mutex doing the same pair, measured in the same run; each
// LockPumping figure also reports its ratio to that floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>

#include "util/lock_pumping.h"

namespace {

using Clock = std::chrono::steady_clock;

double NsPerIteration(Clock::time_point start, benchmark::IterationCount iterations) {
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return iterations > 0 ? ns / static_cast<double>(iterations) : 0.0;
}

// ns per try_lock + unlock of the host mutex, measured once per run.
double FloorNs() {
    static const double floor = [] {
        std::recursive_timed_mutex mutex;
        constexpr int kRounds = 2'000'000;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            benchmark::DoNotOptimize(mutex.try_lock());
            mutex.unlock();
        }
        return NsPerIteration(start, kRounds);
    }();
    return floor;
}

void ReportRatio(benchmark::State& state, Clock::time_point start) {
    const double ns = NsPerIteration(start, state.iterations());
    state.counters["floor_ns"] = FloorNs();
    state.counters["x_floor"] = FloorNs() > 0 ? ns / FloorNs() : 0.0;
}

void BM_LockPumpingUncontended(benchmark::State& state) {
    CMutex mutex;
    FloorNs();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        CSingleLock lock(&mutex, FALSE);
        benchmark::DoNotOptimize(LockPumping(&lock, INFINITE));
        lock.Unlock();
    }
    ReportRatio(state, start);
}
BENCHMARK(BM_LockPumpingUncontended);

void BM_LockPumpingNested(benchmark::State& state) {
    // The common case inside an operation that calls another: the thread already owns
    // the mutex.
    CMutex mutex;
    CSingleLock outer(&mutex, TRUE);
    FloorNs();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        CSingleLock lock(&mutex, FALSE);
        benchmark::DoNotOptimize(LockPumping(&lock, INFINITE));
        lock.Unlock();
    }
    ReportRatio(state, start);
}
BENCHMARK(BM_LockPumpingNested);

void BM_FloorHostRecursiveMutex(benchmark::State& state) {
    std::recursive_timed_mutex mutex;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mutex.try_lock());
        mutex.unlock();
    }
}
BENCHMARK(BM_FloorHostRecursiveMutex);

}  // namespace

BENCHMARK_MAIN();
