#!/usr/bin/env bash
# Two orvexactl runs at once share the demo machine's cards, as two programs on a real machine do:
# a watch sees an apply made while it runs, its exit undoes nothing, and two applies to different
# GPUs at the same time both stay in force. The watch shows the power target; the offsets show in
# `ranges`.
set -euo pipefail
program_dir=$1
work=$(mktemp -d)
watch_pid=
cleanup() {
    if [ -n "$watch_pid" ]; then kill "$watch_pid" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo ORVEXA_VDRIVER_STATE="$work/cards.json"
orvexactl="$program_dir/orvexactl"
fail() { echo "$*" >&2; exit 1; }
offsets() { "$orvexactl" ranges 2> /dev/null | grep "$1 clock offset" | awk '{print $4}' | xargs; }
# The power targets of both GPUs in the watch's latest round (one JSON document per line).
watched_power() {
    tail -n 1 "$work/watch.out" | grep -o '"powerTargetPercent":[0-9.]*' | cut -d: -f2 | xargs
}
# Waits up to five seconds for a condition given as a command.
poll() {
    for _ in $(seq 50); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}
power_is() { [ "$(watched_power)" = "$1" ]; }

"$orvexactl" sensors --json --watch 1 > "$work/watch.out" 2> "$work/watch.err" &
watch_pid=$!
poll power_is "100.0 100.0" || fail "the watch shows no first round: $(watched_power)"

"$orvexactl" apply --all --core-offset 100 --power 110 --yes > /dev/null 2>&1 ||
    fail "apply --all did not apply"
poll power_is "110.0 110.0" || fail "the watch does not see the apply: $(watched_power)"
kill -INT "$watch_pid"
status=0
wait "$watch_pid" || status=$?
watch_pid=
[ "$status" = 0 ] || fail "the watch ended with $status"
[ "$(offsets graphics)" = "100 100" ] || fail "offsets after the watch ended: $(offsets graphics)"

"$orvexactl" apply --gpu 0 --mem-offset 50 --yes > /dev/null 2>&1 &
first=$!
"$orvexactl" apply --gpu 1 --mem-offset 70 --yes > /dev/null 2>&1 &
second=$!
wait "$first" || fail "the apply to GPU 0 failed"
wait "$second" || fail "the apply to GPU 1 failed"
[ "$(offsets memory)" = "50 70" ] || fail "memory offsets after two applies: $(offsets memory)"
echo "orvexactl on shared cards: 1 passed, 0 failed"
