#!/usr/bin/python3
"""The desktop entry's actions (Trend, Alarms, Programs), which run
`kelvora --show WINDOW`, against the program with its window (offscreen).

    desktop_actions_test.py KELVORA DESKTOP_ENTRY SCENARIO

Scenarios:
  running   a Kelvora shows its window: each action's command line, taken
            from the desktop entry, opens that window in it and exits at
            once with 0, starting no run of its own; --show with a name
            nobody runs under starts a run of that name; when the window has
            closed its ear is gone
  starting  no Kelvora runs: the action starts one and opens its window"""

import configparser
import os
import shlex
import sys

from kelvora_process import Kelvora
from script_checks import Checks, run_scenario, wait


def actions(entry):
    """{action name: its Exec's arguments after the program}."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry)
    names = [n for n in parser["Desktop Entry"]["Actions"].split(";") if n]
    return {n: shlex.split(parser[f"Desktop Action {n}"]["Exec"])[1:] for n in names}


def running(kelvora_program, entry):
    checks = Checks()
    window = Kelvora(kelvora_program, "--simulate")
    if not window.wait_for("link: running", 15):
        return ["the window did not start:\n" + window.output()]
    ear = os.path.join(window.runtime, "kelvora", ".window")
    checks.true("the window listens for the actions", os.path.exists(ear))
    found = actions(entry)
    checks.equal("the actions", sorted(found), ["Alarms", "Programs", "Trend"])
    for name, arguments in sorted(found.items()):
        asked = Kelvora(kelvora_program, "--simulate", *arguments, runtime=window.runtime)
        status = asked.process.wait(10)
        checks.equal(f"{name}: the action's exit status", status, 0)
        checks.true(f"{name}: it started no run: {asked.output()!r}",
                    "link:" not in asked.output())
        opened = f"opening the {arguments[-1]} window"
        checks.true(f"{name}: the running window opens it:\n" + window.output(),
                    window.wait_for(opened, 10))
    # A name nobody runs under is a run of its own, which opens the window asked for.
    other = Kelvora(kelvora_program, "--simulate", "--name", "oven", "--show", "trend",
                    runtime=window.runtime)
    checks.true("a run named oven starts and opens its trend window:\n" + other.output(),
                other.wait_for("link: running", 15) and other.wait_for("opening the trend window", 10))
    checks.equal("oven's exit status after SIGTERM", other.terminate(), 0)
    checks.equal("exit status after SIGTERM", window.terminate(), 0)
    checks.true("the ear is gone with the window", not os.path.exists(ear))
    return checks.failures


def starting(kelvora_program, entry):
    checks = Checks()
    arguments = actions(entry)["Programs"]
    started = Kelvora(kelvora_program, "--simulate", *arguments)
    checks.true("the action starts Kelvora:\n" + started.output(),
                started.wait_for("link: running", 15))
    checks.true("and opens the programs window:\n" + started.output(),
                started.wait_for("opening the programs window", 10))
    checks.equal("exit status after SIGTERM", started.terminate(), 0)
    return checks.failures


def main():
    return run_scenario({"running": running, "starting": starting}, sys.argv[-1], *sys.argv[1:-1])


if __name__ == "__main__":
    sys.exit(main())
