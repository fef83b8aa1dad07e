#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kelvora: on the attached module
# when there is one, otherwise on the built-in virtual module.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build build

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Built build/kelvora, but there is no display to show its window on." >&2
    echo "Run this from a desktop session, or try: xvfb-run build/kelvora --simulate" >&2
    exit 1
fi

# The module is the FTDI device (USB vendor 0403) with serial number S9040401.
module_attached() {
    local device
    for device in /sys/bus/usb/devices/*; do
        [ "$(cat "$device/idVendor" 2>/dev/null)" = "0403" ] &&
            [ "$(cat "$device/serial" 2>/dev/null)" = "S9040401" ] && return 0
    done
    return 1
}

if module_attached; then
    exec build/kelvora "$@"
fi
echo "No module attached: starting on the virtual module (--simulate)."
exec build/kelvora --simulate "$@"
