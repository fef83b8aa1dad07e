#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, and each of its command
# lines (the entry's and its actions') runs the program with options its
# --help lists.
# Usage: desktop_entry_test.sh PROGRAM DESKTOP_ENTRY
set -uo pipefail
program=$1 entry=$2

command -v desktop-file-validate >/dev/null ||
    { echo "SKIP: desktop-file-validate is not installed (desktop-file-utils)"; exit 77; }
failures=0
if ! report=$(desktop-file-validate "$entry" 2>&1) || [ -n "$report" ]; then
    echo "FAIL: desktop-file-validate $entry:"
    echo "$report"
    failures=$((failures + 1))
fi
help=$("$program" --help)
while IFS= read -r line; do
    read -ra words <<<"${line#Exec=}"
    if [ "${words[0]}" != kelvora ]; then
        echo "FAIL: $line does not run kelvora"
        failures=$((failures + 1))
    fi
    for word in "${words[@]:1}"; do
        [[ $word == --* ]] || continue
        if ! grep -qE -- "^ +${word}( |$)" <<<"$help"; then
            echo "FAIL: $line: $word is not an option of $program"
            failures=$((failures + 1))
        fi
    done
done < <(grep '^Exec=' "$entry")
actions=$(grep -c '^\[Desktop Action ' "$entry")
[ "$failures" -eq 0 ] && echo "$entry valid, $actions actions"
exit $((failures > 0))
