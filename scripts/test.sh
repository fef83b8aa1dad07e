#!/usr/bin/env bash
# Installs what is missing, builds from scratch in build/ and runs every test;
# then builds the Debian package from that build, checks it, installs it and
# purges it again (scripts/package.sh); then a short bounded fuzz run (about a
# minute) and the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
# KELVORA_QUICK=1 stops after the first test run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
rm -rf build
cmake --preset default
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)"
[ "${KELVORA_QUICK:-0}" = 1 ] && exit 0

bash scripts/package.sh
bash scripts/fuzz.sh
bash scripts/sanitize.sh
