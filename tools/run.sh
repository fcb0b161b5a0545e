#!/usr/bin/env bash
# Builds Orvexa and starts the window program on the shipped demo machine: the README's run
# command. Arguments go to the program (a run mode: Normal, Minimize, SysTray, OnlyApplySettings);
# ORVEXA_MACHINE chooses another machine description. Without a display it says so and shows the
# demo machine's readings with the command-line front end instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)"
export ORVEXA_DRIVER=${ORVEXA_DRIVER:-virtual}
export ORVEXA_MACHINE=${ORVEXA_MACHINE:-demo}
bin=build/default/bin
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    exec "$bin/orvexa" "$@"
fi
cat >&2 <<'TEXT'
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open.
Run tools/run.sh on a desktop, or under a virtual display: xvfb-run -a tools/run.sh
Meanwhile, the demo machine's readings from the command-line front end:
TEXT
exec "$bin/orvexactl" sensors
