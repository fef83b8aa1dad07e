#!/usr/bin/env bash
# Every long option a program's --help lists is described in its manual page
# and completed by its bash completion, and the completion offers no option
# the program does not have.
# Usage: docs_cover_options_test.sh PROGRAM MANUAL_PAGE COMPLETION
set -euo pipefail
program=$1 page=$2 completion=$3

options_in() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }

help_options=$("$program" --help | options_in)
completion_options=$(options_in <"$completion")
[ -n "$help_options" ] || { echo "FAIL: $program --help lists no long option"; exit 1; }

failures=0
for option in $help_options; do
    # groff writes a hyphen as \- ; the option must end there (--help is not --help-all).
    escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
    if ! grep -qE -- "${escaped}(\$|[^a-z0-9\\\\]|\\\\[^-])" "$page"; then
        echo "FAIL: $option is not described in $page"
        failures=$((failures + 1))
    fi
    if ! grep -qxF -- "$option" <<<"$completion_options"; then
        echo "FAIL: $option is not completed by $completion"
        failures=$((failures + 1))
    fi
done
for option in $completion_options; do
    if ! grep -qxF -- "$option" <<<"$help_options"; then
        echo "FAIL: $completion offers $option, which $program --help does not list"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "$(wc -w <<<"$help_options") options of $(basename "$program") covered"
exit $((failures > 0))
