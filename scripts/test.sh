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

asan_build=
if [ "${KELVORA_QUICK:-0}" != 1 ]; then
    # The sanitizer build takes minutes of CPU while the tests below mostly
    # wait on real devices and clocks: it runs meanwhile, at the lowest
    # priority so that it never delays a test.
    nice -n 19 bash scripts/sanitize.sh build >build/sanitizer-build.log 2>&1 &
    asan_build=$!
fi
status=0
# Most tests wait on the program's real time (its polling, a browser), not on
# the processor: four run at once for each core, 16 at most.
jobs=$(($(nproc) * 4 < 16 ? $(nproc) * 4 : 16))
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs" || status=$?
if [ "${KELVORA_QUICK:-0}" = 1 ]; then
    exit $status
fi
[ $status -eq 0 ] && { bash scripts/package.sh || status=$?; }
[ $status -eq 0 ] && { bash scripts/fuzz.sh || status=$?; }
if ! wait $asan_build; then
    tail -50 build/sanitizer-build.log
    echo "the sanitizer build failed (whole output in build/sanitizer-build.log)" >&2
    exit 1
fi
[ $status -eq 0 ] || exit $status
bash scripts/sanitize.sh test
