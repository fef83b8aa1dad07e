#!/usr/bin/env python3
"""The parts the program loads when asked (the web page, MQTT, the trend
window): a run maps their libraries only when an option or a window needs
them, and a part that cannot be loaded is an error that names its file.

    program_parts_test.py KELVORA SCENARIO
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

from kelvora_process import Kelvora
from script_checks import Checks, run_scenario, wait

# Each part's own file and the libraries only it brings.
WEB = ("kelvora-web.so", "libQt6HttpServer", "libQt6WebSockets")
MQTT = ("kelvora-mqtt.so", "libmosquitto")
TREND = ("kelvora-trend.so", "libQCustomPlotQt6", "libQt6PrintSupport")


def mapped(kelvora):
    """The file names of the shared objects the running program has mapped."""
    with open(f"/proc/{kelvora.process.pid}/maps") as maps:
        return {os.path.basename(line.split()[5]) for line in maps
                if len(line.split()) > 5 and ".so" in line.split()[5]}


def holds(names, libraries):
    """The libraries of `libraries` that some mapped name begins with."""
    return [library for library in libraries if any(name.startswith(library) for name in names)]


def loaded_when_asked(program):
    checks = Checks()
    # A headless run and a window, neither asked for a part.
    for label, run in (("headless", Kelvora(program, "--simulate", headless=True)),
                       ("window", Kelvora(program, "--simulate"))):
        if not checks.true(f"the {label} run started:\n{run.output()}",
                           wait(lambda: "link: running" in run.output(), 15)):
            continue
        names = mapped(run)
        checks.equal(f"parts mapped by the {label} run", holds(names, WEB + MQTT + TREND), [])
        checks.equal(f"the {label} run ends with status 0", run.terminate(), 0)

    # --http: the web part is mapped and serves; MQTT's stays out.
    served = Kelvora(program, "--simulate", "--http", "127.0.0.1:0", headless=True)
    url = []

    def serving():
        url[:] = re.findall(r"serving the web page at (http://\S+/)", served.output())
        return bool(url)
    if checks.true(f"--http serves the page:\n{served.output()}", wait(serving, 15)):
        names = mapped(served)
        checks.equal("--http maps the web part", holds(names, WEB), list(WEB))
        checks.equal("--http maps no other part", holds(names, MQTT + TREND), [])
        with urllib.request.urlopen(url[0] + "api/state", timeout=10) as answer:
            checks.equal("GET /api/state", answer.status, 200)
            checks.true("the state names the run's channels", b'"channels"' in answer.read())
    checks.equal("the served run ends with status 0", served.terminate(), 0)

    # --trend: the window opens the trend part.
    trend = Kelvora(program, "--simulate", "--trend")
    if checks.true(f"the run with --trend started:\n{trend.output()}",
                   wait(lambda: "link: running" in trend.output(), 15)):
        checks.true("--trend maps the trend part",
                    wait(lambda: holds(mapped(trend), TREND) == list(TREND), 15))
        checks.equal("--trend maps no other part", holds(mapped(trend), WEB + MQTT), [])
    checks.equal("the trend run ends with status 0", trend.terminate(), 0)
    return checks.failures


def missing_part(program):
    """The program alone in a folder of its own, its parts' folder holding a
    damaged MQTT part and no web part."""
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "bin"))
        alone = os.path.join(root, "bin", "kelvora")
        shutil.copy2(program, alone)
        parts = os.path.join(root, "lib", "kelvora")
        os.makedirs(parts)
        with open(os.path.join(parts, "kelvora-mqtt.so"), "wb") as damaged:
            damaged.write(b"not a shared object\n")
        for option, part, file in (
                (("--http", "127.0.0.1:0"), "web", "kelvora-web.so"),
                (("--mqtt", "mqtt://127.0.0.1:1"), "MQTT", "kelvora-mqtt.so")):
            run = Kelvora(alone, "--simulate", *option, headless=True)
            try:
                status = run.process.wait(15)
            except subprocess.TimeoutExpired:
                status = run.terminate()
            text = run.output()
            told = f"kelvora: the {part} part could not be loaded: {os.path.join(parts, file)}: "
            checks.true(f"{option[0]} without its part says which file and why: {text!r}",
                        told in text)
            checks.true(f"{option[0]} without its part ends with an error status, not a "
                        f"signal: {status}", isinstance(status, int) and status > 0)
    return checks.failures


def main():
    program, scenario = sys.argv[1:3]
    return run_scenario({
        "loaded-when-asked": lambda: loaded_when_asked(program),
        "missing-part": lambda: missing_part(program),
    }, scenario)


if __name__ == "__main__":
    sys.exit(main())
