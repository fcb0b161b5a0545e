#!/usr/bin/env bash
# orvexactl save, load and slot on the demo machine, in a program folder of its own: the default
# file and the slot files land in that folder, a loaded file's values reach the cards (the virtual
# cards keep them for the next run, as real ones do), and a missing slot says so.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program="$work/program"
mkdir -p "$program"
cp -r "$build_dir/orvexactl" "$build_dir/liborvexa-vdriver.so" "$build_dir/machines" "$program/"
export ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo ORVEXA_VDRIVER_STATE="$work/cards.json"

utf8() { iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r'; }
fail() { echo "$*" >&2; exit 1; }

# The default file: UTF-16LE with its byte-order mark, beside the program.
"$program/orvexactl" save > /dev/null 2>&1
[ "$(head -c 2 "$program/UserSettings.txt" | od -An -tx1 | tr -d ' ')" = "fffe" ] ||
    fail "UserSettings.txt does not start with FF FE"
utf8 "$program/UserSettings.txt" | grep -qx 'PowerTarget=100' || fail "no power target saved"

"$program/orvexactl" save --slot 3 > /dev/null 2>&1
[ -f "$program/Profile/3.ini" ] || fail "save --slot 3 wrote no Profile/3.ini"

# A file asking for a 110 % power target on GPU 1: loading it writes the target, and the next run
# reads it back from the card.
{ printf '\xff\xfe'; utf8 "$program/UserSettings.txt" | sed 's/^PowerTarget=100$/PowerTarget=110/' |
    sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } > "$work/raised.txt"
ORVEXA_VDRIVER_TRACE="$work/trace.log" "$program/orvexactl" load "$work/raised.txt" > /dev/null 2>&1
grep -qx 'call 0xad95f5ed gpu=0 status=0' "$work/trace.log" || fail "no power target written"
grep -qx 'call 0x0733e009 gpu=0 status=0' "$work/trace.log" || fail "no curve point written"
"$program/orvexactl" save "$work/after.txt" > /dev/null 2>&1
utf8 "$work/after.txt" | grep -qx 'PowerTarget=110' || fail "the raised target did not stay"

# Slot 3 brings the saved state back.
"$program/orvexactl" slot 3 > /dev/null 2>&1 || fail "slot 3 did not load"
"$program/orvexactl" save "$work/restored.txt" > /dev/null 2>&1
utf8 "$work/restored.txt" | grep -qx 'PowerTarget=100' || fail "slot 3 did not restore the target"

# A slot never saved: the program's message and exit status 1.
if "$program/orvexactl" slot 4 > /dev/null 2> "$work/err.txt"; then
    fail "slot 4 should fail"
fi
grep -q 'Load the settings failed, Please save your settings before load .' "$work/err.txt" ||
    fail "no failure message for slot 4"
echo "orvexactl save, load and slot: 1 passed, 0 failed"
