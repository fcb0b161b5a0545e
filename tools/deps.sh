#!/usr/bin/env bash
# Installs the Debian packages Orvexa needs to build and test. Idempotent and quiet when
# everything is present; needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-format libclang-rt-14-dev
    # The program's private fonts are copied from these; WenQuanYi reaches Qt through fontconfig.
    fonts-liberation2 fonts-dseg fonts-play fonts-wqy-microhei
    # Checks the desktop entry the install writes.
    desktop-file-utils
    # The private bus on which the power-off test talks to a fake logind.
    dbus-daemon
)

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
