#!/usr/bin/env bash
# Renders the real window offscreen in both layouts, the trend window over a
# few hours of a two-channel run, and the module chooser, into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target kelvora_window_tests kelvora_trend_tests \
    kelvora_module_chooser_tests
export KELVORA_SCREENSHOTS="$PWD/docs" QT_QPA_PLATFORM=offscreen
build/tests/kelvora_window_tests --gtest_filter='Screenshots.*'
build/tests/kelvora_trend_tests --gtest_filter='Screenshots.*'
build/tests/module_chooser/kelvora_module_chooser_tests \
    --gtest_filter='ModuleChooser.OpensWithoutWaitingAndFinishesWithTheChoice'
