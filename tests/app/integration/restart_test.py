#!/usr/bin/python3
"""A restart keeps the set point: a headless run on the virtual module
program on a pty is set to 37.5 by kelvora-cli and ended; the next start's
first set-point frames carry 37.5, not 20.0.

    restart_test.py KELVORA KELVORA_CLI VIRTUAL_MODULE SCENARIO

Scenarios:
  headless-sigterm  ended by SIGTERM (its close-down went out)
  headless-sigkill  killed: nothing went out at the end
  window            the window starts from its field's 20.0 with the
                    remembered set point there, and from the remembered one
                    once the operator's setting says so
  corrupt           a remembered file that is cut short: refused, naming
                    the file, and 20.0 goes out"""

import json
import os
import signal
import sys
import tempfile

from kelvora_process import Kelvora, cli
from program_over_pty_test import Module
from script_checks import Checks, run_scenario

# A module on a pty has no USB description: its set points go out as to a
# heater, whose P01 is the set point itself above 27.0 and 5.0 less below.
P01_20_0 = "*P01200096"
P01_37_5 = "*P01200177"


def first_set_point(module, since):
    """Channel 1's first set-point frame the module got from frame `since` on."""
    frames = [frame for _, frame in module.frames()[since:] if frame.startswith("*P01")]
    return frames[0] if frames else None


def start(kelvora_program, module, home, runtime, headless=True, config=None):
    kelvora = Kelvora(kelvora_program, "--port", module.path, "--no-log", headless=headless,
                      home=home, runtime=runtime, config=config)
    if not kelvora.wait_for("link: running", 15):
        return kelvora, False
    return kelvora, True


def state_file(home):
    return os.path.join(home.name, "state", "kelvora", "set-point.json")


def headless(kelvora_program, cli_program, module_program, sig):
    checks = Checks()
    home = tempfile.TemporaryDirectory()
    runtime = os.path.join(home.name, "runtime")
    module = Module(module_program, "--channels", "2")
    try:
        first, started = start(kelvora_program, module, home, runtime)
        if not started:
            return ["the first run did not start:\n" + first.output()]
        checks.equal("the first run's first set point", first_set_point(module, 0), P01_20_0)
        status, out, error = cli(cli_program, runtime, "set", "37.5")
        checks.equal(f"kelvora-cli set 37.5 ({error})", (status, out), (0, "37.5"))
        with open(state_file(home)) as remembered:
            checks.equal("the remembered set point", json.load(remembered)["tenths"], 375)
        if sig == signal.SIGKILL:
            first.process.kill()
            first.process.wait(5)
        else:
            checks.equal("exit status after SIGTERM", first.terminate(), 0)
            checks.equal("the close-down", [f for _, f in module.frames()[-2:]],
                         ["*Z02", "#Z02"])

        since = len(module.frames())
        second, started = start(kelvora_program, module, home, runtime)
        if not started:
            return checks.failures + ["the second run did not start:\n" + second.output()]
        checks.equal("the restart's first set point", first_set_point(module, since), P01_37_5)
        checks.true("the restart says where it started from:\n" + second.output(),
                    "starting from the set point last sent, 37.5 °C" in second.output())
        status, out, _ = cli(cli_program, runtime, "status")
        checks.equal("status exit", status, 0)
        checks.true(f"status says 37.5: {out!r}", "set point: 37.5 °C" in out.splitlines())
        status, out, _ = cli(cli_program, runtime, "--json", "status")
        checks.equal("status --json's set point", json.loads(out).get("set_point_C"), 37.5)
        checks.equal("exit status after SIGTERM", second.terminate(), 0)
    finally:
        module.stop()
    return checks.failures


def window(kelvora_program, cli_program, module_program):
    checks = Checks()
    home = tempfile.TemporaryDirectory()
    runtime = os.path.join(home.name, "runtime")
    module = Module(module_program, "--channels", "2")
    try:
        first, started = start(kelvora_program, module, home, runtime)
        if not started:
            return ["the headless run did not start:\n" + first.output()]
        checks.equal("kelvora-cli set 37.5", cli(cli_program, runtime, "set", "37.5")[:2],
                     (0, "37.5"))
        checks.equal("exit status after SIGTERM", first.terminate(), 0)

        # The window without the setting: its field's 20.0.
        since = len(module.frames())
        plain, started = start(kelvora_program, module, home, runtime, headless=False)
        if not started:
            return checks.failures + ["the window did not start:\n" + plain.output()]
        checks.equal("the window's first set point", first_set_point(module, since), P01_20_0)
        # Its 20.0 is what the module has now; 37.5 again, from the window's run.
        checks.equal("kelvora-cli set 37.5 to the window's run",
                     cli(cli_program, runtime, "set", "37.5")[:2], (0, "37.5"))
        checks.equal("exit status after SIGTERM", plain.terminate(), 0)

        # With "Start from the last set point": the remembered one.
        since = len(module.frames())
        chosen, started = start(kelvora_program, module, home, runtime, headless=False,
                                config="[window]\nstart_from_last_set_point=true\n")
        if not started:
            return checks.failures + ["the window did not start:\n" + chosen.output()]
        checks.equal("the window's first set point with the setting",
                     first_set_point(module, since), P01_37_5)
        status, out, _ = cli(cli_program, runtime, "--json", "status")
        checks.equal("status --json's set point", json.loads(out).get("set_point_C"), 37.5)
        checks.equal("exit status after SIGTERM", chosen.terminate(), 0)
    finally:
        module.stop()
    return checks.failures


def corrupt(kelvora_program, cli_program, module_program):
    checks = Checks()
    home = tempfile.TemporaryDirectory()
    runtime = os.path.join(home.name, "runtime")
    path = state_file(home)
    os.makedirs(os.path.dirname(path))
    with open(path, "w") as cut:
        cut.write('{"tenths":3')
    module = Module(module_program, "--channels", "2")
    try:
        kelvora, started = start(kelvora_program, module, home, runtime)
        if not started:
            return ["the run did not start:\n" + kelvora.output()]
        checks.equal("the first set point", first_set_point(module, 0), P01_20_0)
        said = f"kelvora: the remembered set point is not used: {path}: not a remembered set point"
        checks.true(f"standard error says {said!r}:\n" + kelvora.output(),
                    said in kelvora.output())
        checks.equal("exit status after SIGTERM", kelvora.terminate(), 0)
        with open(path) as remembered:
            checks.equal("what went out is remembered now", json.load(remembered)["tenths"], 200)
    finally:
        module.stop()
    return checks.failures


def main():
    kelvora_program, cli_program, module_program, scenario = sys.argv[1:5]
    return run_scenario({
        "headless-sigterm":
            lambda: headless(kelvora_program, cli_program, module_program, signal.SIGTERM),
        "headless-sigkill":
            lambda: headless(kelvora_program, cli_program, module_program, signal.SIGKILL),
        "window": lambda: window(kelvora_program, cli_program, module_program),
        "corrupt": lambda: corrupt(kelvora_program, cli_program, module_program),
    }, scenario)


if __name__ == "__main__":
    sys.exit(main())
