#!/usr/bin/env bash
# Starts PelmoCCD on the virtual PC; until the program exists, says what was built
# and shows the pieces that already run.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
if [ -x "$bin/PelmoCCD" ]; then
    exec "$bin/PelmoCCD" "$@"
fi
echo "PelmoCCD itself is not assembled yet. What runs already:"
echo
echo "The chip search on the virtual PC ($bin/pelmo-tool probe):"
"$bin/pelmo-tool" probe | sed 's/^/  /' || true
echo
echo "Tools:"
"$bin/pelmo-tool" help | sed -n '3,$p'
echo "  $bin/pelmo-demo-display    the window system's demo (a real window when a display is present)"
echo
echo "Built programs and driver in $bin:"
ls -1 "$bin" | grep -E '^pelmo-|^DMAPOOL\.VXD$' | sed 's/^/  /'
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo
    echo "A display is present: starting the demo for 10 seconds."
    "$bin/pelmo-demo-display" --seconds 10 || true
fi
