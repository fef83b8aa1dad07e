#!/usr/bin/python3
"""Two modules that answer to the same USB serial number, S9040401, on two
USB ports under umockdev: the heat-and-cool model on port 1-1 (ttyUSB0) and
the heat-only model on port 1-2 (ttyUSB1). The script plays both modules
through their ttys' master sides.

    umockdev-wrapper /usr/bin/python3 modules_under_umockdev_test.py KELVORA SCENARIO

Scenarios:
  list          --list as text and as JSON, before and while a Kelvora runs on 1-1
                with its page
  refusal       --headless without --port refuses with the list and status 2
  port          --port 1-2 opens the heat-only module and speaks its encoding
  names         the default names: the control socket's folder, the saved
                program and the MQTT topics follow the port
  chooser       the window asks first: free modules first, the port chosen last
                time selected, 1-1 marked in use by the run there; nothing is
                sent before a choice
Exits 77 (skipped) when umockdev cannot be used here."""

import json
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "remote"))
from umockdev_module import MODULE, module_played, replies_from, start_testbed  # noqa: E402
from kelvora_process import LOGGING, Kelvora  # noqa: E402
from script_checks import Checks, free_port, run_scenario, wait  # noqa: E402
from kelvora_control import KelvoraControl  # noqa: E402

# A start-up takes about 3 s; a busy machine (the sanitizer build beside the
# tests) and umockdev's preloaded library stretch it.
STARTS_WITHIN_S = 30

# The second module: the heat-only model on port 1-2, its tty ttyUSB1.
SECOND_MODULE = (MODULE.replace("/1-1", "/1-2").replace("1-1:1.0", "1-2:1.0")
                 .replace("Heat/Cool Module", "Heater Module").replace("ttyUSB0", "ttyUSB1")
                 .replace("MINOR=0", "MINOR=1").replace("001/002", "001/003")
                 .replace("DEVNUM=002", "DEVNUM=003"))

# One channel, 21.5 degrees; the heat-and-cool model's limits are -20.0 and
# 100.0, the heat-only model's -20.0 and 15.0.
HEAT_COOL = {b"*X01": b"X01021.5\r", b"*R01": b"R01A000C8\r", b"*R02": b"R022003E8\r",
             b"*Z02": b"Z02\r"}
HEATER = {**HEAT_COOL, b"*R02": b"R02200096\r"}
# The start-up up to the first set point: 20.0 on a heat-and-cool model is
# P01 200 tenths and P02 180; on the heat-only model, clamped to 15.0, P01 100
# and P02 150.
HEAT_COOL_START = ["#X01", "*X01", "*R01", "*R02", "*P012000C8", "*P022000B4"]
HEATER_START = ["#X01", "*X01", "*R01", "*R02", "*P01200064", "*P02200096"]


def start_two_modules():
    """The testbed (kept referenced by the caller) and both masters."""
    testbed, first = start_testbed(MODULE, SECOND_MODULE)
    second = testbed.get_dev_fd("/dev/ttyUSB1")
    if second < 0:
        print("SKIP: umockdev made no tty for the second module")
        sys.exit(77)
    return testbed, first, second


def run_list(program, runtime, *options):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)  # --list needs no display
    return subprocess.run([program, "--list", *options], env=env, capture_output=True,
                          text=True, timeout=20)


def list_scenario(program):
    testbed, first, second = start_two_modules()  # noqa: F841 (kept alive)
    checks = Checks()
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    free = run_list(program, runtime)
    checks.equal("--list with nothing running: status", free.returncode, 0)
    checks.equal("--list with nothing running",
                 free.stdout, "1-1  /dev/ttyUSB0  Heat/Cool Module  free\n"
                              "1-2  /dev/ttyUSB1  Heater Module     free\n")

    with module_played(first, replies_from(HEAT_COOL)) as frames:
        # With a page, which the list names.
        page = f"http://127.0.0.1:{free_port()}/"
        held = Kelvora(program, "--port", "1-1", "--http", page[7:-1], headless=True,
                       runtime=runtime)
        if not (held.wait_for("link: running", STARTS_WITHIN_S) and
                held.wait_for("serving the web page", 5)):
            return [f"the Kelvora on 1-1 did not start ({frames}):\n" + held.output()]
        text = run_list(program, runtime)
        as_json = run_list(program, runtime, "--json")
        print("$ kelvora --list\n" + text.stdout + "$ kelvora --list --json\n" + as_json.stdout)
        checks.equal("--list: status", text.returncode, 0)
        checks.equal("--list while a Kelvora runs on 1-1",
                     text.stdout, f"1-1  /dev/ttyUSB0  Heat/Cool Module  in use by 1-1  {page}\n"
                                  "1-2  /dev/ttyUSB1  Heater Module     free\n")
        checks.equal("--list --json: status", as_json.returncode, 0)
        try:
            parsed = json.loads(as_json.stdout)
        except json.JSONDecodeError as error:
            parsed = None
            checks.failures.append(f"--list --json is not JSON ({error}): {as_json.stdout!r}")
        checks.equal("--list --json", parsed, {"modules": [
            {"port": "1-1", "node": "/dev/ttyUSB0", "model": "Heat/Cool Module",
             "in_use": True, "run_name": "1-1", "url": page},
            {"port": "1-2", "node": "/dev/ttyUSB1", "model": "Heater Module",
             "in_use": False, "run_name": None, "url": None}]})
        checks.equal("exit status of the run on 1-1", held.terminate(), 0)
    # The run has gone, and its record with it.
    checks.equal("--list after the run", run_list(program, runtime).stdout,
                 free.stdout)
    return checks.failures


def refusal_scenario(program):
    testbed, first, second = start_two_modules()  # noqa: F841 (kept alive)
    checks = Checks()
    with module_played(first, replies_from(HEAT_COOL)) as one, \
            module_played(second, replies_from(HEATER)) as two:
        kelvora = Kelvora(program, headless=True)
        try:
            status = kelvora.process.wait(15)
        except subprocess.TimeoutExpired:
            status = kelvora.terminate()
    checks.equal("exit status with two modules and no --port", status, 2)
    checks.equal("what it says", kelvora.output(),
                 "kelvora: 2 modules are attached; choose one with --port PORT (the first "
                 "column):\n"
                 "1-1  /dev/ttyUSB0  Heat/Cool Module  free\n"
                 "1-2  /dev/ttyUSB1  Heater Module     free\n")
    checks.equal("frames sent to either module", one + two, [])
    return checks.failures


def port_scenario(program):
    testbed, first, second = start_two_modules()  # noqa: F841 (kept alive)
    checks = Checks()
    with module_played(first, replies_from(HEAT_COOL)) as one, \
            module_played(second, replies_from(HEATER)) as two:
        kelvora = Kelvora(program, "--port", "1-2")  # the window, offscreen
        # The run is named after the port it was given, and its caption says so.
        checks.true("the caption names the run and the module on 1-2:\n" + kelvora.output(),
                    kelvora.wait_for("caption: 1-2 - Kelvora    Heater Module\n", 10))
        wait(lambda: len(two) >= len(HEATER_START), 10)
        status = kelvora.terminate()
    checks.equal("the start-up on 1-2, in the heat-only model's encoding",
                 two[:len(HEATER_START)], HEATER_START)
    checks.equal("the close-down on 1-2", two[-2:], ["*Z02", "#Z02"])
    checks.equal("frames sent to the module on 1-1", one, [])
    checks.equal("exit status after SIGTERM", status, 0)
    checks.true("no error boxes:\n" + kelvora.output(), "Error:" not in kelvora.output())
    return checks.failures


def mqtt_name(host, port):
    """The MQTT name of a run named after `port` on `host`: the host's first
    label, made fit for a topic, then the port."""
    label = "".join(c if c.isascii() and (c.isalnum() or c in "-_") else "-"
                    for c in host.split(".")[0]) or "kelvora"
    return label[:64 - len(port) - 1] + "-" + port


def names_scenario(program):
    from program_remote_test import Broker
    testbed, first, second = start_two_modules()  # noqa: F841 (kept alive)
    checks = Checks()
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    program_file = os.path.join(runtime, "hold.json")
    with open(program_file, "w") as out:
        json.dump({"steps": [{"type": "hold", "minutes": 60}]}, out)
    broker = Broker()
    try:
        with module_played(first, replies_from(HEAT_COOL)), \
                module_played(second, replies_from(HEATER)):
            # A port's name, and a path to the other module among two: both
            # runs are named after their ports.
            by_port = Kelvora(program, "--port", "1-2", "--program", program_file, "--mqtt",
                              broker.url(), headless=True, runtime=runtime)
            by_path = Kelvora(program, "--port", "/dev/ttyUSB0", headless=True,
                              runtime=runtime)
            for name, run in (("1-2", by_port), ("1-1", by_path)):
                if not run.wait_for("link: running", STARTS_WITHIN_S):
                    return [f"the run on {name} did not start:\n" + run.output()]
                with KelvoraControl.wait_for(
                        os.path.join(runtime, "kelvora", name, "control"), seconds=5) as control:
                    checks.equal(f"*IDN? at kelvora/{name}/control",
                                 control.query("*IDN?").split(",")[:2],
                                 ["Kelvora", "Heater Module" if name == "1-2"
                                  else "Heat/Cool Module"])
            checks.true("no socket of the unnamed Kelvora",
                        not os.path.exists(os.path.join(runtime, "kelvora", "control")))
            state = os.path.join(by_port.home.name, "state", "kelvora", "program-1-2.json")
            checks.true(f"the saved program at {state}", wait(
                lambda: os.path.exists(state), 10))
            topic = f"kelvora/{mqtt_name(socket.gethostname(), '1-2')}/availability"
            checks.true(f"{topic} online: {broker.messages()}", wait(
                lambda: (topic, "online") in broker.messages(), 10))
            for run in (by_port, by_path):
                checks.equal("exit status after SIGTERM", run.terminate(), 0)
    finally:
        broker.stop()
    return checks.failures


def chooser_rows(kelvora):
    return [line.split(": ", 1)[1] for line in kelvora.output().splitlines()
            if line.startswith("chooser row ")]


def chooser_scenario(program):
    testbed, first, second = start_two_modules()  # noqa: F841 (kept alive)
    checks = Checks()
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    config = tempfile.mkdtemp()
    os.makedirs(os.path.join(config, "kelvora"))
    with open(os.path.join(config, "kelvora", "kelvora.conf"), "w") as out:
        out.write("[modules]\nlast_port=1-2\n")
    env = {"XDG_CONFIG_HOME": config, "QT_LOGGING_RULES": LOGGING + ";kelvora.chooser.debug=true"}

    with module_played(first, replies_from(HEAT_COOL)) as one, \
            module_played(second, replies_from(HEATER)) as two:
        # Both free: in port order, the port chosen last time selected.
        asking = Kelvora(program, runtime=runtime, extra_env=env)
        wait(lambda: len(chooser_rows(asking)) == 2, 10)
        checks.equal("the chooser's rows with both free", chooser_rows(asking),
                     ["1-1 | Heat/Cool Module | free", "1-2 | Heater Module | free | selected"])
        checks.equal("exit status when SIGTERM cancels the chooser", asking.terminate(), 0)
    # What the modules heard in all the chooser's life and its cancelling.
    checks.equal("frames sent while the chooser asked", one + two, [])

    with module_played(first, replies_from(HEAT_COOL)) as one, \
            module_played(second, replies_from(HEATER)) as two:
        # 1-1 taken by a run: the free one first, the other marked with its run.
        held = Kelvora(program, "--port", "1-1", headless=True, runtime=runtime)
        if not held.wait_for("link: running", STARTS_WITHIN_S):
            return [f"the Kelvora on 1-1 did not start ({one}):\n" + held.output()]
        asking = Kelvora(program, runtime=runtime, extra_env=env)
        wait(lambda: len(chooser_rows(asking)) == 2, 10)
        checks.equal("the chooser's rows with 1-1 in use", chooser_rows(asking),
                     ["1-2 | Heater Module | free | selected",
                      "1-1 | Heat/Cool Module | in use by 1-1"])
        checks.equal("exit status when SIGTERM cancels the chooser", asking.terminate(), 0)
        checks.equal("exit status of the run on 1-1", held.terminate(), 0)
    checks.equal("frames sent to 1-2", two, [])
    return checks.failures


SCENARIOS = {"list": list_scenario, "refusal": refusal_scenario, "port": port_scenario,
             "names": names_scenario, "chooser": chooser_scenario}


def main():
    program, scenario = sys.argv[1:3]
    return run_scenario(SCENARIOS, scenario, program)


if __name__ == "__main__":
    sys.exit(main())
