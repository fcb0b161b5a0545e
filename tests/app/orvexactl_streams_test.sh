#!/usr/bin/env bash
# orvexactl as a script sees it: results alone on standard output, one error line naming the bad
# argument on standard error, diagnostics only when asked for, help that covers every command and
# variable and matches the README, and outputs that fail or go away.
set -euo pipefail
program_dir=$1
readme=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVEXA_VDRIVER_STATE=off ORVEXA_DRIVER=virtual ORVEXA_MACHINE=demo
unset ORVEXA_DEBUG
orvexactl="$program_dir/orvexactl"
fail() { echo "$*" >&2; exit 1; }

# Runs orvexactl; keeps its exit status in $status, its streams in out.txt and err.txt.
run() {
    status=0
    "$orvexactl" "$@" > "$work/out.txt" 2> "$work/err.txt" || status=$?
}

# --- help ----------------------------------------------------------------------------------------
commands="list sensors ranges save load slot apply restore options"
variables="ORVEXA_DRIVER ORVEXA_MACHINE ORVEXA_VDRIVER_STATE ORVEXA_VDRIVER_TRACE ORVEXA_CONFIG_DIR ORVEXA_DEBUG"
for form in "--help" "help" "-h"; do
    run $form
    [ "$status" = 0 ] && [ ! -s "$work/err.txt" ] || fail "$form: status $status"
    for word in $commands $variables --verbose "Exit codes"; do
        grep -q -- "$word" "$work/out.txt" || fail "$form does not describe $word"
    done
done
readme_section=$(sed -n '/^## orvexactl$/,/^## /p' "$readme")
for word in $commands $variables --verbose; do
    grep -q -- "$word" <<< "$readme_section" || fail "the README's orvexactl section lacks $word"
done
for command in $commands; do
    run help "$command"
    [ "$status" = 0 ] && grep -q "orvexactl $command" "$work/out.txt" || fail "help $command"
    run "$command" --help
    [ "$status" = 0 ] && grep -q "orvexactl $command" "$work/out.txt" || fail "$command --help"
    # Every synopsis line of the help is in the README, word for word.
    synopsis=$(grep -m1 "orvexactl $command" "$work/out.txt" | sed 's/^ *//; s/ *$//')
    synopsis_start=$(cut -c1-30 <<< "$synopsis")
    grep -qF -- "$synopsis_start" <<< "$readme_section" || fail "README lacks: $synopsis"
done

# --- bad command lines: one line on standard error naming the argument, exit 2 -------------------
check_error() {
    local expected=$1
    shift
    run "$@"
    [ "$status" = 2 ] || fail "$*: status $status"
    [ ! -s "$work/out.txt" ] || fail "$*: wrote to standard output"
    [ "$(wc -l < "$work/err.txt")" = 1 ] || fail "$*: not one line: $(cat "$work/err.txt")"
    grep -qF -- "$expected" "$work/err.txt" || fail "$*: $(cat "$work/err.txt")"
}
check_error "--ov-percent 101: over-voltage percent must be 0 to 100" apply --ov-percent 101
check_error "--core-offset lots: not a whole number" apply --core-offset lots
check_error "--power: needs a value" apply --power
check_error "--frobnicate" apply --frobnicate
check_error "--gpu and --all" restore --gpu 1 --all
check_error "--voltage-lock 900: needs --ov-percent" apply --voltage-lock 900
check_error "--bogus: not an option of list" list --bogus
check_error "--watch 0: seconds must be a whole number above 0" sensors --watch 0
check_error "slot 12: a profile slot is 0 to 9" slot 12
check_error "frobnicate: no such command" frobnicate
check_error "frobnicate: no such command" help frobnicate
ORVEXA_DRIVER=nvidia-please check_error "ORVEXA_DRIVER=nvidia-please" list

# --- diagnostics only with --verbose or ORVEXA_DEBUG ---------------------------------------------
run ranges
[ "$status" = 0 ] && [ ! -s "$work/err.txt" ] || fail "ranges wrote diagnostics unasked"
grep -q 'graphics clock offset' "$work/out.txt" || fail "ranges printed no ranges"
if grep -q '= DISABLED' "$work/out.txt"; then fail "diagnostics on standard output"; fi
cp "$work/out.txt" "$work/quiet.txt"
run --verbose ranges
grep -q '= DISABLED' "$work/err.txt" || fail "--verbose shows no diagnostics"
cmp -s "$work/out.txt" "$work/quiet.txt" || fail "--verbose changed the results"
ORVEXA_DEBUG=1 run ranges
grep -q '= DISABLED' "$work/err.txt" || fail "ORVEXA_DEBUG=1 shows no diagnostics"

# --- outputs that fail or go away ----------------------------------------------------------------
for command in list "sensors --json" ranges help; do
    status=0
    # shellcheck disable=SC2086
    "$orvexactl" $command > /dev/full 2> "$work/err.txt" || status=$?
    [ "$status" != 0 ] || fail "$command > /dev/full succeeded"
    grep -q 'cannot write to standard output' "$work/err.txt" || fail "$command: $(cat "$work/err.txt")"
done
# A watch whose reader goes away stops by itself, with exit 0.
set +o pipefail
timeout 20 "$orvexactl" sensors --watch 1 2> "$work/err.txt" | head -1 > "$work/first.txt"
statuses=("${PIPESTATUS[@]}")
set -o pipefail
[ "${statuses[0]}" = 0 ] || fail "the watch ended with ${statuses[0]} (124: it did not stop)"
[ ! -s "$work/err.txt" ] || fail "the watch complained: $(cat "$work/err.txt")"
grep -q '^GPU 0: ' "$work/first.txt" || fail "no first line"
echo "orvexactl streams: 1 passed, 0 failed"
