#!/usr/bin/env bash
# Builds from scratch with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" presets in CMakePresets.json) into build-asan/ and runs every
# test there. Any sanitizer finding, a leak included, fails its test. The
# soak test runs on its own, without the quarantine of freed blocks, which
# its bound on resident memory would otherwise count.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
rm -rf build-asan
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"
