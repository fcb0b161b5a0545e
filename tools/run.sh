#!/usr/bin/env bash
# Builds Orvexa and starts it on the shipped demo machine: the README's run command.
# Extra arguments go to the program; ORVEXA_MACHINE chooses another machine description.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)"
export ORVEXA_DRIVER=${ORVEXA_DRIVER:-virtual}
export ORVEXA_MACHINE=${ORVEXA_MACHINE:-demo}
program=build/default/bin/orvexactl
if [[ -x $program ]]; then
    exec "$program" "${@:-list}"
fi
echo "The build is ready in build/default/bin; the command-line front end arrives with the GPU table."
