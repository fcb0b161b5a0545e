#!/usr/bin/env bash
# `cmake --install` puts the program folder under <prefix>/lib/orvexa, the desktop entry (its Exec
# naming the installed program) under share/applications and the icons in the hicolor theme.
set -euo pipefail
cmake_command=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

"$cmake_command" --install "$build_dir" --prefix "$prefix" > "$work/install.log"

program_dir="$prefix/lib/orvexa"
for file in orvexactl orvexa-readmem Arial.ttf LCD-BOLD.TTF CLOCKOPIA.TTF EuropeExt.otf \
    EuropeExt-Bold.otf EuropeExt-Bold-Italic.otf Png/Orvex/Skin/back.png \
    Png/Orvex/Skin/back@2x.png Png/Orvex/gpu/61.png Png/Orvex/temp/00@2x.png; do
    [[ -s "$program_dir/$file" ]] || { echo "missing in the program folder: $file" >&2; exit 1; }
done
# Programs keep their permissions.
[[ -x "$program_dir/orvexactl" && -x "$program_dir/orvexa-readmem" ]]
# The build's tool that draws the pictures is not part of the program, nor are the files runs
# write beside it (the tests leave a "Profile" folder there).
for file in orvexa-skin-art UserSettings.txt Profile Monitor_Save PMOut; do
    [[ ! -e "$program_dir/$file" ]] || { echo "installed, but not part of the program: $file" >&2; exit 1; }
done

entry="$prefix/share/applications/orvexa.desktop"
grep -qx "Exec=$program_dir/orvexa" "$entry"
grep -qx 'Icon=orvexa' "$entry"
grep -qx 'Type=Application' "$entry"
grep -qx 'StartupWMClass=orvexa' "$entry"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry"
fi

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print ($1*2^24+$2*2^16+$3*2^8+$4) "x" ($5*2^24+$6*2^16+$7*2^8+$8)}'; }
for size in 64 128 256 512; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/orvexa.png"
    [[ $(png_size "$icon") == "${size}x${size}" ]] || { echo "wrong icon: $icon" >&2; exit 1; }
done

# The install names every file it wrote.
grep -q 'share/applications/orvexa.desktop' "$build_dir/install_manifest.txt"
echo "install: 1 passed, 0 failed"
