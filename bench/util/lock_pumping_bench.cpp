// The capture path takes dozens of locks per frame, all through LockPumping; an
// uncontended lock + unlock pair must stay cheap. The floor is the host's own recursive
// mutex doing the same pair, measured in the same run.
#include <benchmark/benchmark.h>

#include <mutex>

#include "util/lock_pumping.h"

namespace {

void BM_LockPumpingUncontended(benchmark::State& state)
{
    CMutex mutex;
    for (auto _ : state) {
        CSingleLock lock(&mutex, FALSE);
        benchmark::DoNotOptimize(LockPumping(&lock, INFINITE));
        lock.Unlock();
    }
}
BENCHMARK(BM_LockPumpingUncontended);

void BM_LockPumpingNested(benchmark::State& state)
{
    // The common case inside an operation: the thread already owns the mutex.
    CMutex mutex;
    CSingleLock outer(&mutex, TRUE);
    for (auto _ : state) {
        CSingleLock lock(&mutex, FALSE);
        benchmark::DoNotOptimize(LockPumping(&lock, INFINITE));
        lock.Unlock();
    }
}
BENCHMARK(BM_LockPumpingNested);

void BM_FloorHostRecursiveMutex(benchmark::State& state)
{
    std::recursive_timed_mutex mutex;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mutex.try_lock());
        mutex.unlock();
    }
}
BENCHMARK(BM_FloorHostRecursiveMutex);

}  // namespace

BENCHMARK_MAIN();
