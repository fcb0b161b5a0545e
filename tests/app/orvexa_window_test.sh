#!/usr/bin/env bash
# orvexa as a user starts it, on the demo machine with the offscreen platform, in a program
# folder and configuration of its own: one instance (a second start brings the first forward and
# ends quietly), an orderly exit on SIGTERM that saves "UserSettings.txt" and frees the lock,
# "OnlyApplySettings" without a window, and no display at all.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
first=
cleanup() {
    [[ -n $first ]] && kill -KILL "$first" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

program="$work/program"
mkdir -p "$program" "$work/config" "$work/lock" "$work/run"
chmod 700 "$work/run"
cp -r "$build_dir/." "$program/"
rm -rf "$program/UserSettings.txt" "$program/Profile"
export ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo ORVEXA_VDRIVER_STATE="$work/cards.json"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" ORVEXA_LOCK_DIR="$work/lock"
export XDG_RUNTIME_DIR="$work/run" ORVEXA_RUNTIME_DIR="$work/run" ORVEXA_DEBUG=1

fail() { echo "$*" >&2; exit 1; }
# Waits (at most 20 s, checking every 0.1 s) for a line in a log.
wait_for_line() {
    local pattern=$1 log=$2
    for _ in $(seq 200); do
        grep -q "$pattern" "$log" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no \"$pattern\" in $log: $(cat "$log")"
}

# No display: said on standard error, exit 1.
set +e
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$program/orvexa" > /dev/null 2> "$work/nodisplay.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "no display: exit $status"
grep -q "no display" "$work/nodisplay.err" || fail "no display: $(cat "$work/nodisplay.err")"

# The first instance shows its window; a second start asks it to come forward and ends with 0.
"$program/orvexa" > /dev/null 2> "$work/first.err" &
first=$!
wait_for_line "the main window is shown" "$work/first.err"
timeout 20 "$program/orvexa" > /dev/null 2> "$work/second.err" || fail "second start: exit $?"
wait_for_line "a second start asked for the window" "$work/first.err"

# SIGTERM: the settings are saved (the option is on by default) and the lock is free again.
kill -TERM "$first"
wait "$first" || fail "the first instance ended with $? on SIGTERM"
first=
[[ -f "$program/UserSettings.txt" ]] || fail "no UserSettings.txt after SIGTERM"
[[ "$(head -c 2 "$program/UserSettings.txt" | od -An -tx1 | tr -d ' ')" = "fffe" ]] ||
    fail "UserSettings.txt is not UTF-16LE"

# OnlyApplySettings applies the file and ends without a window (it needs no display at all).
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY ORVEXA_VDRIVER_TRACE="$work/apply.trace" \
    timeout 20 "$program/orvexa" onlyapplysettings > /dev/null 2> "$work/apply.err" ||
    fail "OnlyApplySettings: exit $? $(cat "$work/apply.err")"
grep -q "the main window is shown" "$work/apply.err" && fail "OnlyApplySettings showed a window"
grep -q "^call " "$work/apply.trace" || fail "OnlyApplySettings: no driver calls traced"
echo "orvexa window program: all checks passed"
