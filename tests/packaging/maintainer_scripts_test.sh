#!/usr/bin/env bash
# The package's postinst and postrm tell udev about the rule only where udev
# runs, only when the package is configured or removed, and never fail the
# install. Each case runs in a private mount namespace whose /run is a fresh
# tmpfs (a socket at /run/udev/control when udev "runs"), with a udevadm
# that records its calls.
# Usage: maintainer_scripts_test.sh SCRIPT_FOLDER
set -uo pipefail
folder=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/mount_namespace_cases.sh"
need_private_mount_namespace
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

calls_after() { # SCRIPT ARGUMENT UDEV_RUNNING UDEVADM_STATUS
    cat >"$work/bin/udevadm" <<SCRIPT
#!/bin/sh
echo "\$*" >>"$work/calls"
exit $4
SCRIPT
    chmod +x "$work/bin/udevadm"
    rm -f "$work/calls"
    "${namespace[@]}" /bin/sh -c '
        mount -t tmpfs none /run || exit 3
        if [ "$3" = yes ]; then
            mkdir /run/udev
            python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\"/run/udev/control\")"
        fi
        PATH=$4:$PATH /bin/sh "$1" "$2"' _ "$folder/$1" "$2" "$3" "$work/bin"
    echo "exit $?"
    [ -f "$work/calls" ] && cut -d' ' -f1 "$work/calls"
}

told=$'exit 0\ncontrol\ntrigger\ntrigger'
cases=(
    "postinst configure yes 0|$told"
    "postinst configure no 0|exit 0"
    "postinst configure yes 1|$told"
    "postinst abort-upgrade yes 0|exit 0"
    "postrm remove yes 0|$told"
    "postrm remove yes 1|$told"
    "postrm remove no 0|exit 0"
    "postrm purge yes 0|exit 0"
    "postrm upgrade yes 0|exit 0"
)
run_cases calls_after
