#!/usr/bin/env bash
# Installs the package (and python3-kelvora, when given) with apt-get as a
# user would, runs what it installed, purges it and checks that none of its
# files is left behind. Changes the machine, so it needs root (or sudo);
# scripts/package.sh runs it.
# Usage: install_test.sh PACKAGE.deb [PYTHON_PACKAGE.deb]
set -euo pipefail
deb=$(realpath "$1")
python_deb=${2:+$(realpath "$2")}
version=$(dpkg-deb -f "$deb" Version)
packages=(kelvora)
[ -z "$python_deb" ] || packages+=(python3-kelvora)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# Someone's own Kelvora is not replaced and purged on their machine; CI's
# machine is there for this.
for package in "${packages[@]}"; do
    if installed "$package" && [ "${CI:-}" != true ]; then
        echo "SKIP: $package $(dpkg-query -W -f='${Version}' "$package") is installed on this" \
            "machine; purge it (apt-get purge $package) to run the install test"
        exit 0
    fi
done

work=$(mktemp -d)
kelvora_pid=
finish() {
    [ -n "$kelvora_pid" ] && kill "$kelvora_pid" 2>/dev/null
    # Whatever failed, the machine is left without the packages.
    for package in "${packages[@]}"; do
        if installed "$package"; then
            "${sudo[@]}" apt-get purge -y -qq "$package" >/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap finish EXIT

passed=0
check() { # DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $description"
        echo "0 passed, 1 failed"
        exit 1
    fi
}

"${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" ${python_deb:+"$python_deb"} \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
dpkg-query -L "${packages[@]}" | sort -u >"$work/files"

check "kelvora --version says $version" \
    bash -c '[ "$(/usr/bin/kelvora --version)" = "Kelvora ${1%-*}" ]' _ "$version"
check "kelvora-cli and kelvora-virtual-module are installed" \
    test -x /usr/bin/kelvora-cli -a -x /usr/bin/kelvora-virtual-module
check "the udev rule is in place" test -f /usr/lib/udev/rules.d/60-kelvora.rules
check "the unit of a run per module waits outside the user units' search path" \
    test -f /usr/share/kelvora/kelvora@.service -a ! -e /usr/lib/systemd/user/kelvora@.service
check "the parts loaded when asked are in the package's own folder" \
    bash -c 'for part in web mqtt trend; do test -f "/usr/lib/kelvora/kelvora-$part.so" || exit 1; done'
check "the desktop entry is in place and valid" \
    desktop-file-validate /usr/share/applications/kelvora.desktop
check "the icon is in the hicolor theme" test -f /usr/share/icons/hicolor/scalable/apps/kelvora.svg
check "the manual pages are found by man" \
    bash -c 'for page in kelvora kelvora-cli kelvora-virtual-module; do man -w "$page" >/dev/null || exit 1; done'
check "bash loads the completion of kelvora-cli on demand" \
    bash -c '. /usr/share/bash-completion/bash_completion; __load_completion kelvora-cli && complete -p kelvora-cli >/dev/null'
if [ -n "$python_deb" ]; then
    check "python3 imports kelvora from python3-kelvora" /usr/bin/python3 -c \
        'import kelvora, sys; sys.exit(kelvora.__file__ != "/usr/lib/python3/dist-packages/kelvora/__init__.py")'
    check "python3-kelvora's postinst byte-compiled it" \
        bash -c 'compgen -G "/usr/lib/python3/dist-packages/kelvora/__pycache__/instrument.*.pyc" >/dev/null'
fi

# The installed program with the virtual module, in a private session: its
# control socket answers kelvora-cli, and SIGTERM closes it down cleanly.
mkdir -m 700 "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
    XDG_DATA_HOME=$work/home/.local/share QT_QPA_PLATFORM=offscreen
/usr/bin/kelvora --simulate --http 127.0.0.1:0 >"$work/kelvora.log" 2>&1 &
kelvora_pid=$!
# Start-up (limits, the first set point) takes about 3 s; up to 15 s here.
for _ in $(seq 150); do
    /usr/bin/kelvora-cli status 2>/dev/null | grep -qx 'state: *RUNNING' && break
    kill -0 "$kelvora_pid" 2>/dev/null || break
    sleep 0.1
done
shown() { # COMMAND EXPECTED_PATTERN: the command's output matches
    local output
    if output=$("$1" "${@:3}" 2>&1) && grep -qE "$2" <<<"$output"; then
        return 0
    fi
    echo "$1 ${*:3}: '$output'"
    cat "$work/kelvora.log"
    return 1
}
check "kelvora --simulate runs and kelvora-cli reads it" \
    shown /usr/bin/kelvora-cli '^1: -?[0-9]+\.[0-9] ' read
check "kelvora-cli sets the set point" shown /usr/bin/kelvora-cli '^25\.0$' set 25
if [ -n "$python_deb" ]; then
    check "the installed PyMeasure instrument reads the run" shown /usr/bin/python3 \
        '^-?[0-9]+\.[0-9] 25\.0 RUNNING$' -c \
        'from kelvora import Kelvora; k = Kelvora.local(); print(k.temperature_1, k.setpoint, k.link_state)'
fi
# The web page takes dygraphs from the package it depends on.
page=$(/usr/bin/kelvora-cli http-url)
check "kelvora-cli http-url gives the page with its token ($page)" \
    grep -qE '^http://127\.0\.0\.1:[0-9]+/#token=[0-9a-f]{32}$' <<<"$page"
check "the page serves dygraphs from libjs-dygraphs" \
    bash -c 'cmp -s <(python3 -c "import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())" "${1%%#*}dygraphs/dygraph.min.js") /usr/share/javascript/dygraphs/dygraph.min.js' _ "$page"
kill -TERM "$kelvora_pid"
status=0
wait "$kelvora_pid" || status=$?
kelvora_pid=
check "kelvora ends with status 0 on SIGTERM (got $status)" test "$status" -eq 0

"${sudo[@]}" apt-get purge -y -qq "${packages[@]}" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; exit 1; }
for package in "${packages[@]}"; do
    check "dpkg no longer knows $package" bash -c '! dpkg-query -W -f="\${Status}" "$1" 2>/dev/null | grep -q "ok installed"' _ "$package"
done
# A file of the package left behind, or a folder that only it used, is a fault;
# a folder another package owns or fills stays.
left=()
while read -r path; do
    if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then
        left+=("$path")
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        left+=("$path/")
    elif [ -d "$path" ] && [[ $path == *kelvora* ]]; then
        left+=("$path/")
    fi
done <"$work/files"
check "purge leaves nothing of the package behind: ${left[*]:-}" test "${#left[@]}" -eq 0
echo "$passed passed, 0 failed"
