#!/usr/bin/env bash
# The bash completions offer what each place on the command line takes.
# Usage: completion_test.sh COMPLETION_FOLDER
set -uo pipefail
folder=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# bash-completion's helpers (_init_completion, _filedir), as an interactive shell has them.
. /usr/share/bash-completion/bash_completion || exit 1
for program in kelvora kelvora-cli kelvora-virtual-module; do
    . "$folder/$program" || exit 1
done

# Only a completion that bash itself runs may set its options.
compopt() { :; }

# The candidates for the last word of LINE (a trailing blank starts a new word), sorted.
candidates() {
    local line=$1 function
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.* -F ([^ ]+) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

# A log file to complete, and a Kelvora running as lab-2 (its socket).
mkdir -p "$work/files" "$work/run/kelvora/lab-2"
touch "$work/files/run.csv"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
    "$work/run/kelvora/lab-2/control"
export XDG_RUNTIME_DIR=$work/run
cd "$work/files" || exit 1

cases=(
    'kelvora --mo|--model'
    'kelvora --model |heat-cool heater'
    'kelvora --channels |1 2'
    'kelvora --show |alarms programs trend'
    'kelvora --sh|--show'
    'kelvora --no|--no-log'
    'kelvora --help|--help --help-all'
    'kelvora --mqtt |mqtt:// mqtts://'
    'kelvora --log |run.csv'
    'kelvora --name |'
    'kelvora --lis|--list --listen'
    'kelvora --listen |'
    'kelvora --listen --hea|--headless'
    'kelvora --list --|--json'
    'kelvora --port |run.csv'
    'kelvora-cli |alarm http-url prometheus-targets read set status wait watch'
    'kelvora-cli alarm |high hysteresis link-lost low not-responding reached reached-band reached-time sensor-open'
    'kelvora-cli --json alarm link-lost |off on'
    'kelvora-cli alarm high 40 --|--channel --json --name'
    'kelvora-cli alarm reached-time 60 --|--json --name'
    'kelvora-cli alarm low -5 --channel |1 2'
    'kelvora-cli alarm hysteresis |'
    'kelvora-cli prometheus-targets --|--watch'
    'kelvora-cli prometheus-targets --watch |run.csv'
    'kelvora --http-c|--http-cert'
    'kelvora --http-key |run.csv'
    'kelvora --http --hea|--headless'
    'kelvora-cli --name lab-2 st|status'
    'kelvora-cli --name |lab-2'
    'kelvora-cli read --|--json --name'
    'kelvora-cli watch |'
    'kelvora-cli set |'
    'kelvora-cli set 25 --|--json --name --timeout --wait'
    'kelvora-cli wait --|--json --name --timeout'
    'kelvora-cli wait --timeout |'
    'kelvora-virtual-module --he|--heater --help'
    'kelvora-virtual-module --channels |1 2'
    'kelvora-virtual-module --model |heat-cool heater'
    'kelvora-virtual-module --link |run.csv'
)
passed=0 failed=0
for case in "${cases[@]}"; do
    line=${case%%|*} expected=${case#*|}
    actual=$(candidates "$line")
    if [ "$actual" = "$expected" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: '$line' offers '$actual', expected '$expected'"
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
