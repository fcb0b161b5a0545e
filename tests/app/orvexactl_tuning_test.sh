#!/usr/bin/env bash
# orvexactl apply and restore on the demo machine: an applied tuning set is still on the cards in
# the next run (the virtual cards keep it, as real ones do), a declined question writes nothing,
# and restore brings the defaults back. The live clocks follow the cards' load, so the offsets are
# checked through `ranges` and the power target through `sensors`.
set -euo pipefail
program_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo ORVEXA_VDRIVER_STATE="$work/cards.json"
orvexactl="$program_dir/orvexactl"
fail() { echo "$*" >&2; exit 1; }
# The offsets of one clock ("graphics" or "memory") of both GPUs, as `ranges` shows them.
offsets() { "$orvexactl" ranges 2> /dev/null | grep "$1 clock offset" | awk '{print $4}' | xargs; }

ORVEXA_VDRIVER_TRACE="$work/apply.log" "$orvexactl" apply --all --core-offset 100 --power 110 \
    --yes > /dev/null 2> "$work/apply.err" || fail "apply --all did not apply"
grep -q '^Hardware settings applied!$' "$work/apply.err" || fail "no outcome message"
for gpu in 0 1; do
    grep -qx "call 0x0f4dae6b gpu=$gpu status=0" "$work/apply.log" || fail "no offset on GPU $gpu"
    grep -qx "call 0xad95f5ed gpu=$gpu status=0" "$work/apply.log" || fail "no power on GPU $gpu"
done
[ "$(offsets graphics)" = "100 100" ] || fail "offsets after apply: $(offsets graphics)"
[ "$("$orvexactl" sensors 2> /dev/null | grep -c 'power target *110.0 %')" = 2 ] ||
    fail "sensors do not show the raised power target"

# No answer to the question is no: nothing is written, the exit status is 1.
status=0
ORVEXA_VDRIVER_TRACE="$work/declined.log" "$orvexactl" apply --gpu 1 --core-offset 50 \
    < /dev/null > /dev/null 2> "$work/declined.err" || status=$?
[ "$status" = 1 ] || fail "a declined apply exits with $status"
grep -q 'Applying hardware settings canceled!' "$work/declined.err" || fail "no cancel message"
grep -qx 'Apply to GPU 1: graphics clock offset 50 MHz' "$work/declined.err" ||
    fail "the question does not name the GPU and the value: $(cat "$work/declined.err")"
if grep -Eq '^call 0x(0f4dae6b|ad95f5ed|34c0b13d)' "$work/declined.log"; then
    fail "a declined apply wrote to the cards"
fi

echo y | "$orvexactl" apply --gpu 0 --mem-offset 50 > /dev/null 2>&1 || fail "a yes did not apply"
[ "$(offsets memory)" = "50 0" ] || fail "memory offsets after a yes: $(offsets memory)"

"$orvexactl" restore --all > "$work/restore.out" 2> /dev/null || fail "restore failed"
grep -q '^GPU 1: driver defaults restored$' "$work/restore.out" || fail "restore said nothing"
[ "$(offsets graphics) $(offsets memory)" = "0 0 0 0" ] || fail "offsets after restore"
[ "$("$orvexactl" sensors 2> /dev/null | grep -c 'power target *100.0 %')" = 2 ] ||
    fail "sensors do not show the default power target after restore"

# The offsets come back through a saved file: the offset-clock card keeps its clock offsets apart
# from its curve, and both return.
"$orvexactl" apply --all --core-offset 70 --mem-offset 40 --yes > /dev/null 2>&1 ||
    fail "apply before save failed"
"$orvexactl" save "$work/saved.ini" > /dev/null 2>&1 || fail "save failed"
"$orvexactl" restore --all > /dev/null 2>&1 || fail "restore before load failed"
[ "$(offsets graphics) $(offsets memory)" = "0 0 0 0" ] || fail "offsets after the restore"
ORVEXA_VDRIVER_TRACE="$work/load.log" "$orvexactl" load "$work/saved.ini" > /dev/null 2>&1 ||
    fail "load failed"
[ "$(offsets graphics) $(offsets memory)" = "70 70 40 40" ] ||
    fail "offsets after load: $(offsets graphics) $(offsets memory)"
"$orvexactl" restore --all > /dev/null 2>&1 || fail "restore after load failed"

# A value the cards refuse fails the apply, one line per GPU and control.
status=0
"$orvexactl" apply --all --power 500 --yes > /dev/null 2> "$work/refused.err" || status=$?
[ "$status" = 2 ] || fail "a refused power target exits with $status"
for gpu in 0 1; do
    grep -qx "GPU $gpu: power target not applied (error -5)" "$work/refused.err" ||
        fail "no refusal line for GPU $gpu"
done
grep -q 'Overclocking apply failed!$' "$work/refused.err" || fail "no failure message"

# An option for a control the card lacks: one line, exit 2, nothing written.
status=0
ORVEXA_VDRIVER_TRACE="$work/lacking.log" "$orvexactl" apply --gpu 1 --ov-percent 20 --yes \
    > /dev/null 2> "$work/lacking.err" || status=$?
[ "$status" = 2 ] || fail "an option the card lacks exits with $status"
grep -qx -- '--ov-percent: GPU 1 has no over-voltage percent; nothing was written' \
    "$work/lacking.err" || fail "no line for the lacking control"
if grep -Eq '^call 0x(0f4dae6b|ad95f5ed|34c0b13d|b9306d9b|39442cfb)' "$work/lacking.log"; then
    fail "an option the card lacks wrote to the cards"
fi

# An over-voltage beyond the card's limits is written as the limit, and says so.
"$orvexactl" apply --gpu 1 --over-voltage 200 --yes > /dev/null 2> "$work/clamped.err" ||
    fail "a clamped over-voltage failed"
[ "$(grep -c 'over-voltage 200 mV is beyond' "$work/clamped.err")" = 1 ] ||
    fail "no clamp line"
grep -q 'written as 87.5 mV' "$work/clamped.err" || fail "the clamp line names no limit"
"$orvexactl" restore --all > /dev/null 2>&1 || fail "the last restore failed"

status=0
"$orvexactl" apply --gpu 0 --all > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "--gpu with --all exits with $status"
status=0
"$orvexactl" apply --gpu 5 --yes > "$work/nogpu.out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "a missing GPU exits with $status"
echo "orvexactl apply and restore: 1 passed, 0 failed"
