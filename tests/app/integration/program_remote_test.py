#!/usr/bin/python3
"""The program as scripts and brokers reach it: its control socket,
kelvora-cli and MQTT, end to end.

    program_remote_test.py KELVORA KELVORA_CLI VIRTUAL_MODULE SCENARIO

Scenarios:
  socket-simulate  every request against `kelvora --simulate` (window,
                   offscreen); broken clients are dropped and the run goes on
  cli-headless     kelvora-cli against `kelvora --headless --port <pty>`:
                   output, --json, exit codes, and the set point's frame
  two-names        two modules, two headless runs with two names and one
                   broker: each socket and topic tree reaches its own module;
                   a third run with a name in use is refused
  shown-is-sent    set points whose binary form lies just below their
                   decimal one: the module gets the tenths that kelvora-cli,
                   the log, the socket and MQTT all show
  cli-without-name a simulated window named oven and a headless run named
                   bench on a pty: kelvora-cli without --name lists both
                   (exit 2), talks to the one left when the other ends, and
                   says Kelvora is not running when none is; the window's
                   caption names its run
  named-models     the model of a module on a pty: named on both sides, or
                   unknown and said so (caption, log, *IDN?, standard error)"""

import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile

from kelvora_process import Kelvora, cli
from program_over_pty_test import Module
from script_checks import Checks, run_scenario, wait, written_so_far

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "remote"))
from kelvora_control import NOT_A_NUMBER, KelvoraControl, socket_path  # noqa: E402


def set_frame(channel, degrees):
    """The frame that sets `channel` to `degrees` (tenths, 16-bit hex)."""
    return f"*P0{channel}20{round(degrees * 10) & 0xFFFF:04X}"


def socket_simulate(kelvora_program):
    checks = Checks()
    kelvora = Kelvora(kelvora_program, "--simulate")
    path = socket_path(runtime_dir=kelvora.runtime)
    if not wait(lambda: "link: running" in kelvora.output(), 15):
        return ["the simulated run did not start:\n" + kelvora.output()]
    with KelvoraControl.wait_for(path) as first, KelvoraControl.wait_for(path) as second:
        idn = first.query("*IDN?").split(",")
        checks.equal("*IDN? maker and serial", [idn[0], idn[2]], ["Kelvora", "S9040401"])
        checks.equal("STAT?", first.query("STAT?"), "RUNNING")
        checks.equal("SOUR:TEMP:LIM?", first.query("SOUR:TEMP:LIM?"), "-20.0,100.0")
        for channel in ("1", "2"):
            reading = first.query(f"MEAS:TEMP? {channel}")
            checks.true(f"MEAS:TEMP? {channel}: {reading!r}", reading == NOT_A_NUMBER or
                        float(reading) == round(float(reading), 1))
        # Errors answer nothing and go to the queue, oldest first.
        first.write("MEAS:TEMP? 3")
        first.write("FOO:BAR")
        checks.equal("the error queue", [code for code, _ in first.errors()], [-222, -113])
        checks.equal("SYST:ERR? when all are read", first.query("SYST:ERR?"), '0,"No error"')

        # Two clients at once: the second asks while the first's Set waits
        # out its pause, and both hear the same set point afterwards.
        first.write("SOUR:TEMP 25;*OPC?")
        checks.equal("STAT? on the second client during a Set", second.query("STAT?"),
                     "RUNNING")
        checks.equal("*OPC? after SOUR:TEMP 25", first.line(), "1")
        checks.equal("SOUR:TEMP? on the other client", second.query("SOUR:TEMP?"), "25.0")
        checks.equal("clamped to the upper limit",
                     second.query("SOUR:TEMP 150;*OPC?;:SOUR:TEMP?"), "1;100.0")
        checks.equal("the clamp in the queue", [code for code, _ in second.errors()], [-222])
        for refused in ("abc", "2,5", "", "nan"):
            first.write(f"SOUR:TEMP {refused}")
            checks.true(f"SOUR:TEMP {refused!r} is refused", first.errors() != [])
        checks.equal("nothing refused was sent", first.query("SOUR:TEMP?"), "100.0")

    # Broken clients: each is cut off, and the run and other clients go on.
    for what, data in (("an over-long line", b"*IDN?" + b" " * 300 + b"\n"),
                       ("a binary byte", b"STAT?\x00\n")):
        with KelvoraControl.wait_for(path) as broken:
            broken.send(data)
            reply = broken.line()
            checks.true(f"{what}: dropped without a word (got {reply!r})", reply == "")
    # One that asks for a set point and leaves before it has gone out: the
    # set point still goes out.
    with KelvoraControl.wait_for(path) as leaving:
        leaving.write("SOUR:TEMP 31.5;*OPC?")
    with KelvoraControl.wait_for(path) as after:
        checks.true("the set point of a client that left went out",
                    wait(lambda: after.query("SOUR:TEMP?") == "31.5", 10))
        checks.equal("STAT? after the broken clients", after.query("STAT?"), "RUNNING")

    # A second Kelvora for the same socket says where the first one is.
    second_run = Kelvora(kelvora_program, "--simulate", runtime=kelvora.runtime)
    status = second_run.process.wait(15)
    checks.equal("a second Kelvora's exit status", status, 1)
    checks.true("it says that one is running, and where:\n" + second_run.output(),
                "already running" in second_run.output() and path in second_run.output())

    checks.equal("exit status after SIGTERM", kelvora.terminate(), 0)
    checks.true("the socket is gone after the run", not os.path.exists(path))
    return checks.failures


def cli_headless(kelvora_program, cli_program, module_program):
    checks = Checks()
    runtime = tempfile.mkdtemp()
    try:
        status, _, error = cli(cli_program, runtime, "status")
        checks.equal("kelvora-cli without a Kelvora", status, 1)
        checks.true(f"it says Kelvora is not running: {error!r}", "not running" in error)

        module = Module(module_program)
        kelvora = Kelvora(kelvora_program, "--port", module.path, headless=True, runtime=runtime)
        if not wait(lambda: "link: running" in kelvora.output(), 15):
            module.stop()
            return ["the headless run did not start:\n" + kelvora.output()]

        status, out, _ = cli(cli_program, runtime, "status")
        checks.equal("status exit", status, 0)
        checks.true(f"status says running: {out!r}", "RUNNING" in out)
        status, out, _ = cli(cli_program, runtime, "--json", "read")
        checks.equal("read --json exit", status, 0)
        channels = json.loads(out)["channels"]
        checks.equal("read --json channels", [c["channel"] for c in channels], [1, 2])

        before = len(module.frames())
        status, out, _ = cli(cli_program, runtime, "set", "37.5")
        checks.equal("set exit", status, 0)
        checks.equal("set prints the value sent", out, "37.5")
        new = [frame for _, frame in module.frames()[before:]]
        checks.true(f"the set point's frame went out before the reply: {new}",
                    set_frame(1, 37.5) in new)
        for refused, code in (("abc", 1), ("", 2)):
            status, out, error = cli(cli_program, runtime, "set", *([refused] if refused else []))
            checks.equal(f"set {refused!r} exit", status, code)
            checks.true(f"set {refused!r} says why: {error!r}", error != "")
        frames = [frame for _, frame in module.frames()[before:]]
        checks.equal("channel 1's set-point frames after the refusals",
                     [f for f in frames if f.startswith("*P01")], [set_frame(1, 37.5)])

        # watch: a header, then a line per reading, until interrupted.
        watch = subprocess.Popen([cli_program, "watch"], stdout=subprocess.PIPE, text=True,
                                 env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        lines = [watch.stdout.readline().strip() for _ in range(3)]
        watch.send_signal(2)
        checks.equal("watch exit on SIGINT", watch.wait(10), 0)
        checks.equal("watch's header", lines[0], "time_utc,channel1_C,channel2_C,setpoint_C")
        checks.true(f"watch's readings: {lines[1:]}",
                    all(line.endswith(",37.5") and line.count(",") == 3 for line in lines[1:]))

        checks.equal("exit status after SIGTERM", kelvora.terminate(), 0)
        checks.equal("the close-down", [f for _, f in module.frames()[-2:]], ["*Z02", "#Z02"])
        module.stop()
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    return checks.failures


class Broker:
    """mosquitto on 127.0.0.1 at a free port, and a subscriber that notes
    every message under kelvora/."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        config = os.path.join(self.folder.name, "mosquitto.conf")
        with open(config, "w") as out:
            out.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                      f"persistence false\nuser {pwd.getpwuid(os.geteuid()).pw_name}\n")
        mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
        self.process = subprocess.Popen([mosquitto, "-c", config], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait(self._accepts, 5)
        self.log = open(os.path.join(self.folder.name, "messages"), "w+")
        self.subscriber = subprocess.Popen(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-t", "kelvora/#",
             "-F", "%t %p"], stdout=self.log)

    def _accepts(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), 1).close()
            return True
        except OSError:
            return False

    def url(self):
        return f"mqtt://127.0.0.1:{self.port}"

    def messages(self):
        return [tuple(line.split(" ", 1)) for line in written_so_far(self.log).splitlines()
                if " " in line]

    def publish(self, topic, payload):
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.port), "-t", topic,
                        "-m", payload], check=True, timeout=10)

    def stop(self):
        for process in (self.subscriber, self.process):
            process.terminate()
            process.wait(5)


def two_names(kelvora_program, cli_program, module_program):
    checks = Checks()
    runtime = tempfile.mkdtemp()
    broker = Broker()
    modules = {"left": Module(module_program), "right": Module(module_program, "--channels", "1")}
    runs = {name: Kelvora(kelvora_program, "--port", module.path, "--name", name,
                          "--mqtt", broker.url(), headless=True, runtime=runtime)
            for name, module in modules.items()}
    try:
        for name, run in runs.items():
            if not wait(lambda: "link: running" in run.output(), 15):
                return [f"the run named {name} did not start:\n" + run.output()]
            checks.true(f"{name}'s socket", os.path.exists(
                os.path.join(runtime, "kelvora", name, "control")))

        # A set point through one's socket reaches only its module.
        status, out, _ = cli(cli_program, runtime, "--name", "left", "set", "30")
        checks.equal("set through left's socket", (status, out), (0, "30.0"))
        # ... and one through the other's MQTT topic reaches only the other.
        broker.publish("kelvora/right/setpoint/set", "40")
        checks.true("right's retained set point on MQTT",
                    wait(lambda: ("kelvora/right/setpoint", "40.0") in broker.messages(), 15))
        checks.true("right's module got 40.0", wait(
            lambda: set_frame(1, 40.0) in [f for _, f in modules["right"].frames()], 5))
        left_sets = [f for _, f in modules["left"].frames() if f.startswith("*P01")]
        right_sets = [f for _, f in modules["right"].frames() if f.startswith("*P01")]
        checks.equal("left's module's set points", left_sets[1:], [set_frame(1, 30.0)])
        checks.equal("right's module's set points", right_sets[1:], [set_frame(1, 40.0)])

        # Each topic tree carries its own module's readings and state.
        topics = {topic for topic, _ in broker.messages()}
        for name, channels in (("left", 2), ("right", 1)):
            checks.true(f"{name}'s state online", (f"kelvora/{name}/availability", "online")
                        in broker.messages())
            checks.true(f"{name}'s channel 1 readings",
                        wait(lambda: f"kelvora/{name}/channel1/temperature" in
                             {t for t, _ in broker.messages()}, 10))
        checks.true("a one-channel module publishes no channel 2",
                    "kelvora/right/channel2/temperature" not in topics)

        # A third run with a name in use says so and stops.
        third = Kelvora(kelvora_program, "--simulate", "--name", "left", headless=True,
                        runtime=runtime)
        checks.equal("a third run named left: exit status", third.process.wait(15), 1)
        checks.true("it says the name is in use:\n" + third.output(),
                    "already running" in third.output())

        for name, run in runs.items():
            checks.equal(f"{name}'s exit status after SIGTERM", run.terminate(), 0)
        checks.true("offline after the end", wait(
            lambda: all((f"kelvora/{n}/availability", "offline") in broker.messages()
                        for n in runs), 10))
    finally:
        for run in runs.values():
            if run.process.poll() is None:
                run.terminate()
        for module in modules.values():
            module.stop()
        broker.stop()
        shutil.rmtree(runtime, ignore_errors=True)
    return checks.failures


def shown_is_sent(kelvora_program, cli_program, module_program):
    checks = Checks()
    runtime = tempfile.mkdtemp()
    broker = Broker()
    module = Module(module_program)
    log = os.path.join(runtime, "run.csv")
    run = Kelvora(kelvora_program, "--port", module.path, "--name", "shown", "--log", log,
                  "--mqtt", broker.url(), headless=True, runtime=runtime)
    try:
        if not wait(lambda: "link: running" in run.output(), 15):
            return ["the run did not start:\n" + run.output()]
        # The module a pty stands for is the heat-only model with both
        # channels: P01 is the set point less 5 degrees up to 27, P02 the
        # set point itself; above 27, P01 the set point and P02 5 more.
        for typed, shown, frames in (
                ("24.9", "24.9", ["*P012000C7", "#P012000C7", "*P022000F9", "#P022000F9"]),
                ("31.25", "31.3", ["*P01200139", "#P01200139", "*P0220016B", "#P0220016B"])):
            before = len(module.frames())
            status, out, _ = cli(cli_program, runtime, "--name", "shown", "set", typed)
            checks.equal(f"kelvora-cli set {typed}", (status, out), (0, shown))
            checks.equal(f"{typed}'s frames at the module",
                         [f for _, f in module.frames()[before:] if f[1:3] == "P0"], frames)
            status, out, _ = cli(cli_program, runtime, "--name", "shown", "--json", "status")
            checks.equal(f"the socket's set point after {typed}",
                         json.loads(out).get("set_point_C") if status == 0 else out, float(shown))
            checks.true(f"MQTT's set point after {typed}", wait(
                lambda: ("kelvora/shown/setpoint", shown) in broker.messages(), 10))
            with open(log, encoding="utf-8") as lines:
                # time, elapsed, channel 1, channel 2, set point, event
                events = [line.rstrip("\n").split(",", 5) for line in lines]
            sent = [cells for cells in events if len(cells) == 6 and
                    cells[5] == f'"set point sent: {shown} \u00b0C"']
            checks.true(f"the log's event for {typed}: {events[-3:]}",
                        len(sent) == 1 and sent[0][4] == shown)
    finally:
        if run.process.poll() is None:
            run.terminate()
        module.stop()
        broker.stop()
        shutil.rmtree(runtime, ignore_errors=True)
    return checks.failures


def cli_without_name(kelvora_program, cli_program, module_program):
    checks = Checks()
    runtime = tempfile.mkdtemp()
    module = Module(module_program)
    oven = Kelvora(kelvora_program, "--simulate", "--name", "oven", runtime=runtime)
    bench = Kelvora(kelvora_program, "--port", module.path, "--name", "bench", headless=True,
                    runtime=runtime)
    runs = {"oven": oven, "bench": bench}

    def record(name):
        return os.path.join(runtime, "kelvora", name, "control.port")

    try:
        for name, run in runs.items():
            if not wait(lambda: "link: running" in run.output(), 15):
                return [f"the run named {name} did not start:\n" + run.output()]
        checks.true("the window's caption names its run:\n" + oven.output(),
                    oven.wait_for("caption: oven - Kelvora    ", 10))

        status, _, error = cli(cli_program, runtime, "read")
        checks.equal("read without --name beside two runs: exit status", status, 2)
        lines = error.splitlines()
        checks.equal("what it says first", lines[:1],
                     ["kelvora-cli: 2 Kelvoras are running; say which with --name NAME:"])
        checks.equal("the runs it lists", [line.split()[0] for line in lines[1:]],
                     ["bench", "oven"])
        checks.true(f"bench's line names its node: {lines}",
                    len(lines) == 3 and lines[1].endswith(" " + module.path))
        status, out, _ = cli(cli_program, runtime, "--json", "status")
        listed = json.loads(out)["error"]["runs"] if status == 2 else out
        # A terminal has no USB product string to name a model by, and no
        # --model named one: the run says so.
        checks.equal("status --json without --name: the runs",
                     [(run["name"], run["model"], run["node"]) for run in listed],
                     [("bench", "unknown model (treated as a heater)", module.path),
                      ("oven", "Heat/Cool Module", None)])

        # The simulated run is left: it is the only one.
        checks.equal("bench's exit status after SIGTERM", bench.terminate(), 0)
        checks.true("bench's record goes with it", wait(lambda: not os.path.exists(
            record("bench")), 10))
        status, out, error = cli(cli_program, runtime, "--json", "status")
        checks.equal("status without --name beside one run: exit status", (status, error),
                     (0, ""))
        checks.equal("it is the simulated run's", json.loads(out).get("state") if status == 0
                     else out, "RUNNING")

        checks.equal("oven's exit status after SIGTERM", oven.terminate(), 0)
        status, _, error = cli(cli_program, runtime, "read")
        checks.equal("read without any run", (status, error),
                     (1, "kelvora-cli: Kelvora is not running: there is no control socket at "
                         + os.path.join(runtime, "kelvora", "control")))
    finally:
        for run in runs.values():
            if run.process.poll() is None:
                run.terminate()
        module.stop()
        shutil.rmtree(runtime, ignore_errors=True)
    return checks.failures


def named_models(kelvora_program, module_program):
    """A pty has no USB description: the model named on both sides sets the
    module where it is asked to; unnamed, the run says that the model is
    unknown and how it sends, in the caption, the log, *IDN? and on
    standard error."""
    checks = Checks()
    # The virtual module's options, kelvora's, the model shown, and channel
    # 1's frame for the start-up's 20.0 (a heater's P01 is 5 degrees less).
    rows = (((), (), "unknown model (treated as a heater)", "*P01200096"),
            ((), ("--model", "heat-cool"), "Heat/Cool Module (named by --model)", "*P012000C8"),
            (("--model", "heater"), ("--model", "heater"), "Heater Module (named by --model)",
             "*P01200096"))
    for module_options, options, model, frame in rows:
        folder = tempfile.mkdtemp()
        module = Module(module_program, *module_options)
        log = os.path.join(folder, "run.csv")
        run = Kelvora(kelvora_program, "--port", module.path, "--log", log, *options)
        try:
            if not checks.true(f"{model}: the run did not start:\n{run.output()}",
                               wait(lambda: "link: running" in run.output(), 15)):
                continue
            with KelvoraControl.wait_for(socket_path(runtime_dir=run.runtime)) as control:
                checks.equal(f"{model}: *IDN?'s model", control.query("*IDN?").split(",")[1],
                             model)
            checks.true(f"{model}: the caption:\n{run.output()}",
                        f"caption: Kelvora    {model}" in run.output())
            checks.true(f"{model}: the warning on standard error:\n{run.output()}",
                        ("kelvora --model names it" in run.output()) == (not options))
            with open(log, encoding="utf-8") as lines:
                checks.true(f"{model}: the log's connected line",
                            f'"connected: {model}, serial S9040401' in lines.read())
            checks.equal(f"{model}: the first set point's frame",
                         [f for _, f in module.frames() if f.startswith("*P01")][:1], [frame])
        finally:
            if run.process.poll() is None:
                run.terminate()
            module.stop()
            shutil.rmtree(folder, ignore_errors=True)
    return checks.failures


def main():
    kelvora_program, cli_program, module_program, scenario = sys.argv[1:5]
    return run_scenario({
        "socket-simulate": lambda: socket_simulate(kelvora_program),
        "cli-headless": lambda: cli_headless(kelvora_program, cli_program, module_program),
        "two-names": lambda: two_names(kelvora_program, cli_program, module_program),
        "shown-is-sent": lambda: shown_is_sent(kelvora_program, cli_program, module_program),
        "cli-without-name": lambda: cli_without_name(kelvora_program, cli_program,
                                                     module_program),
        "named-models": lambda: named_models(kelvora_program, module_program),
    }, scenario)


if __name__ == "__main__":
    sys.exit(main())
