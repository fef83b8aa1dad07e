#!/usr/bin/env bash
# Installs what is missing, builds the programs, and starts Kelvora: on the
# attached module when there is one, otherwise on the built-in virtual module.
# With a display it opens the window; without one it runs headless with the
# web page (on 127.0.0.1, unless --http is given) and prints the page's
# address with its token.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
# The programs alone: scripts/test.sh builds the tests too.
cmake --build build --target kelvora kelvora_cli kelvora_virtual_module

# The module is the FTDI device (USB vendor 0403) with serial number S9040401.
module_attached() {
    local device
    for device in /sys/bus/usb/devices/*; do
        [ "$(cat "$device/idVendor" 2>/dev/null)" = "0403" ] &&
            [ "$(cat "$device/serial" 2>/dev/null)" = "S9040401" ] && return 0
    done
    return 1
}

module=()
if ! module_attached; then
    echo "No module attached: starting on the virtual module (--simulate)."
    module=(--simulate)
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec build/kelvora "${module[@]}" "$@"
fi

# No display: the readings in a browser instead. The page's address and its
# token are what `kelvora-cli http-url` prints once the run serves it; this
# shell becomes the run, so Ctrl+C closes it down as usual.
http=(--http 127.0.0.1)
for argument in "$@"; do
    case "$argument" in --http | --http=*) http=() ;; esac
done
echo "No display: running without a window, with the web page."
run=$$
(
    for _ in $(seq 300); do
        kill -0 "$run" 2>/dev/null || exit 0
        if url=$(build/kelvora-cli http-url 2>/dev/null); then
            echo "Open the web page at: $url"
            exit 0
        fi
        sleep 0.1
    done
) &
exec build/kelvora --headless "${http[@]}" "${module[@]}" "$@"
