#!/usr/bin/env bash
# The cost of one full round of sensor readings on the virtual driver (zero latency, virtual
# time), and of one round of the periodic refresh (both passes, every GPU) at zero and at a real
# driver's calibrated latency, with the interface thread's share of a tick: wall time per round
# from Google Benchmark, then instructions per round from callgrind over a fixed number of
# rounds (zero latency, inside the round only). Builds the benchmark first.
#   ORVEXA_BUILD_DIR   build folder (default build/readings, configured RelWithDebInfo if missing)
#   ORVEXA_BENCH_ROUNDS rounds counted under callgrind (default 50)
set -euo pipefail

cd "$(dirname "$0")/.."
build=${ORVEXA_BUILD_DIR:-build/readings}
rounds=${ORVEXA_BENCH_ROUNDS:-50}

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target orvexa_readings_bench orvexa_vdriver >/dev/null
bench="$build/tests/orvexa_readings_bench"

echo "== wall time per round (Google Benchmark)"
"$bench" 2>/dev/null

if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed: no instruction counts (apt-get install valgrind)" >&2
    exit 0
fi

echo
echo "== instructions per round (callgrind, $rounds rounds, inside ReadSensorRound only)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for case in OneGpu TwentyGpus OneSlot0ControllerGpu; do
    ORVEXA_BENCH_ITERATIONS=$rounds valgrind --tool=callgrind --quiet \
        --callgrind-out-file="$out/$case.out" \
        --toggle-collect='orvexa::ReadSensorRound(*' \
        "$bench" --benchmark_filter="^ReadingsRound/$case/iterations" >/dev/null 2>&1
    total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out/$case.out")
    printf '%-24s %12d instructions per round\n' "$case" $((total / rounds))
done

echo
echo "== instructions per refresh round (callgrind, $rounds rounds, inside RefreshRound::Run only)"
for case in OneGpu FourGpus TwentyGpus DemoTwoGpus; do
    ORVEXA_BENCH_ITERATIONS=$rounds valgrind --tool=callgrind --quiet \
        --callgrind-out-file="$out/refresh-$case.out" \
        --toggle-collect='orvexa::RefreshRound::Run(*' \
        "$bench" --benchmark_filter="^RefreshRound/$case/ZeroLatency/iterations" >/dev/null 2>&1
    total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out/refresh-$case.out")
    printf '%-24s %12d instructions per round\n' "$case" $((total / rounds))
done
