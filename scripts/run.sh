#!/usr/bin/env bash
# Starts PelmoCCD on the virtual PC; until the program exists, says what was built.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x build/bin/PelmoCCD ]; then
    exec build/bin/PelmoCCD "$@"
fi
echo "PelmoCCD itself is not built yet. Built so far (build/bin):"
ls -1 build/bin | sed 's/^/  /'
