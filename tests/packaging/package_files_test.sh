#!/usr/bin/env bash
# The files the Debian packages list (dpkg -c): kelvora ships the manuals of
# the control protocol and of the web API, compressed, and the PyVISA example
# among its examples, runnable; python3-kelvora ships its Python files, its
# documents and the PyMeasure example, and nothing else (no byte-code).
# Usage: package_files_test.sh KELVORA.deb PYTHON3_KELVORA.deb
#        package_files_test.sh --build CPackConfig.cmake   (builds both first)
set -euo pipefail

if [ "${1:-}" = --build ]; then
    packages=$(mktemp -d)
    trap 'rm -rf "$packages"' EXIT
    cpack --config "$2" -B "$packages" >"$packages/cpack.log" 2>&1 || { cat "$packages/cpack.log"; exit 1; }
    set -- "$packages"/kelvora_*.deb "$packages"/python3-kelvora_*.deb
fi
deb=$1
python_deb=$2

passed=0
failed=0
check() { # DESCRIPTION COMMAND...
    if "${@:2}"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $1"
        failed=$((failed + 1))
    fi
}
# "MODE PATH" for each file a package lists.
files() { dpkg -c "$1" | awk '$1 !~ /^d/ { print $1, $6 }'; }
lists() { # LISTING MODE PATH: the package lists PATH with MODE
    grep -qxFe "$2 $3" <<<"$1" || { echo "  not listed as $2: $3"; return 1; }
}

kelvora_files=$(files "$deb")
for manual in control-protocol http-api; do
    check "kelvora ships docs/$manual.md compressed" \
        lists "$kelvora_files" -rw-r--r-- "./usr/share/doc/kelvora/$manual.md.gz"
done
check "kelvora ships the PyVISA example, runnable" \
    lists "$kelvora_files" -rwxr-xr-x ./usr/share/doc/kelvora/examples/pyvisa_example.py
check "kelvora's manuals are the sources' docs" bash -c '
    contents=$(mktemp -d); trap "rm -rf \$contents" EXIT
    dpkg-deb -x "$1" "$contents"
    for manual in control-protocol http-api; do
        zcat "$contents/usr/share/doc/kelvora/$manual.md.gz" | cmp -s - "$2/$manual.md" || exit 1
    done
    cmp -s "$contents/usr/share/doc/kelvora/examples/pyvisa_example.py" "$2/pyvisa_example.py"' \
    _ "$deb" "$(dirname "$0")/../../docs"

python_files=$(files "$python_deb")
check "python3-kelvora ships the PyMeasure example, runnable" \
    lists "$python_files" -rwxr-xr-x ./usr/share/doc/python3-kelvora/examples/pymeasure_example.py
# Its Python files under dist-packages (no byte-code: python3 writes its own
# where it may), its documents, and nothing else.
unexpected=$(cut -d' ' -f2 <<<"$python_files" | grep -vxE \
    './usr/lib/python3/dist-packages/kelvora/[a-z_]+\.py|./usr/share/doc/python3-kelvora/(copyright|changelog\.Debian\.gz|examples/pymeasure_example\.py)|./usr/share/lintian/overrides/python3-kelvora' ||
    true)
check "python3-kelvora ships no other files: $unexpected" test -z "$unexpected"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
