#!/usr/bin/env bash
# python3-kelvora installs the Python files python/CMakeLists.txt lists (a
# list, so that no byte-code is installed): every module of the package
# kelvora is on it, and it names no file that is not there.
# Usage: python_sources_test.sh PYTHON_FOLDER
set -uo pipefail
folder=$(realpath "$1")
on_disk=$(cd "$folder" && find kelvora -name '*.py' | sort)
listed=$(grep -oE '^\s+kelvora/[^ ]+\.py$' "$folder/CMakeLists.txt" | tr -d ' ' | sort)
if [ "$on_disk" = "$listed" ]; then
    echo "1 passed, 0 failed"
    exit 0
fi
echo "FAIL: the package's modules and the install list differ:"
diff <(echo "$on_disk") <(echo "$listed") | sed -n 's/^</  not listed: /p; s/^>/  listed, not there: /p'
echo "0 passed, 1 failed"
exit 1
