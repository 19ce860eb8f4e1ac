#!/usr/bin/env bash
# Fails when an #include crosses the layers: system code reaching the virtual PC,
# the platform reaching system code, the virtual PC reaching anything above it, or the
# driver including more than the VMM's declarations. Lists every offending line.
set -uo pipefail
cd "$(dirname "$0")/.."

system='app engine channels hw util driver res'
system_re='(app|engine|channels|hw|util|driver|res)/'
status=0

# The quoted and angled includes of the C and C++ files below the given folders, as
# file:line:text.
includes() {
    local dirs=()
    for d in "$@"; do [ -d "$d" ] && dirs+=("$d"); done
    [ ${#dirs[@]} -eq 0 ] && return
    grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' \
        --include='*.inc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${dirs[@]}"
}

# rule NAME PATTERN FOLDERS...: every include of FOLDERS matching PATTERN is a fault.
rule() {
    local name=$1 pattern=$2; shift 2
    local hits
    hits=$(includes "$@" | grep -E "#[[:space:]]*include[[:space:]]*[<\"]($pattern)")
    if [ -n "$hits" ]; then
        echo "layers: $name:"
        sed 's/^/  /' <<<"$hits"
        status=1
    fi
}

# shellcheck disable=SC2086
rule "system code includes machine/" 'machine/' $system
rule "platform/ includes system code" "$system_re" platform
rule "machine/ includes the platform or system code" "platform/|$system_re" machine

# The driver is built without the run-time library: the VMM's declarations only.
hits=$(includes driver | grep -vE '#[[:space:]]*include[[:space:]]*"platform/vmm/vxd\.h"')
if [ -n "$hits" ]; then
    echo "layers: driver/ includes more than platform/vmm/vxd.h:"
    sed 's/^/  /' <<<"$hits"
    status=1
fi

[ $status -eq 0 ] && echo "layers: every include keeps to its layer"
exit $status
