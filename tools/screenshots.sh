#!/usr/bin/env bash
# Draws the window program's windows on the demo machine with the offscreen platform into
# docs/screenshots/, at 100 % and at 200 % ("@2x"). Run it after every change to a window and look
# at the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)" --target orvexa-screenshots orvexa_skin
export ORVEXA_DRIVER=virtual ORVEXA_MACHINE=${ORVEXA_MACHINE:-demo} ORVEXA_VDRIVER_STATE=off
export QT_QPA_PLATFORM=offscreen
out=docs/screenshots
mkdir -p "$out"
build/default/bin/orvexa-screenshots "$out"
QT_SCALE_FACTOR=2 build/default/bin/orvexa-screenshots "$out" "@2x"
