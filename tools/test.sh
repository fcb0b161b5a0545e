#!/usr/bin/env bash
# Builds Orvexa and runs every test: the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
preset=${ORVEXA_PRESET:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
ctest --preset "$preset" --parallel "$(nproc)"
