#!/usr/bin/env bash
# Runs every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/bin/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
