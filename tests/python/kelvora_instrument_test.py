#!/usr/bin/python3
"""The PyMeasure instrument kelvora.Kelvora (python/kelvora) against the real
program: `kelvora --headless --port <pty> --model heat-cool` on the virtual
module program, opened through the local socket by run name, or by a VISA
address over TCP (--listen).

    kelvora_instrument_test.py KELVORA VIRTUAL_MODULE PACKAGE_FOLDER EXAMPLE SCENARIO

Scenarios:
  reads        readings, limits, tolerance, settled, link state, the program's
               and the alarms' state, each as a Python value; alarm settings
               set and read back, a raised alarm listed; values and messages
               refused before they are sent
  no-readings  a silent one-channel module: None where Kelvora answers
               9.91E+37, and the errors check_errors() gives for it
  set          a set point's frames at the module, rounded as Kelvora's Set
               rounds; a clamp, shown and logged by check_errors()
  program      a set-point program run, paused by a set point, stopped
  ramp         ramp_rate and ramp_enabled: a set point approached through
               the set points between, told as the program "set-point ramp"
  define-program  define_program and run_program() without a file; a faulty
               text and a name with a path refused
  settle       wait_until_settled: settled, and the time-out's exception
  module-lost  the module gone during wait_until_settled, then Kelvora gone
  visa         opened by a VISA address (pyvisa-py) over TCP
  names        opened by run name, and without one as kelvora-cli chooses
  example      docs/pymeasure_example.py run as it is
Exits 77 (skipped) when PyMeasure, or for visa and example pyvisa-py, is missing."""

import functools
import logging
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "integration"))
from kelvora_process import Kelvora as KelvoraProcess  # noqa: E402
from program_over_pty_test import Module  # noqa: E402
from script_checks import Checks, free_port, run_scenario, wait  # noqa: E402

# Settled within 1 °C for 2 s: the "set point reached" alarm's band and time,
# which a connection takes as its tolerance.
QUICK_SETTLING = "[alarms]\nreached_band=1\nreached_seconds=2\n"


class Run:
    """A heat-and-cool module program on a pty and Kelvora on it, headless;
    the test's local socket is this run's."""

    def __init__(self, programs, *module_options, kelvora_options=(), config=None,
                 listen=False):
        self.module = Module(programs.module, "--model", "heat-cool", *module_options)
        self.port = free_port() if listen else None
        options = ["--port", self.module.path, "--model", "heat-cool", "--no-log",
                   *kelvora_options]
        if listen:
            options += ["--listen", f"127.0.0.1:{self.port}"]
        self.kelvora = KelvoraProcess(programs.kelvora, *options, headless=True, config=config)
        os.environ["XDG_RUNTIME_DIR"] = self.kelvora.runtime

    def started(self, state="link: running"):
        return self.kelvora.wait_for(state, 15)

    def programs_folder(self):
        folder = os.path.join(self.kelvora.home.name, "config", "kelvora", "programs")
        os.makedirs(folder, exist_ok=True)
        return folder

    def stop(self):
        status = self.kelvora.terminate() if self.kelvora.process.poll() is None else None
        self.module.stop()
        return status


def started_run(*module_options, state="link: running", **run_options):
    """A scenario on a Run of these options, started: it is called with its
    checks and the run, and the run is stopped after it, however it ends.
    Its failures are the scenario's, or the start's alone."""
    def scenario(body):
        @functools.wraps(body)
        def run_scenario_on(programs, *arguments):
            checks = Checks()
            run = Run(programs, *module_options, **run_options)
            try:
                if not run.started(state):
                    return ["Kelvora did not start:\n" + run.kelvora.output()]
                body(checks, run, *arguments)
            finally:
                run.stop()
            return checks.failures
        return run_scenario_on
    return scenario


class Programs:
    def __init__(self, kelvora, module):
        self.kelvora = kelvora
        self.module = module


def set_point_frames_since(module, mark):
    return [frame for _, frame in module.frames()[mark:] if frame[1:3] == "P0"]


def p01_frames_since(module, mark):
    return [frame for frame in set_point_frames_since(module, mark) if frame[1:4] == "P01"]


def p01(tenths):
    """The P01 frames of a set point of `tenths` on both channels of the
    heat-and-cool model (above 5.0 °C: the value itself)."""
    return [f"{channel}P0120{tenths:04X}" for channel in "*#"]


class LogRecords(logging.Handler):
    def __init__(self):
        super().__init__()
        self.records = []

    def emit(self, record):
        self.records.append(record)


def codes(errors):
    return [code for code, _ in errors]


@started_run()
def reads_scenario(checks, run):
    import kelvora
    with kelvora.Kelvora.local() as oven:
        checks.true(f"id: {oven.id!r}", oven.id.startswith("Kelvora,Heat/Cool Module"))
        for name in ("temperature_1", "temperature_2"):
            value = getattr(oven, name)
            checks.true(f"{name} is a temperature: {value!r}",
                        isinstance(value, float) and -20 < value < 100)
        # The field's 20.0, sent at start-up.
        checks.equal("setpoint", oven.setpoint, 20.0)
        checks.equal("setpoint_limits", oven.setpoint_limits, (-20.0, 100.0))
        checks.equal("the lower and upper limits",
                     (oven.setpoint_lower_limit, oven.setpoint_upper_limit), (-20.0, 100.0))
        # The "set point reached" alarm's defaults.
        checks.equal("tolerance", oven.tolerance, (1.0, 60))
        oven.tolerance = (0.5, 30)
        checks.equal("tolerance set", oven.tolerance, (0.5, 30))
        oven.tolerance = 2
        checks.equal("a band alone keeps the seconds", oven.tolerance, (2.0, 30))
        checks.equal("settled", oven.settled, False)
        checks.equal("link_state", oven.link_state, "RUNNING")
        checks.equal("program_status", oven.program_status,
                     kelvora.ProgramStatus("IDLE", 0, 0, 0, 0))
        checks.equal("program_state", oven.program_state, "IDLE")

        # Alarm settings: each set and read back, as Kelvora holds it.
        for name, value in [("alarm_high_2", 40.0), ("alarm_low_2", -10.5),
                            ("alarm_high_2_enabled", False), ("alarm_low_2_enabled", True),
                            ("alarm_open_2_enabled", False), ("alarm_link_lost_enabled", True),
                            ("alarm_not_responding_enabled", False),
                            ("alarm_reached_enabled", True), ("alarm_reached_band", 0.5),
                            ("alarm_reached_time", 120), ("alarm_hysteresis", 1.5)]:
            setattr(oven, name, value)
            checks.equal(f"{name} after setting it to {value!r}", getattr(oven, name), value)
        checks.equal("a threshold set turns its alarm on", oven.alarm_low_2_enabled, True)
        with kelvora.Kelvora.local() as other:
            checks.equal("a new connection's tolerance follows the reached alarm",
                         other.tolerance, (0.5, 120))
        checks.equal("the settings left no error", oven.check_errors(), [])
        # Crossing limits are Kelvora's refusal, in the error queue.
        oven.alarm_low_1 = -10
        high = oven.alarm_high_1
        oven.alarm_high_1 = -15
        checks.equal("crossing limits: the refusal", codes(oven.check_errors()), [-221])
        checks.equal("... and the limit is unchanged", oven.alarm_high_1, high)
        oven.alarm_low_1_enabled = False

        # An alarm raised and cleared: the high limit below the reading.
        checks.equal("alarms", oven.alarms, [])
        oven.alarm_high_1 = 10
        checks.true("HIGH1 is raised at the next reading",
                    wait(lambda: oven.alarms == ["HIGH1"], 10))
        oven.alarm_high_1_enabled = False
        checks.true("and cleared once it is off", wait(lambda: oven.alarms == [], 10))

        # Refused before anything is sent: Kelvora would refuse the value,
        # or close the connection on the message. Nothing reaches the
        # queue, and the connection is still there.
        identity = oven.id
        mark = len(run.module.frames())
        refusals = [
            ("setpoint", "abc"), ("setpoint", float("nan")), ("setpoint", float("inf")),
            ("setpoint", None), ("tolerance", 101), ("tolerance", (0.5, 1.5)),
            ("tolerance", (1, 2, 3)), ("alarm_high_1", 1000.1), ("alarm_reached_band", 0),
            ("alarm_reached_time", 1.5), ("alarm_hysteresis", 51), ("ramp_rate", 0),
            ("ramp_enabled", "yes"),
        ]
        for name, value in refusals:
            try:
                setattr(oven, name, value)
                checks.true(f"{name} = {value!r} was taken", False)
            except (ValueError, TypeError):
                pass
        for message in ["MEAS:TEMP?\n*RST", "SOUR:TEMP 25\r", "MEAS:TEMP?\x00",
                        "MEAS:TEMP?\x7f", "MEAS:TEMP?\u0085", "*IDN?;" + "x" * 251,
                        "*IDN?;" + "°" * 126]:
            try:
                oven.ask(message)
                checks.true(f"{message!r} was sent", False)
            except ValueError:
                pass
        for program in ("heat\n.json", ""):
            try:
                oven.run_program(program)
                checks.true(f"run_program({program!r}) was sent", False)
            except ValueError:
                pass
        longest = "*IDN?;" * 41 + "SYST:VERS?"
        checks.equal("the longest message goes (256 bytes)",
                     (len(longest), oven.ask(longest)),
                     (256, ";".join([identity] * 41 + ["1999.0"])))
        checks.equal("after the refusals, the same connection", oven.id, identity)
        checks.equal("nothing of them in the queue", oven.check_errors(), [])
        checks.equal("no set point sent", set_point_frames_since(run.module, mark), [])
    checks.equal("exit status after SIGTERM", run.stop(), 0)


@started_run("--channels", "1", "--silent", state="link: not responding")
def no_readings_scenario(checks, run):
    import kelvora
    oven = kelvora.Kelvora.local()
    oven.clear()
    for name, value, errors in [
            ("temperature_1", None, [-230]), ("temperature_2", None, [-241]),
            ("setpoint_limits", (None, None), [-230]), ("setpoint_upper_limit", None, [-230]),
            ("link_state", "NOT_RESPONDING", []), ("settled", False, []),
            ("alarms", ["NOT_RESPONDING"], [])]:
        checks.equal(name, getattr(oven, name), value)
        checks.equal(f"{name}: the errors", codes(oven.check_errors()), errors)
    oven.setpoint = 25
    checks.equal("a set point to a silent module: refused", codes(oven.check_errors()),
                 [-221])
    try:
        oven.wait_until_settled(timeout=30)
        checks.true("wait_until_settled returned beside a silent module", False)
    except kelvora.ModuleLostError as error:
        checks.equal("wait_until_settled beside a silent module", str(error),
                     "the module was lost while waiting (NOT_RESPONDING)")
    oven.close()


@started_run()
def set_scenario(checks, run):
    import kelvora
    logged = LogRecords()
    logging.getLogger("kelvora").addHandler(logged)
    logging.getLogger("kelvora").setLevel(logging.INFO)
    oven = kelvora.Kelvora.local()
    # (value set, set point then, its tenths in the frames): rounded to
    # tenths half away from zero as Kelvora rounds the text it is sent.
    for value, expected, tenths in [(24.9, 24.9, 249), (25.25, 25.3, 253),
                                    (24.95, 24.9, 249), (30, 30.0, 300)]:
        mark = len(run.module.frames())
        oven.setpoint = value
        # The next query waits until the set point has gone out.
        checks.equal(f"setpoint after setting {value}", oven.setpoint, expected)
        checks.equal(f"{value}'s P01 frames at the module",
                     p01_frames_since(run.module, mark), p01(tenths))
        checks.equal(f"{value}: no error", oven.check_errors(), [])

    # Clamped to the upper limit: still sent, and said by check_errors().
    mark = len(run.module.frames())
    logged.records.clear()
    oven.setpoint = 150
    checks.equal("setpoint after 150", oven.setpoint, 100.0)
    checks.equal("100.0's P01 frames at the module", p01_frames_since(run.module, mark),
                 p01(1000))
    checks.equal("check_errors() after 150", oven.check_errors(),
                 [(-222, "Data out of range;clamped to 100.0")])
    checks.equal("what it logged", [(r.levelname, r.getMessage()) for r in logged.records],
                 [("ERROR", "Kelvora reported error -222, Data out of range;clamped to 100.0")])
    checks.equal("check_errors() again", oven.check_errors(), [])
    oven.setpoint = -30
    checks.equal("check_errors() after -30", oven.check_errors(),
                 [(-222, "Data out of range;clamped to -20.0")])
    checks.equal("the lower limit sent", oven.setpoint, -20.0)

    # Errors of every kind, oldest first; a full queue ends in -350.
    oven.write("FOO")
    oven.write("SOUR:TEMP:TOL 200")
    oven.stop_program()
    checks.equal("errors, oldest first", codes(oven.check_errors()), [-113, -222, -221])
    for i in range(25):
        oven.write(f"BAD{i}")
    errors = oven.check_errors()
    checks.equal("a full queue", (len(errors), errors[-1]), (20, (-350, "Queue overflow")))
    checks.equal("error with none", oven.error, (0, "No error"))
    oven.close()


# Two hours of holding, then a wait with no time-out.
PROGRAM = ('{"version": 1, "steps": [{"type": "hold", "minutes": 60}, '
           '{"type": "hold", "minutes": 60}, {"type": "wait", "band": 0.5}]}')


@started_run()
def program_scenario(checks, run):
    import kelvora
    with open(os.path.join(run.programs_folder(), 'hold "two".json'), "w") as file:
        file.write(PROGRAM)
    oven = kelvora.Kelvora.local()
    oven.run_program('hold "two".json')
    checks.true("the program runs",
                wait(lambda: oven.program_state == "RUNNING", 10))
    status = oven.program_status
    checks.equal("its state, step and steps", status[:3], ("RUNNING", 1, 3))
    checks.true(f"the step's time left: {status}",
                status.step_seconds_left is not None and
                3500 < status.step_seconds_left <= 3600)
    checks.equal("no end in sight with a wait ahead", status.seconds_left, None)
    oven.run_program('hold "two".json')
    checks.equal("one already under way", codes(oven.check_errors()), [-221])
    oven.setpoint = 22
    checks.true("a set point pauses it", wait(lambda: oven.program_state == "PAUSED", 10))
    oven.stop_program()
    checks.true("stopped", wait(lambda: oven.program_status ==
                                kelvora.ProgramStatus("IDLE", 0, 0, 0, 0), 10))
    oven.stop_program()
    oven.run_program("none such.json")
    checks.equal("stopped with none, and a file that is not there",
                 codes(oven.check_errors()), [-221, -200])
    oven.close()


@started_run()
def ramp_scenario(checks, run):
    import kelvora
    oven = kelvora.Kelvora.local()
    checks.equal("ramping at first", (oven.ramp_enabled, oven.ramp_rate), (False, 1.0))
    oven.ramp_rate = 30
    oven.ramp_enabled = True
    checks.equal("ramping set", (oven.ramp_enabled, oven.ramp_rate), (True, 30.0))
    checks.equal("no error", oven.check_errors(), [])
    try:
        oven.ramp_rate = 0
        checks.true("a rate of 0 refused before it is sent", False)
    except ValueError:
        pass
    oven.write("SOUR:TEMP:RAMP 5000")
    checks.equal("a rate beyond 1000 °C/min", codes(oven.check_errors()), [-222])
    checks.equal("the rate kept", oven.ramp_rate, 30.0)

    # 20.0 to 23.0 at 30 °C/min: set points between go out on the way.
    mark = len(run.module.frames())
    oven.setpoint = 23
    checks.equal("the program state says it ramps",
                 (oven.program_state, oven.program_name), ("RUNNING", "set-point ramp"))
    step = oven.program_step
    checks.equal("its step", (step.kind, step.target), ("RAMP", 23.0))
    checks.true("the ramp ends at 23.0",
                wait(lambda: oven.program_state == "IDLE" and oven.setpoint == 23.0, 30))
    sent = [int(frame[6:10], 16) for frame in set_point_frames_since(run.module, mark)
            if frame[:4] == "*P01"]
    checks.true(f"set points between 20.0 and 23.0, rising: {sent}",
                any(200 < tenths < 230 for tenths in sent) and sent == sorted(sent) and
                sent[-1] == 230)
    oven.ramp_enabled = False
    mark = len(run.module.frames())
    oven.setpoint = 21
    checks.equal("ramping off: at once", oven.setpoint, 21.0)
    checks.equal("one set point's frames", p01_frames_since(run.module, mark), p01(210))
    checks.equal("no program", oven.program_state, "IDLE")
    oven.close()


@started_run()
def define_program_scenario(checks, run):
    import kelvora
    oven = kelvora.Kelvora.local()
    oven.define_program('{"steps": [{"type": "hold", "minutes": 30}]', name="warm.json")
    checks.equal("a text cut short defines nothing", codes(oven.check_errors()), [-224])
    oven.run_program()
    checks.equal("so nothing runs", (codes(oven.check_errors()), oven.program_state),
                 ([-109], "IDLE"))
    oven.define_program(PROGRAM, name="../warm.json")
    checks.equal("a name with a path", codes(oven.check_errors()), [-224])
    oven.define_program(PROGRAM.encode("utf-8"), name="two hours.json")
    checks.equal("defined", oven.check_errors(), [])
    oven.run_program()
    checks.true("it runs", wait(lambda: oven.program_state == "RUNNING", 10))
    checks.equal("by the name it was defined with", oven.program_name, "two hours.json")
    checks.equal("its steps", oven.program_status[:3], ("RUNNING", 1, 3))
    oven.stop_program()
    checks.true("stopped", wait(lambda: oven.program_state == "IDLE", 10))
    oven.close()


@started_run(config=QUICK_SETTLING)
def settle_scenario(checks, run):
    import kelvora
    oven = kelvora.Kelvora.local()
    checks.equal("the tolerance from the settings", oven.tolerance, (1.0, 2))
    # Near where the module is: settled within 1 °C for 2 s, in a few
    # readings.
    oven.setpoint = round(oven.temperature_1, 1)
    polls = []
    checks.equal("wait_until_settled", oven.wait_until_settled(
        timeout=60, should_stop=lambda: polls.append(1) and False), True)
    checks.true(f"it asked more than once ({len(polls)})", len(polls) > 0)
    checks.equal("settled", oven.settled, True)

    # Far off: the time-out's exception, once the time has passed.
    oven.setpoint = 60
    started = time.monotonic()
    try:
        oven.wait_until_settled(timeout=2)
        checks.true("wait_until_settled(2) returned at 60 °C", False)
    except kelvora.NotSettledError as error:
        waited = time.monotonic() - started
        checks.true(f"it waited its time-out: {waited:.1f} s", 2 <= waited < 10)
        checks.true(f"it says so: {error}", str(error).startswith(
            "not settled within 2 s (channel 1 ") and str(error).endswith(
            ", set point 60.0 °C)"))
        checks.true("it is a TimeoutError", isinstance(error, TimeoutError))
    # Asked to stop: it returns False.
    checks.equal("should_stop", oven.wait_until_settled(timeout=60,
                                                        should_stop=lambda: True), False)
    oven.close()


@started_run()
def module_lost_scenario(checks, run):
    import kelvora
    oven = kelvora.Kelvora.local()
    oven.setpoint = 60
    outcome = {}
    polling = threading.Event()

    def waiting():
        try:
            outcome["returned"] = oven.wait_until_settled(
                timeout=60, should_stop=lambda: polling.set())
        except Exception as error:  # noqa: BLE001 - the test reports what it was
            outcome["raised"] = error

    waiter = threading.Thread(target=waiting)
    waiter.start()
    checks.true("the wait polls", polling.wait(10))
    # The module program quits: its terminal closes, as on unplugging.
    run.module.stop()
    waiter.join(30)
    raised = outcome.get("raised")
    checks.true(f"wait_until_settled raised ModuleLostError: {outcome}",
                isinstance(raised, kelvora.ModuleLostError))
    checks.true(f"... that says so: {raised}",
                str(raised).startswith("the module was lost while waiting"))
    checks.true("link_state", wait(lambda: oven.link_state == "DISCONNECTED", 10))
    checks.equal("temperature_1", oven.temperature_1, None)
    checks.true("the link lost alarm", wait(lambda: "LINK_LOST" in oven.alarms, 10))
    errors = codes(oven.check_errors())
    checks.true(f"the loss and the reading in the queue: {errors}",
                -300 in errors and -230 in errors)
    oven.setpoint = 25
    checks.equal("a set point without the module", codes(oven.check_errors()), [-221])

    # Kelvora itself ends: the connection says so.
    checks.equal("Kelvora's exit status after SIGTERM", run.kelvora.terminate(), 0)
    try:
        oven.temperature_1
        checks.true("a reading after Kelvora ended", False)
    except ConnectionError as error:
        checks.true(f"it names the socket: {error}", run.kelvora.runtime in str(error))
    try:
        oven.id
        checks.true("a query on the closed connection", False)
    except ConnectionError:
        pass


@started_run(listen=True)
def visa_scenario(checks, run):
    import kelvora
    oven = kelvora.Kelvora(f"TCPIP::127.0.0.1::{run.port}::SOCKET")
    checks.true(f"id over TCP: {oven.id!r}", oven.id.startswith("Kelvora,Heat/Cool Module"))
    checks.true(f"a reading: {oven.temperature_1!r}", isinstance(oven.temperature_1, float))
    checks.equal("limits", oven.setpoint_limits, (-20.0, 100.0))
    mark = len(run.module.frames())
    oven.setpoint = 150
    checks.equal("setpoint after 150", oven.setpoint, 100.0)
    checks.equal("the frames at the module", p01_frames_since(run.module, mark), p01(1000))
    checks.equal("check_errors()", oven.check_errors(),
                 [(-222, "Data out of range;clamped to 100.0")])
    # Over TCP a program is named from the programs folder only.
    oven.run_program("/etc/passwd")
    checks.equal("a path over TCP", codes(oven.check_errors()), [-224])
    # Each connection has its own queue.
    other = kelvora.Kelvora(f"TCPIP::127.0.0.1::{run.port}::SOCKET")
    other.write("FOO")
    checks.equal("this connection's queue", oven.check_errors(), [])
    checks.equal("the other's", codes(other.check_errors()), [-113])
    other.close()
    oven.close()


def names_scenario(programs):
    import kelvora
    checks = Checks()
    runtime = tempfile.TemporaryDirectory()
    os.environ["XDG_RUNTIME_DIR"] = runtime.name
    started = []

    def start(*options):
        run = KelvoraProcess(programs.kelvora, "--simulate", "--no-log", *options, headless=True,
                             runtime=runtime.name)
        started.append(run)
        return run

    def opened(name=None):
        with kelvora.Kelvora.local(name) as oven:
            return oven.adapter.path, oven.link_state

    def socket(name=None):
        return os.path.join(runtime.name, "kelvora", *([name] if name else []), "control")

    try:
        try:
            kelvora.Kelvora.local()
            checks.true("opened with no Kelvora running", False)
        except ConnectionError as error:
            checks.equal("no Kelvora", str(error),
                         f"no Kelvora at {socket()}: No such file or directory")
        oven = start("--name", "oven")
        bench = start("--name", "bench")
        for run in (oven, bench):
            checks.true("a named run starts", run.wait_for("link: running", 15))
        checks.equal("by name", opened("bench"), (socket("bench"), "RUNNING"))
        try:
            kelvora.Kelvora.local()
            checks.true("opened without a name beside two named runs", False)
        except kelvora.SeveralRunsError as error:
            checks.equal("the runs it names", error.names, ["bench", "oven"])
            checks.equal("what it says", str(error),
                         "2 Kelvoras are running; say which with name=NAME: bench, oven")
        for name in ("control", "../oven", ".hidden", "a" * 65, "a b"):
            try:
                kelvora.Kelvora.local(name)
                checks.true(f"opened by the name {name!r}", False)
            except ValueError:
                pass
        checks.equal("bench's exit status", bench.terminate(), 0)
        checks.equal("the only run, whatever its name", opened(), (socket("oven"), "RUNNING"))
        unnamed = start()
        checks.true("the run without a name starts", unnamed.wait_for("link: running", 15))
        checks.equal("the run without a name first", opened(), (socket(), "RUNNING"))
        checks.equal("a name still chooses", opened("oven"), (socket("oven"), "RUNNING"))
    finally:
        for run in started:
            if run.process.poll() is None:
                run.terminate()
        runtime.cleanup()
    return checks.failures


@started_run(kelvora_options=("--name", "bench"), listen=True)
def example_scenario(checks, run, example, package):
    import kelvora
    with kelvora.Kelvora.local("bench") as oven:
        target = f"{oven.temperature_1:.1f}"
    env = dict(os.environ, PYTHONPATH=package, PYTHONDONTWRITEBYTECODE="1")
    for where in (["--name", "bench"], ["--address", f"TCPIP::127.0.0.1::{run.port}::SOCKET"]):
        done = subprocess.run(["/usr/bin/python3", example, target, *where, "--timeout", "120",
                               "--band", "1", "--seconds", "2"],
                              capture_output=True, text=True, timeout=180, env=env)
        what = f"the example {' '.join(where)}"
        checks.equal(f"{what}: exit status ({done.stdout}{done.stderr})", done.returncode, 0)
        checks.true(f"{what} names the instrument: {done.stdout!r}",
                    done.stdout.startswith("Kelvora,"))
        checks.true(f"{what} says what was sent: {done.stdout!r}",
                    f"set point sent: {target} °C" in done.stdout)
        checks.true(f"{what} ends settled: {done.stdout!r}", done.stdout.endswith("settled\n"))
    done = subprocess.run(["/usr/bin/python3", example, "25", "--name", "nobody"],
                          capture_output=True, text=True, timeout=60, env=env)
    checks.equal("the example without its Kelvora", (done.returncode, done.stderr.strip()),
                 (1, "no Kelvora: no Kelvora at "
                     f"{os.path.join(run.kelvora.runtime, 'kelvora', 'nobody', 'control')}: "
                     "No such file or directory"))
    checks.equal("exit status after SIGTERM", run.stop(), 0)


def main():
    kelvora_program, module_program, package, example, scenario = sys.argv[1:6]
    # Imported from the source tree, leaving no byte-code there.
    sys.dont_write_bytecode = True
    sys.path.insert(0, package)
    try:
        import kelvora  # noqa: F401
    except ImportError as error:
        print(f"SKIP: PyMeasure is not usable here: {error}")
        return 77
    if scenario in ("visa", "example"):
        try:
            import pyvisa
            pyvisa.ResourceManager("@py").close()
        except (ImportError, ValueError, OSError) as error:
            print(f"SKIP: PyVISA with pyvisa-py is not usable here: {error}")
            return 77
    programs = Programs(kelvora_program, module_program)
    return run_scenario({
        "reads": lambda: reads_scenario(programs),
        "no-readings": lambda: no_readings_scenario(programs),
        "set": lambda: set_scenario(programs),
        "program": lambda: program_scenario(programs),
        "ramp": lambda: ramp_scenario(programs),
        "define-program": lambda: define_program_scenario(programs),
        "settle": lambda: settle_scenario(programs),
        "module-lost": lambda: module_lost_scenario(programs),
        "visa": lambda: visa_scenario(programs),
        "names": lambda: names_scenario(programs),
        "example": lambda: example_scenario(programs, example, package),
    }, scenario)


if __name__ == "__main__":
    sys.exit(main())
