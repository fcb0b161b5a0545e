#!/usr/bin/env bash
# orvexa-readmem on a virtual machine writes the description's BIOS image as "PMOut" in the
# folder it runs in (or to the path it is given), whole, and fails cleanly on a broken description.
set -euo pipefail
program_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ORVEXA_DRIVER=virtual ORVEXA_MACHINE=family_bios_f "$program_dir/orvexa-readmem"
[[ $(stat -c %s PMOut) -eq 1600 ]]
grep -q 'VGA BIOS V1.05-F' PMOut
[[ ! -e PMOut.partial ]]

# An output path puts the image there, and only there.
mkdir private
ORVEXA_DRIVER=virtual ORVEXA_MACHINE=family_bios_f "$program_dir/orvexa-readmem" "$work/private/dump"
[[ $(stat -c %s private/dump) -eq 1600 ]]
[[ -z $(ls private | grep -v '^dump$') ]]
rm PMOut
ORVEXA_DRIVER=virtual ORVEXA_MACHINE=family_bios_f "$program_dir/orvexa-readmem" "$work/private/x"
[[ ! -e PMOut ]]

echo '{"gpus": [' > broken.json
if ORVEXA_DRIVER=virtual ORVEXA_MACHINE="$work/broken.json" "$program_dir/orvexa-readmem" 2> err.txt; then
    echo "a broken description should fail" >&2
    exit 1
fi
grep -q 'broken.json' err.txt
echo "orvexa-readmem: 1 passed, 0 failed"
