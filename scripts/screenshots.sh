#!/usr/bin/env bash
# Renders the real window offscreen in both layouts into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target kelvora_window_tests
KELVORA_SCREENSHOTS="$PWD/docs" QT_QPA_PLATFORM=offscreen \
    build/tests/kelvora_window_tests --gtest_filter='Screenshots.*'
