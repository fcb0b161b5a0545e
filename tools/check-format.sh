#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says; prints the files.
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(mktemp)
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u |
        sed 's/^/not formatted: /'
    rm -f "$report"
    echo "Run: clang-format -i <file> (clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -1))"
    exit 1
fi
rm -f "$report"
echo "formatting: ${#files[@]} files clean"
