#!/usr/bin/python3
"""The alarm settings from every surface of the real program:
`kelvora --simulate --headless --http 127.0.0.1:<port> --mqtt <broker>`.

    alarms_everywhere_test.py KELVORA KELVORA_CLI SCENARIO

Scenarios:
  set-over-socket  a high limit set below the reading over the control
                   socket turns active at the next reading; ALARm?,
                   kelvora-cli alarm, the web API, the page's live state and
                   MQTT show it, and the settings file keeps it
  same-sentence    a bad threshold is refused by the control socket,
                   kelvora-cli and the web API with the same sentence, and
                   nothing changes"""

import json
import os
import subprocess
import sys
import urllib.error
import urllib.request

from kelvora_process import Kelvora
from program_remote_test import Broker
from script_checks import Checks, free_port, run_scenario, wait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "remote"))
from kelvora_control import NOT_A_NUMBER, KelvoraControl, parse_error, socket_path  # noqa: E402


class Run:
    """The simulated module headless, with its socket, page and broker."""

    def __init__(self, kelvora_program, cli_program):
        self.cli_program = cli_program
        self.broker = Broker()
        self.port = free_port()
        self.kelvora = Kelvora(kelvora_program, "--simulate", "--no-log",
                               "--http", f"127.0.0.1:{self.port}", "--mqtt", self.broker.url(),
                               headless=True)
        self.config = os.path.join(self.kelvora.home.name, "config", "kelvora")

    def started(self):
        return self.kelvora.wait_for("link: running", 15) and \
            self.kelvora.wait_for("serving the web page", 5)

    def control(self):
        return KelvoraControl.wait_for(socket_path(runtime_dir=self.kelvora.runtime))

    def cli(self, *arguments):
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.kelvora.runtime,
                           XDG_CONFIG_HOME=os.path.join(self.kelvora.home.name, "config"))
        return subprocess.run([self.cli_program, *arguments], env=environment,
                              capture_output=True, text=True, timeout=20)

    def web(self, method, path, body=None, token=False):
        """(status, the answer's JSON)."""
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method,
                                         data=json.dumps(body).encode() if body else None)
        if body is not None:
            request.add_header("Content-Type", "application/json")
        if token:
            with open(os.path.join(self.config, "http-token")) as file:
                request.add_header("Authorization", "Bearer " + file.read().strip())
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as refused:
            return refused.code, json.loads(refused.read())

    def settings_file(self):
        try:
            with open(os.path.join(self.config, "kelvora.conf")) as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        status = self.kelvora.terminate() if self.kelvora.process.poll() is None else None
        self.broker.stop()
        return status


def reading(control):
    """Channel 1's reading, once the module has given one."""
    wait(lambda: control.query("MEAS:TEMP?") != NOT_A_NUMBER, 10)
    return float(control.query("MEAS:TEMP?"))


def set_over_socket(kelvora_program, cli_program):
    checks = Checks()
    run = Run(kelvora_program, cli_program)
    try:
        if not run.started():
            return ["the simulated run did not start:\n" + run.kelvora.output()]
        with run.control() as control:
            limit = round(reading(control) - 5.0, 1)
            checks.equal("ALAR:HIGH below the reading",
                         control.query(f"ALAR:HIGH {limit};HIGH:STAT?;THR?;:SYST:ERR?"),
                         f'1;{limit:.1f};0,"No error"')
            # Raised at the next reading (every 2 s).
            checks.true("ALARm? lists HIGH1 once the module has read again",
                        wait(lambda: control.query("ALARM?") == "HIGH1", 10))

        listed = run.cli("alarm")
        checks.equal("kelvora-cli alarm's status", listed.returncode, 0)
        checks.true(f"kelvora-cli alarm lists HIGH1: {listed.stdout!r}",
                    "active:         HIGH1\n" in listed.stdout)
        checks.true(f"kelvora-cli alarm shows the limit: {listed.stdout!r}",
                    f"channel 1:      high {limit:.1f} °C on," in listed.stdout)
        as_json = json.loads(run.cli("--json", "alarm").stdout)
        checks.equal("kelvora-cli --json alarm", (as_json["active"], as_json["channels"][0]["high"]),
                     (["HIGH1"], {"on": True, "threshold_C": limit}))

        status, alarms = run.web("GET", "/api/alarms")
        checks.equal("GET /api/alarms", status, 200)
        checks.equal("its active alarms", [a["alarm"] for a in alarms["active"]], ["HIGH1"])
        checks.equal("its high limit", alarms["settings"]["channels"][0]["high"],
                     {"on": True, "celsius": limit})
        status, state = run.web("GET", "/api/state")
        checks.equal("the state's alarms", [a["alarm"] for a in state["alarms"]], ["HIGH1"])
        checks.equal("the state's alarm settings", state["alarmSettings"], alarms["settings"])

        # MQTT: the settings and the active alarm, retained.
        def published(topic, check):
            return any(t == topic and check(p) for t, p in run.broker.messages())
        checks.true("MQTT alarm/settings has the limit", wait(lambda: published(
            topic_of(run, "alarm/settings"),
            lambda p: json.loads(p)["channels"][0]["high"] == {"on": True, "celsius": limit}), 10))
        checks.true("MQTT alarm has HIGH1", wait(lambda: published(
            topic_of(run, "alarm"),
            lambda p: [a["alarm"] for a in json.loads(p)["active"]] == ["HIGH1"]), 10))

        # Saved as the dialog saves them.
        saved = run.settings_file()
        checks.true(f"the settings file has the limit on: {saved!r}",
                    "channel1\\high_on=true\n" in saved and
                    f"channel1\\high={limit:g}\n" in saved)

        # Turned off from the web: cleared at once, everywhere.
        status, after = run.web("POST", "/api/alarms",
                                {"channels": [{"channel": 1, "high": {"on": False}}]}, token=True)
        checks.equal("POST /api/alarms turning it off", (status, after["active"]), (200, []))
        with run.control() as control:
            checks.equal("ALARm? after the web turned it off", control.query("ALARM?;:ALAR:HIGH:STAT?"),
                         "NONE;0")
        checks.true("MQTT alarm/settings follows the web's change", wait(lambda: published(
            topic_of(run, "alarm/settings"),
            lambda p: json.loads(p)["channels"][0]["high"]["on"] is False), 10))
    finally:
        run.stop()
    return checks.failures


def topic_of(run, suffix):
    """The topic under the run's own name on the broker, as it published it."""
    for topic, _ in run.broker.messages():
        if topic.endswith("/availability"):
            return topic[: -len("availability")] + suffix
    return "kelvora/?/" + suffix


def same_sentence(kelvora_program, cli_program):
    checks = Checks()
    run = Run(kelvora_program, cli_program)
    try:
        if not run.started():
            return ["the simulated run did not start:\n" + run.kelvora.output()]
        with run.control() as control:
            checks.equal("ALAR:LOW 20 taken", control.query("ALAR:LOW 20;:SYST:ERR?"),
                         '0,"No error"')
            before = control.query("ALAR:HIGH?;LOW?;HIGH:STAT?;:ALAR:LOW:STAT?")
            # A high limit at or below the low one, both on.
            control.write("ALAR:HIGH 10")
            entry = parse_error(control.query("SYST:ERR?"))
            checks.equal("the socket's refusal code", entry and entry[0], -221)
            sentence = entry[1].split(";", 1)[1] if entry else ""
            checks.equal("the sentence", sentence, "The high limit of channel 1 (10.0 °C) must be "
                         "above its low limit (20.0 °C).")

            cli = run.cli("alarm", "high", "10")
            checks.equal("kelvora-cli's status", cli.returncode, 1)
            checks.equal("kelvora-cli's message", cli.stderr, f"kelvora-cli: not set: {sentence}\n")
            as_json = json.loads(run.cli("--json", "alarm", "high", "10").stdout)
            checks.equal("kelvora-cli --json", as_json,
                         {"error": {"code": -221, "message": f"not set: {sentence}"}})

            status, refused = run.web(
                "POST", "/api/alarms",
                {"channels": [{"channel": 1, "high": {"on": True, "celsius": 10}}]}, token=True)
            checks.equal("the web's refusal", (status, refused), (409, {"error": sentence}))
            # Out of range, through the socket and the web alike.
            control.write("ALAR:HIGH2 2000")
            entry = parse_error(control.query("SYST:ERR?"))
            status, refused = run.web(
                "POST", "/api/alarms",
                {"channels": [{"channel": 2, "high": {"celsius": 2000}}]}, token=True)
            checks.equal("out of range: the socket's entry and the web's answer",
                         (entry, status, refused.get("error")),
                         ((-222, "Data out of range;" + refused.get("error", "")), 400,
                          "The high limit of channel 2 must be from -100.0 to 1000.0 °C, "
                          "not 2000.0 °C."))
            checks.equal("nothing changed", control.query("ALAR:HIGH?;LOW?;HIGH:STAT?;:ALAR:LOW:STAT?"),
                         before)
            checks.equal("nor channel 2", control.query("ALAR:HIGH2?"), "40.0")
    finally:
        run.stop()
    return checks.failures


SCENARIOS = {"set-over-socket": set_over_socket, "same-sentence": same_sentence}

if __name__ == "__main__":
    sys.exit(run_scenario(SCENARIOS, sys.argv[-1], *sys.argv[1:-1]))
