#!/usr/bin/env bash
# Renders the real window offscreen in both layouts, during an alarm and
# during a program, the trend window over a few hours of a two-channel run,
# the module chooser, the program editor, and the web page in Chromium (phone- and desktop-sized,
# during an alarm, running a program, and one run's page with the other runs
# of its host), into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target kelvora_window_tests kelvora_trend_tests \
    kelvora_module_chooser_tests kelvora_program_tests kelvora kelvora_cli kelvora_virtual_module
export KELVORA_SCREENSHOTS="$PWD/docs" QT_QPA_PLATFORM=offscreen
build/tests/kelvora_window_tests --gtest_filter='Screenshots.*'
build/tests/kelvora_trend_tests --gtest_filter='Screenshots.*'
build/tests/module_chooser/kelvora_module_chooser_tests \
    --gtest_filter='ModuleChooser.OpensWithoutWaitingAndFinishesWithTheChoice'
build/tests/kelvora_program_tests \
    --gtest_filter='ProgramEditor.AddRemoveMoveSaveAndLoadComeBackAsTheSameProgram'
/usr/bin/python3 tests/web/web_browser_test.py build/kelvora build/kelvora-cli \
    build/kelvora-virtual-module page
/usr/bin/python3 tests/web/web_browser_test.py build/kelvora build/kelvora-cli \
    build/kelvora-virtual-module alarm
/usr/bin/python3 tests/web/web_browser_test.py build/kelvora build/kelvora-cli \
    build/kelvora-virtual-module program
/usr/bin/python3 tests/host_runs/many_runs_test.py build/kelvora build/kelvora-cli \
    build/kelvora-virtual-module README.md page
