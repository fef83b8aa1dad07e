#!/usr/bin/env bash
# python3-kelvora's postinst byte-compiles the package's files through
# py3compile where there is one, only on configure, and never fails the
# install; its prerm removes the byte-code beside them and nothing else. The
# prerm runs in a private mount namespace whose dist-packages is a fresh tmpfs.
# Usage: python_package_scripts_test.sh SCRIPT_FOLDER
set -uo pipefail
folder=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/mount_namespace_cases.sh"
need_private_mount_namespace
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/none"

postinst() { # ARGUMENT PY3COMPILE_STATUS (none: no py3compile)
    local path=$work/bin
    [ "$2" = none ] && path=$work/none
    cat >"$work/bin/py3compile" <<SCRIPT
#!/bin/sh
echo "py3compile \$*" >>"$work/calls"
exit $2
SCRIPT
    chmod +x "$work/bin/py3compile"
    rm -f "$work/calls"
    PATH=$path /bin/sh "$folder/postinst" "$1"
    echo "exit $?"
    [ -f "$work/calls" ] && cat "$work/calls"
}

prerm() { # ARGUMENT BYTECODE (yes: python3 left some)
    "${namespace[@]}" /bin/sh -c '
        packages=/usr/lib/python3/dist-packages
        mount -t tmpfs none $packages || exit 3
        mkdir -p $packages/kelvora $packages/other/__pycache__
        touch $packages/kelvora/__init__.py $packages/other/__pycache__/x.cpython-311.pyc
        if [ "$2" = yes ]; then
            mkdir $packages/kelvora/__pycache__
            touch $packages/kelvora/__pycache__/__init__.cpython-311.pyc
        fi
        /bin/sh "$1" "$3"
        echo "exit $?"
        cd $packages && find . | sort' _ "$folder/prerm" "$2" "$1"
}

compiled=$'exit 0\npy3compile -p python3-kelvora'
left=$'exit 0\n.\n./kelvora\n./kelvora/__init__.py\n./other\n./other/__pycache__\n./other/__pycache__/x.cpython-311.pyc'
cases=(
    "postinst configure 0|$compiled"
    "postinst configure 1|$compiled"
    "postinst configure none|exit 0"
    "postinst abort-upgrade 0|exit 0"
    "prerm remove yes|$left"
    "prerm upgrade yes|$left"
    "prerm remove no|$left"
)
# A case's standard error is part of what it writes.
with_errors() { "$@" 2>&1; }
run_cases with_errors
