#!/usr/bin/env bash
# Builds from scratch with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" presets in CMakePresets.json) into build-asan/ and runs every
# test there that runs our code (not the packaging checks and layer probes,
# which read files and compile). Any sanitizer finding, a leak included, fails its test. The
# soak test runs on its own, without the quarantine of freed blocks, which
# its bound on resident memory would otherwise count.
#
#   scripts/sanitize.sh          # build, then test
#   scripts/sanitize.sh build    # only build (scripts/test.sh builds while other work runs)
#   scripts/sanitize.sh test     # only test what was built
set -euo pipefail
cd "$(dirname "$0")/.."

step=${1:-all}
if [ "$step" != test ]; then
    bash scripts/install-deps.sh
    rm -rf build-asan
    cmake --preset asan
    cmake --build --preset asan
fi
if [ "$step" != build ]; then
    # Four at once for each core, as scripts/test.sh runs them: they mostly
    # wait on real time.
    ctest --preset asan -j $(($(nproc) * 4 < 16 ? $(nproc) * 4 : 16))
fi
