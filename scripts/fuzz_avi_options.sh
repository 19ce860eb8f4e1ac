#!/usr/bin/env bash
# Builds the options-file fuzzer with clang (libFuzzer + ASan + UBSan) and runs it for a
# bounded time from the seed corpus. Usage: scripts/fuzz_avi_options.sh [SECONDS] (default 60).
# Exit status 0 when the run found nothing; a failing input is kept in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz
mkdir -p "$dir"
if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
        -DPELMO_FUZZ=ON -DPELMO_SANITIZE=address -DPELMO_BENCH=OFF >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "fuzz avi options: configure failed"
    exit 1
fi
cmake --build "$dir" --target fuzz_avi_options -j "$(nproc)"

# New inputs go to a scratch corpus, so the seeds in the tree stay as they are; the
# fuzzer's own files live in a scratch folder too.
# (on tmpfs where there is one: every run saves a file, and a disk's fsync would set the pace)
scratch=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/pelmo-fuzz-avs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/tmp" "$dir/artifacts"
cp engine/fuzz/corpus/* "$work/corpus/"
status=0
TMPDIR="$work/tmp" ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/bin/fuzz_avi_options" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=64 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$work/corpus" engine/fuzz/corpus || status=$?
if [ "$status" -eq 0 ]; then
    echo "fuzz avi options: no failure in ${seconds} s"
else
    echo "fuzz avi options: FAILED (inputs in $dir/artifacts)"
fi
exit "$status"
