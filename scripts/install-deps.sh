#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and only
# those that are missing, so running it again costs nothing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev libgtest-dev googletest
    fonts-dejavu-core fonts-liberation2
    libudev-dev umockdev gir1.2-umockdev-1.0 python3-gi
    clang-14 libclang-rt-14-dev
    python3-dbusmock dbus-daemon  # a mock logind on a private system bus (sleep inhibitor tests)
    libqcustomplot-dev  # the trend window's chart (QCustomPlot, Qt 6 build)
    libmosquitto-dev mosquitto mosquitto-clients  # MQTT: the client library, a broker for tests
    libssl-dev openssl  # mqtts://: the system's certificate authorities; certificates for a test broker
    python3-pyvisa python3-pyvisa-py  # PyVISA, a lab's client of the control protocol (tests, docs/pyvisa_example.py)
    python3-pymeasure  # PyMeasure, for the instrument class in python/kelvora (python3-kelvora) and its tests
    dpkg-dev file  # the Debian package: dpkg-shlibdeps computes its Depends, CPack finds the programs with file
    lintian desktop-file-utils appstream man-db groff bash-completion  # checks of the package's files
    qt6-httpserver-dev qt6-websockets-dev libjs-dygraphs  # the web page: its server, and the chart it draws with
    chromium chromium-driver python3-selenium python3-websocket prometheus openssl  # the web page's tests
    socat  # the control protocol's shell example, run by tests/docs
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
