#!/usr/bin/env bash
# orvexactl list on the demo machine: both GPUs in the JSON, the probes in the trace, and the
# program's message with a non-zero exit when no driver library is found.
set -euo pipefail
program_dir=$1
work=$(mktemp -d)
export ORVEXA_VDRIVER_STATE=off
trap 'rm -rf "$work"' EXIT

ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo ORVEXA_VDRIVER_TRACE="$work/trace.log" \
    "$program_dir/orvexactl" list --json > "$work/list.json"
grep -q '"deviceId": "1b82"' "$work/list.json"
grep -q '"deviceId": "1184"' "$work/list.json"
grep -q '"fanControl": "on-card controller"' "$work/list.json"
grep -qx 'i2c r gpu=0 port=1 addr=0xd8 reg=00 data=01 status=0' "$work/trace.log"
grep -qx 'i2c r gpu=1 port=2 addr=0x5c reg=3d data=73 status=0' "$work/trace.log"

if env -u ORVEXA_DRIVER "$program_dir/orvexactl" list > "$work/out.txt" 2> "$work/err.txt"; then
    echo "list without a driver library should fail" >&2
    exit 1
fi
grep -q 'Initiate hardware failed!' "$work/err.txt"
echo "orvexactl list: 1 passed, 0 failed"
