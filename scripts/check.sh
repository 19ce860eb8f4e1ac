#!/usr/bin/env bash
# Builds and runs every test suite: plain, ASan+UBSan, and the threaded tests under TSan.
# Prints one summary line per suite and fails when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
summary=()
status=0

suite() { # name build-dir ctest-args... ; cmake args come from $cmake_args
    local name=$1 dir=$2; shift 2
    local log="$dir/ctest.log"
    if ! cmake -S . -B "$dir" -G Ninja "${cmake_args[@]}" >"$dir.configure.log" 2>&1; then
        cat "$dir.configure.log"; summary+=("$name: configure failed"); status=1; return
    fi
    if ! cmake --build "$dir" -j "$jobs"; then
        summary+=("$name: build failed"); status=1; return
    fi
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n 1)
    local passed failed
    passed=$(grep -oE 'out of [0-9]+' <<<"$line" | grep -oE '[0-9]+' || echo 0)
    failed=$(grep -oE '[0-9]+ tests failed' <<<"$line" | grep -oE '^[0-9]+' || echo 0)
    summary+=("$name: $((passed - failed)) passed, $failed failed")
    [ "$rc" -eq 0 ] || status=1
}

# Every C and C++ file stays in the tree's one style.
if bash scripts/check-format.sh; then
    summary+=("format: 1 passed, 0 failed")
else
    summary+=("format: 0 passed, 1 failed"); status=1
fi

# No include crosses the layers.
if bash scripts/check-layers.sh; then
    summary+=("layers: 1 passed, 0 failed")
else
    summary+=("layers: 0 passed, 1 failed"); status=1
fi

mkdir -p build build-asan build-tsan
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
suite "unit and integration" build
# -O1: the virtual card runs in real time, and unoptimised sanitized code falls behind
# it on a loaded machine.
cmake_args=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1"
            -DPELMO_SANITIZE=address -DPELMO_BENCH=OFF)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
    suite "asan+ubsan" build-asan
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMO_SANITIZE=thread -DPELMO_BENCH=OFF -DPELMO_THREADED_ONLY=ON)
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    suite "tsan (threaded)" build-tsan -L threaded

# The file readers meet hostile files: a bounded libFuzzer run over each (channel file,
# machine file parsed and built, settings file).
if bash scripts/fuzz.sh 30 > build-fuzz.log 2>&1; then
    summary+=("fuzzers (4 x 30 s): $(grep -c 'no failure' build-fuzz.log) passed, 0 failed")
else
    tail -n 60 build-fuzz.log
    summary+=("fuzzers (4 x 30 s): $(grep -c 'no failure' build-fuzz.log) passed, $(grep -c 'FAILED' build-fuzz.log) failed"); status=1
fi

# The recorder's options file meets hostile files, and the encoders whatever settings
# such a file can name.
if bash scripts/fuzz_avi_options.sh 45 > build-fuzz-avs.log 2>&1; then
    summary+=("options-file fuzzer (45 s): 1 passed, 0 failed")
else
    tail -n 40 build-fuzz-avs.log
    summary+=("options-file fuzzer (45 s): 0 passed, 1 failed"); status=1
fi

echo
echo "==== summary ===="
for line in "${summary[@]}"; do echo "$line"; done
exit $status
