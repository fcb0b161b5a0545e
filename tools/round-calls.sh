#!/usr/bin/env bash
# Driver calls and I2C transfers of one round of sensor readings per card, first round after
# enumeration and every later one, with the round's bare cost at the calibrated latencies
# (0.137 ms per fan-class call, 0.0025 ms per other call, 0.283 ms per I2C transfer). Builds the
# counting program first; arguments are machine names or description paths (default: one
# machine per fan control kind).
#   ORVEXA_PRESET   build preset (default: default)
set -euo pipefail

cd "$(dirname "$0")/.."
preset=${ORVEXA_PRESET:-default}
cmake --build --preset "$preset" --target orvexa_round_calls orvexa_vdriver >/dev/null
"build/$preset/tests/orvexa_round_calls" "$@"
