#!/usr/bin/env bash
# Measures the window program on the demo machine: the time from start to the main window shown,
# and the resident memory with the window open and with it hidden in the tray (run mode SysTray).
# Uses a virtual X display (xvfb-run) when there is one, with a notification area (trayer) when
# that is installed, else the offscreen platform. Each figure
# is the median of RUNS starts (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORVEXA_BIN:-build/default/bin}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo ORVEXA_VDRIVER_STATE=off ORVEXA_DEBUG=1
export XDG_CONFIG_HOME="$work/config" ORVEXA_LOCK_DIR="$work" XDG_RUNTIME_DIR="$work/run"
export ORVEXA_RUNTIME_DIR="$work/run"
mkdir -p "$work/config" "$work/run"
chmod 700 "$work/run"
# The measured program keeps no settings file in the build's program folder.
"$bin/orvexactl" options RestoreUserSettings 0 > /dev/null

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One start: milliseconds to "the main window is shown", then the resident set (kB) after the
# window has settled for a second.
measure() {
    local mode=$1 log="$work/run.log" start pid shown_ms rss
    start=$(date +%s%N)
    "$bin/orvexa" $mode > /dev/null 2> "$log" &
    pid=$!
    for _ in $(seq 300); do
        grep -q "the main window is shown" "$log" && break
        sleep 0.01
    done
    shown_ms=$(( ($(date +%s%N) - start) / 1000000 ))
    sleep 1
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$pid" || true
    echo "$shown_ms $rss"
}

run_all() {
    local mode=$1
    : > "$work/times"
    : > "$work/rss"
    for _ in $(seq "$runs"); do
        read -r ms rss < <(measure "$mode")
        echo "$ms" >> "$work/times"
        echo "$rss" >> "$work/rss"
    done
    echo "$(median < "$work/times") $(median < "$work/rss")"
}

if [[ -z ${MEASURE_INNER:-} ]] && command -v xvfb-run > /dev/null && [[ -z ${DISPLAY:-} ]]; then
    MEASURE_INNER=1 exec xvfb-run -a "$0" "$@"
fi
[[ -n ${DISPLAY:-} ]] || export QT_QPA_PLATFORM=offscreen
# A notification area (trayer, when installed) lets "SysTray" really hide the window; without
# one the program minimises instead.
tray=
if [[ -n ${MEASURE_INNER:-} ]] && command -v trayer > /dev/null; then
    trayer --edge top --align left --widthtype pixel --width 120 --height 32 > /dev/null 2>&1 &
    tray=$!
    sleep 1
fi
platform=${QT_QPA_PLATFORM:-xcb}
read -r open_ms open_rss < <(run_all "")
read -r _ hidden_rss < <(run_all SysTray)
# The program's own processor time while it sits hidden in the tray for CPU_SECONDS (default 60):
# every tick still reads every GPU, so this is the cost of the monitoring itself.
cpu_seconds=${CPU_SECONDS:-60}
hidden_cpu() {
    local machine=$1 pid ticks_per_s before after
    ticks_per_s=$(getconf CLK_TCK)
    ORVEXA_MACHINE=$machine "$bin/orvexa" SysTray > /dev/null 2> "$work/cpu.log" &
    pid=$!
    sleep 3
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep "$cpu_seconds"
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    kill -TERM "$pid"
    wait "$pid" || true
    awk -v t=$((after - before)) -v hz="$ticks_per_s" -v s="$cpu_seconds" \
        'BEGIN { printf "%.2f %% of one core", 100 * t / hz / s }'
}
cpu_one=$(hidden_cpu family_offset_clock)
cpu_many=$(hidden_cpu gpus_21)
[[ -n $tray ]] && kill "$tray"
echo "orvexa on the demo machine ($platform${tray:+ with a tray}, median of $runs starts):"
echo "  start to main window shown: ${open_ms} ms"
echo "  resident memory, window open: $(( open_rss / 1024 )) MiB (${open_rss} kB)"
echo "  resident memory, hidden in the tray: $(( hidden_rss / 1024 )) MiB (${hidden_rss} kB)"
echo "  processor time hidden in the tray over ${cpu_seconds} s: ${cpu_one} (1 GPU), ${cpu_many} (20 GPUs)"
