#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (libFuzzer + ASan + UBSan) and runs each for a
# bounded time from its seed corpus. Usage: scripts/fuzz.sh SECONDS [TARGET...]; without
# targets, all of them. Exit status 0 when no run found anything; a failing input is
# kept in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
# target  seed corpus  longest input
all=(
    "fuzz_channel_file channels/fuzz/corpus 1100000"
    "fuzz_machine_file machine/fuzz/corpus 8192"
    "fuzz_machine_build machine/fuzz/corpus 4096"
    "fuzz_settings_file platform/settings/fuzz/corpus 8192"
)
wanted=("$@")
dir=build-fuzz
mkdir -p "$dir"
if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
        -DPELMO_FUZZ=ON -DPELMO_SANITIZE=address -DPELMO_BENCH=OFF >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "fuzz: configure failed"
    exit 1
fi

# New inputs go to a scratch corpus, so the seeds in the tree stay as they are; the
# fuzzers' own files live in a scratch folder too (on tmpfs where there is one: every
# run saves a file, and a disk's fsync would set the pace).
scratch=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/pelmo-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/artifacts"
status=0
for entry in "${all[@]}"; do
    read -r target corpus maxlen <<<"$entry"
    if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $target "* ]]; then continue; fi
    cmake --build "$dir" --target "$target" -j "$(nproc)"
    mkdir -p "$work/$target/corpus" "$work/$target/tmp"
    cp "$corpus"/* "$work/$target/corpus/"
    rc=0
    TMPDIR="$work/$target/tmp" ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32 \
        UBSAN_OPTIONS=print_stacktrace=1 \
        "$dir/bin/$target" -max_total_time="$seconds" -max_len="$maxlen" -rss_limit_mb=1024 \
        -malloc_limit_mb=128 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$target-" "$work/$target/corpus" "$corpus" || rc=$?
    if [ "$rc" -eq 0 ]; then
        echo "fuzz $target: no failure in ${seconds} s"
    else
        echo "fuzz $target: FAILED (inputs in $dir/artifacts)"
        status=1
    fi
done
exit "$status"
