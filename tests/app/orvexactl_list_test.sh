#!/usr/bin/env bash
# orvexactl list on the demo machine: both GPUs in the JSON with numbers as numbers, levels and
# on-card devices by name, the probes in the trace; without a driver library one line that says
# what is missing and how to run on the virtual cards, with a non-zero exit.
set -euo pipefail
program_dir=$1
work=$(mktemp -d)
export ORVEXA_VDRIVER_STATE=off
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo ORVEXA_VDRIVER_TRACE="$work/trace.log" \
    "$program_dir/orvexactl" list --json > "$work/list.json"
[ "$(jq -r '[.[].deviceId] | join(" ")' "$work/list.json")" = "1b82 1184" ] || fail "device ids"
[ "$(jq -r '.[1].fanControl' "$work/list.json")" = "on-card controller" ] || fail "fan control"
jq -e '.[0].memoryMb == 8192' "$work/list.json" > /dev/null || fail "memory is not a number"
jq -e '[.[0].clockLevels[].name] == ["2D", "3D low power", "3D performance"]' \
    "$work/list.json" > /dev/null || fail "levels not named in order"
jq -e '.[0].clockLevels[2] | (.graphicsMaxMhz | type) == "number" and .graphicsMaxMhz >= .graphicsMinMhz' \
    "$work/list.json" > /dev/null || fail "level clocks"
jq -e '.[0].onCardDevices[] | select(.slot == 6) | .device == "memory voltage controller" and .address == 96' \
    "$work/list.json" > /dev/null || fail "slot 6 not named"
grep -qx 'i2c r gpu=0 port=1 addr=0xd8 reg=00 data=01 status=0' "$work/trace.log"
grep -qx 'i2c r gpu=1 port=2 addr=0x5c reg=3d data=73 status=0' "$work/trace.log"

ORVEXA_DRIVER=virtual "$program_dir/orvexactl" list > "$work/list.txt"
grep -q '^  3D low power: ' "$work/list.txt" || fail "no named level in the text"
grep -q 'on-card devices: .*memory voltage controller' "$work/list.txt" || fail "no device names"
if grep -q '@0x' "$work/list.txt"; then fail "slots shown as numbers"; fi

if env -u ORVEXA_DRIVER "$program_dir/orvexactl" list > "$work/out.txt" 2> "$work/err.txt"; then
    fail "list without a driver library should fail"
fi
[ ! -s "$work/out.txt" ] || fail "a failure wrote to standard output"
[ "$(wc -l < "$work/err.txt")" = 1 ] || fail "not one line: $(cat "$work/err.txt")"
grep -q 'no NVIDIA management library or Orvexa hardware library' "$work/err.txt" ||
    fail "does not say what is missing"
grep -q 'ORVEXA_DRIVER=virtual' "$work/err.txt" || fail "does not say how to run on virtual cards"
echo "orvexactl list: 1 passed, 0 failed"
