#!/usr/bin/env bash
# The channel-file fuzzer alone: scripts/fuzz_channels.sh [SECONDS] (default 60).
exec bash "$(dirname "$0")/fuzz.sh" "${1:-60}" fuzz_channel_file
