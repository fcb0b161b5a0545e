#!/usr/bin/env bash
# orvexa-skin-art draws the same bytes on every run: a second run into a fresh folder gives exactly
# the pictures the build put into the program folder. Without its fonts it fails and names the
# missing file instead of drawing with a stand-in face.
set -euo pipefail
generator=$1
program_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/again"
cp "$program_dir"/EuropeExt*.otf "$work/again/"
"$generator" "$work/again" > /dev/null 2> "$work/err.txt"
diff -r "$program_dir/Png" "$work/again/Png"

mkdir "$work/no-fonts"
if "$generator" "$work/no-fonts" > /dev/null 2> "$work/err.txt"; then
    echo "drawing without the program's fonts should fail" >&2
    exit 1
fi
grep -q 'EuropeExt.otf' "$work/err.txt"
[[ ! -e "$work/no-fonts/Png" ]]
echo "orvexa-skin-art: 1 passed, 0 failed"
