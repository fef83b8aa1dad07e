#!/usr/bin/python3
"""The control protocol as lab clients use it, against the real program:
`kelvora --headless --port <pty> --listen 127.0.0.1:<port>` on the virtual
module program.

    instrument_exchange_test.py KELVORA KELVORA_CLI VIRTUAL_MODULE PYVISA_EXAMPLE SCENARIO

Scenarios:
  pyvisa    PyVISA (pyvisa-py) over TCP: a table of commands and queries with
            every error kind, each followed by *IDN?; a PyMeasure-style error
            loop and *CLS; *OPC? and *WAI against the module's frame log;
            compound queries; long, short and lower-case headers; two clients;
            a client that leaves with an operation pending
  unix      the same table over the local socket through a plain socket
  example   docs/pyvisa_example.py run as it is
  cli-wait  kelvora-cli set --wait and wait: settled, timed out, module lost
  pyvisa-program
            a program file's text sent from PyVISA as a definite-length block
            (write_binary_values, write_raw) and run with PROG:RUN: its set
            points and its end action reach the module as frames, kelvora-cli
            status shows it; a faulty one and one over 64 KiB are refused
Exits 77 (skipped) when PyVISA or pyvisa-py is missing."""

import json
import os
import subprocess
import sys
import time

from kelvora_process import Kelvora, cli
from program_over_pty_test import Module
from script_checks import Checks, free_port, run_scenario, wait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "remote"))
from kelvora_control import NOT_A_NUMBER, KelvoraControl, parse_error, socket_path  # noqa: E402

# Settled within 1 °C for 2 s: the "set point reached" alarm's band and time,
# which a session takes as its tolerance.
QUICK_SETTLING = "[alarms]\nreached_band=1\nreached_seconds=2\n"


class Run:
    """A module program on a pty and Kelvora on it, headless, serving TCP.
    The module is the heat-only model: a pty has no USB description, so
    Kelvora takes it for one, and its temperatures then follow the set point."""

    def __init__(self, kelvora_program, module_program, *module_options, config=None):
        self.module = Module(module_program, "--heater", *module_options)
        self.port = free_port()
        self.kelvora = Kelvora(kelvora_program, "--port", self.module.path, "--no-log",
                               "--listen", f"127.0.0.1:{self.port}", headless=True,
                               config=config)
        self.path = socket_path(runtime_dir=self.kelvora.runtime)

    def started(self, state="link: running"):
        return self.kelvora.wait_for(state, 15)

    def stop(self):
        status = self.kelvora.terminate() if self.kelvora.process.poll() is None else None
        self.module.stop()
        return status


class PlainSession:
    """The exchange over the local socket, with PyVISA's write and query."""

    def __init__(self, path):
        self.control = KelvoraControl.wait_for(path)

    def write(self, message):
        self.control.write(message)

    def query(self, message):
        return self.control.query(message)

    def close(self):
        self.control.close()


def is_temperature(text):
    try:
        return text == NOT_A_NUMBER or f"{float(text):.1f}" == text
    except ValueError:
        return False


def is_number(text):
    return text.isdigit()


# (message, the response: a text, a check, or None for none; the error codes
# it leaves in the queue). A running two-channel module, limits -20.0 to 100.0.
TABLE = [
    ("*RST", None, []),
    ("*CLS", None, []),
    ("*OPC?", "1", []),
    ("*OPC", None, []),
    ("*ESR?", "1", []),
    ("*ESR?", "0", []),
    ("*TST?", "0", []),
    ("*WAI", None, []),
    ("*ESE 60;*ESE?", "60", []),
    ("*SRE 48;*SRE?", "48", []),
    ("*STB?", is_number, []),
    ("SYST:VERS?", "1999.0", []),
    ("STAT?", "RUNNING", []),
    ("STAT:OPER:ENAB 16386;ENAB?", "16386", []),
    ("STAT:QUES:COND?", "0", []),
    ("STAT:PRES;:STAT:OPER:ENAB?", "0", []),
    ("MEAS:TEMP?", is_temperature, []),
    ("MEAS:TEMP2?", is_temperature, []),
    ("MEAS:SCAL:TEMP? 2", is_temperature, []),
    ("SOUR:TEMP?", is_temperature, []),
    ("SOUR:TEMP:LIM?", "-20.0,100.0", []),
    ("SOUR:TEMP? MIN;TEMP? MAX", "-20.0;100.0", []),
    ("SOUR:TEMP:TOL 0.5,30;TOL?", "0.5,30", []),
    ("SOUR:TEMP:SETT?", lambda text: text in ("0", "1"), []),
    ("ALARM?", "NONE", []),
    ("PROG:STAT?", "IDLE,0,0,0,0", []),
    ("SYST:ERR:COUN?", "0", []),
    # Command errors: the message ends there.
    ("MEAS::TEMP?", None, [-102]),
    ("MEAS:TEMP? 1 2", None, [-102]),
    ('SOUR:TEMP "25"', None, [-104]),
    ("*IDN? now", None, [-108]),
    ("SOUR:TEMP", None, [-109]),
    ("FOO:BAR?", None, [-113]),
    ("MEAS:TEMP3?", None, [-114]),
    ("SOUR:TEMP 25 K", None, [-131]),
    ("*ESE 4 C", None, [-138]),
    ("*IDN?;FOO;*TST?", lambda text: text.startswith("Kelvora,"), [-113]),
    # Execution errors: only the unit fails.
    # None such in the programs folder (over TCP a program is named there;
    # a path is -224).
    ("PROG:RUN kelvora-test-none.json", None, [-200]),
    ("PROG:STOP", None, [-221]),
    ("SOUR:TEMP 150;*OPC?;:SOUR:TEMP?", "1;100.0", [-222]),
    ("MEAS:TEMP? 3;:STAT?", "RUNNING", [-222]),
    ("*ESE 300", None, [-222]),
    ("SOUR:TEMP abc;*OPC?", "1", [-224]),
    ("SOUR:TEMP 20;*OPC?;:SOUR:TEMP?", "1;20.0", []),
]

# A silent one-channel module: no readings, no limits, no set point taken.
SILENT_TABLE = [
    ("STAT?", "NOT_RESPONDING", []),
    ("MEAS:TEMP?", NOT_A_NUMBER, [-230]),
    ("MEAS:TEMP2?", NOT_A_NUMBER, [-241]),
    ("SOUR:TEMP:LIM?", f"{NOT_A_NUMBER},{NOT_A_NUMBER}", [-230]),
    ("STAT:QUES:COND?", "512", []),
    ("SOUR:TEMP 25;*OPC?", "1", [-221]),
    ("SOUR:TEMP MAX", None, [-221]),
]


def error_codes(session):
    """The queue as a PyMeasure-style client reads it: SYST:ERR? until 0."""
    codes = []
    for _ in range(30):
        code, _ = parse_error(session.query("SYST:ERR?"))
        if code == 0:
            return codes
        codes.append(code)
    return codes + ["(no end)"]


def run_table(checks, session, table, where, identity):
    """Each row, its errors, then *IDN?: never out of step."""
    for message, response, errors in table:
        what = f"{where}: {message!r}"
        if response is None:
            session.write(message)
        else:
            got = session.query(message)
            if callable(response):
                checks.true(f"{what} responded {got!r}", response(got))
            else:
                checks.equal(f"{what} responded", got, response)
        checks.equal(f"{what} left the errors", error_codes(session), errors)
        checks.equal(f"{what}, then *IDN?", session.query("*IDN?"), identity)


def open_pyvisa(port):
    import pyvisa
    resources = pyvisa.ResourceManager("@py")
    # Responses are UTF-8: error texts and PROG:STEP? say °C.
    return resources, resources.open_resource(
        f"TCPIP0::127.0.0.1::{port}::SOCKET", read_termination="\n",
        write_termination="\n", timeout=15000, encoding="utf-8")


def frames_since(module, mark):
    return [frame for _, frame in module.frames()[mark:]]


def set_point_frames_since(module, mark):
    """The set-point frames only: a poll may be under way at the mark."""
    return [frame for frame in frames_since(module, mark) if frame[1:3] == "P0"]


# 24.9 °C on the module a pty stands for (no USB description: the heat-only
# model): P01 199 tenths, P02 249; both channels.
SET_24_9 = ["*P012000C7", "#P012000C7", "*P022000F9", "#P022000F9"]


def pyvisa_scenario(kelvora_program, module_program):
    checks = Checks()
    run = Run(kelvora_program, module_program)
    resources = None
    try:
        if not run.started():
            return ["Kelvora did not start:\n" + run.kelvora.output()]
        resources, inst = open_pyvisa(run.port)
        identity = inst.query("*IDN?")
        checks.true(f"*IDN?: {identity!r}",
                    identity.startswith("Kelvora,") and identity.count(",") == 3)
        run_table(checks, inst, TABLE, "PyVISA", identity)

        # PyMeasure's check_errors(): SYST:ERR? until the first field is 0.
        for message in ("FOO", "SOUR:TEMP abc", "PROG:STOP"):
            inst.write(message)
        checks.equal("the error loop", error_codes(inst), [-113, -224, -221])
        for message in ("FOO", "BAR"):
            inst.write(message)
        inst.write("*CLS")
        checks.equal("*CLS empties the queue", inst.query("SYST:ERR?"), '0,"No error"')
        for i in range(25):
            inst.write(f"BAD{i}")
        codes = error_codes(inst)
        checks.equal("an overflowing queue", (len(codes), codes[-1]), (20, -350))

        # *OPC? answers once the frames are at the module.
        mark = len(run.module.frames())
        checks.equal("SOUR:TEMP 24.9;*OPC?", inst.query("SOUR:TEMP 24.9;*OPC?"), "1")
        checks.equal("the set point's frames were at the module",
                     set_point_frames_since(run.module, mark), SET_24_9)
        # *WAI holds the next message: the query after it sees the new set point.
        mark = len(run.module.frames())
        inst.write("SOUR:TEMP 25.3")
        inst.write("*WAI")
        checks.equal("SOUR:TEMP? after *WAI", inst.query("SOUR:TEMP?"), "25.3")
        checks.true(f"25.3's frames before the query's response: {frames_since(run.module, mark)}",
                    "*P022000FD" in frames_since(run.module, mark))
        checks.equal("*WAI inside a message", inst.query("SOUR:TEMP 24.7;*WAI;:SOUR:TEMP?"), "24.7")

        # Compound queries, and headers long, short and in lower case.
        parts = inst.query("MEAS:TEMP?;TEMP2?;:SOUR:TEMP?;:STAT?").split(";")
        checks.true(f"a compound query: {parts}", len(parts) == 4 and
                    all(is_temperature(p) for p in parts[:3]) and parts[3] == "RUNNING")
        forms = ["MEASURE:SCALAR:TEMPERATURE1?", "MEAS:TEMP1?", "meas:temp?",
                 ":Measure:Temp?", "measure:scal:temperature? 1"]
        readings = [inst.query(form) for form in forms]
        checks.true(f"one reading, however it is asked: {readings}",
                    all(is_temperature(r) for r in readings))
        checks.equal("limits, long and short",
                     [inst.query(q) for q in ("SOURCE:TEMPERATURE:LIMIT?", "sour:temp:lim?")],
                     ["-20.0,100.0", "-20.0,100.0"])
        checks.equal("SOUR:TEMP 25;TEMP? goes on at the level of the first",
                     inst.query("SOUR:TEMP:TOL 1;TOL?;:SYSTEM:VERSION?"), "1,30;1999.0")

        # Two clients, each with its own queue.
        _, other = open_pyvisa(run.port)
        inst.write("FOO")
        checks.equal("the other client's queue", other.query("SYST:ERR?"), '0,"No error"')
        checks.equal("this client's queue", error_codes(inst), [-113])
        other.close()

        # A client that leaves with its set point pending: it goes out all
        # the same, and nothing of it reaches the next client.
        mark = len(run.module.frames())
        _, leaving = open_pyvisa(run.port)
        leaving.write("SOUR:TEMP 23.3;*OPC?")
        leaving.close()
        _, next_client = open_pyvisa(run.port)
        checks.equal("the next client's *IDN?", next_client.query("*IDN?"), identity)
        checks.true("the leaver's set point went out",
                    wait(lambda: "*P022000E9" in frames_since(run.module, mark), 10))
        checks.true("SOUR:TEMP? after the leaver's set point",
                    wait(lambda: next_client.query("SOUR:TEMP?") == "23.3", 10))
        checks.equal("nothing of the leaver in the next client's queue",
                     next_client.query("SYST:ERR?"), '0,"No error"')
        next_client.close()
        inst.close()
        checks.equal("exit status after SIGTERM", run.stop(), 0)

        # A silent one-channel module, for the errors a running one has not.
        silent = Run(kelvora_program, module_program, "--channels", "1", "--silent")
        try:
            if not silent.started("link: not responding"):
                return checks.failures + ["Kelvora on a silent module:\n" + silent.kelvora.output()]
            _, quiet = open_pyvisa(silent.port)
            quiet.write("*CLS")
            run_table(checks, quiet, SILENT_TABLE, "PyVISA, silent module",
                      quiet.query("*IDN?"))
            quiet.close()
        finally:
            silent.stop()
    finally:
        if resources is not None:
            resources.close()
        run.stop()
    return checks.failures


def unix_scenario(kelvora_program, module_program):
    checks = Checks()
    run = Run(kelvora_program, module_program)
    try:
        if not run.started():
            return ["Kelvora did not start:\n" + run.kelvora.output()]
        session = PlainSession(run.path)
        identity = session.query("*IDN?")
        run_table(checks, session, TABLE, "local socket", identity)
        session.close()
        checks.equal("exit status after SIGTERM", run.stop(), 0)
    finally:
        run.stop()
    return checks.failures


def example_scenario(kelvora_program, module_program, example):
    checks = Checks()
    run = Run(kelvora_program, module_program)
    try:
        if not run.started():
            return ["Kelvora did not start:\n" + run.kelvora.output()]
        with KelvoraControl.wait_for(run.path) as control:
            reading = float(control.query("MEAS:TEMP?"))
        # A set point near the reading, and a short hold, so it settles soon.
        target = f"{reading:.1f}"
        done = subprocess.run(["/usr/bin/python3", example, target, "--port", str(run.port),
                               "--timeout", "120", "--tolerance", "1,2"],
                              capture_output=True, text=True, timeout=180)
        checks.equal(f"the example's exit status ({done.stdout}{done.stderr})",
                     done.returncode, 0)
        checks.true(f"it names the instrument: {done.stdout!r}",
                    done.stdout.startswith("Kelvora,"))
        checks.true(f"it says what was sent: {done.stdout!r}",
                    f"set point sent: {target} °C" in done.stdout)
        checks.true(f"it ends settled: {done.stdout!r}", done.stdout.endswith("settled\n"))
        checks.equal("exit status after SIGTERM", run.stop(), 0)
    finally:
        run.stop()
    return checks.failures


def cli_wait_scenario(kelvora_program, cli_program, module_program):
    checks = Checks()
    run = Run(kelvora_program, module_program, config=QUICK_SETTLING)
    runtime = run.kelvora.runtime
    try:
        if not run.started():
            return ["Kelvora did not start:\n" + run.kelvora.output()]
        status, out, _ = cli(cli_program, runtime, "--json", "read")
        target = f"{json.loads(out)['channels'][0]['celsius']:.1f}"

        # Settled: within 1 °C for 2 s, near where the module is.
        status, out, error = cli(cli_program, runtime, "set", target, "--wait", "--timeout", "60",
                                 timeout=120)
        checks.equal(f"set {target} --wait ({error})", (status, out), (0, target))
        status, out, error = cli(cli_program, runtime, "--json", "wait", "--timeout", "60",
                                 timeout=120)
        outcome = json.loads(out) if out else {}
        checks.equal(f"wait --json ({error})", (status, outcome.get("outcome")), (0, "settled"))

        # Far off: the time-out ends it.
        started = time.monotonic()
        status, out, error = cli(cli_program, runtime, "set", "60", "--wait", "--timeout", "2",
                                 timeout=120)
        checks.equal("set 60 --wait --timeout 2", (status, out), (1, "60.0"))
        checks.true(f"it says it did not settle: {error!r}", "not settled within 2 s" in error)
        checks.true("it waited its time-out", 2 <= time.monotonic() - started < 20)

        # The module lost while waiting: once the wait's client is there.
        clients = lambda: run.kelvora.output().count(" connected\n")  # noqa: E731
        before = clients()
        waiting = subprocess.Popen([cli_program, "wait"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True,
                                   env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        checks.true("the wait connects", wait(lambda: clients() > before, 10))
        run.module.stop()
        try:
            out, error = waiting.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            waiting.kill()
            out, error = waiting.communicate()
        checks.equal("wait when the module is lost: exit status", waiting.returncode, 1)
        checks.true(f"it says the module was lost: {error!r}",
                    "the module was lost while waiting" in error)
        checks.equal("exit status after SIGTERM", run.stop(), 0)
    finally:
        run.stop()
    return checks.failures


# A ramp from 24.9 to 25.2 °C over 3 s, a hold of 3 s, then 23.3 °C: P02
# (the set point in tenths on the heat-only model) 0xFC, then 0xE9.
RAMP_PROGRAM = b"""{"steps": [
  {"type": "ramp", "to": 25.2, "minutes": 0.05},
  {"type": "hold", "minutes": 0.05}
], "end": {"action": "set", "to": 23.3}}
"""


def block(data):
    """`data` as an IEEE 488.2 definite-length block."""
    length = str(len(data)).encode()
    return b"#" + str(len(length)).encode() + length + data


def pyvisa_program_scenario(kelvora_program, cli_program, module_program):
    checks = Checks()
    run = Run(kelvora_program, module_program)
    resources = None
    try:
        if not run.started():
            return ["Kelvora did not start:\n" + run.kelvora.output()]
        resources, inst = open_pyvisa(run.port)
        checks.equal("the start", inst.query("SOUR:TEMP 24.9;*OPC?;:SOUR:TEMP?"), "1;24.9")

        # Refused, with the file format's sentence and -223: nothing runs,
        # and the connection goes on.
        inst.write_raw(b"PROG:DEF " + block(b'{"steps": [\n {"type": "hold", "minutes": -5}]}\n') +
                       b',"bad;one.json"\n')
        checks.equal("a program with a fault", inst.query("SYST:ERR?"),
                     '-224,"Illegal parameter value;bad;one.json: step 1 (hold): negative duration -5"')
        inst.write_raw(b"PROG:DEF " + block(b" " * 70_000) + b";*TST?\n")
        checks.equal("a block over 64 KiB: the message goes on", inst.read(), "0")
        checks.equal("it is too much data", inst.query("SYST:ERR?"),
                     '-223,"Too much data;a block of 70000 bytes; a program takes 65536 at most"')
        checks.equal("nothing runs", inst.query("PROG:STAT?"), "IDLE,0,0,0,0")

        mark = len(run.module.frames())
        inst.write_binary_values("PROG:DEF ", list(RAMP_PROGRAM), datatype="B")
        checks.equal("defined", error_codes(inst), [])
        inst.write("PROG:RUN")
        status = inst.query("PROG:STAT?;NAME?;STEP?")
        checks.true(f"it runs: {status!r}", status.startswith("RUNNING,1,2,") and
                    status.endswith(';"defined program";RAMP,25.2,"ramp to 25.2 °C over 3 s"'))
        _, shown, _ = cli(cli_program, run.kelvora.runtime, "status")
        checks.true(f"kelvora-cli status shows it: {shown!r}",
                    "program:   defined program (running)\n" in shown and
                    "step:      1 of 2, ramp to 25.2 °C" in shown and
                    "\ntime left: " in shown)
        checks.true("the ramp's target and then the end's reach the module",
                    wait(lambda: "*P022000E9" in frames_since(run.module, mark), 20))
        sent = [f for f in set_point_frames_since(run.module, mark) if f.startswith("*P02")]
        checks.true(f"in order, from the start to 25.2, then 23.3: {sent}",
                    sent[0] in ("*P022000F9", "*P022000FA") and "*P022000FC" in sent and
                    sent.index("*P022000FC") < sent.index("*P022000E9") and
                    sent[-1] == "*P022000E9")
        checks.true("it has ended", wait(lambda: inst.query("PROG:STAT?") == "IDLE,0,0,0,0", 10))
        checks.equal("no error meanwhile", error_codes(inst), [])
        inst.close()
        checks.equal("exit status after SIGTERM", run.stop(), 0)
    finally:
        if resources is not None:
            resources.close()
        run.stop()
    return checks.failures


def main():
    kelvora_program, cli_program, module_program, example, scenario = sys.argv[1:6]
    if scenario in ("pyvisa", "example", "pyvisa-program"):
        try:
            import pyvisa
            pyvisa.ResourceManager("@py").close()
        except (ImportError, ValueError, OSError) as error:
            print(f"SKIP: PyVISA with pyvisa-py is not usable here: {error}")
            return 77
    return run_scenario({
        "pyvisa": lambda: pyvisa_scenario(kelvora_program, module_program),
        "unix": lambda: unix_scenario(kelvora_program, module_program),
        "example": lambda: example_scenario(kelvora_program, module_program, example),
        "cli-wait": lambda: cli_wait_scenario(kelvora_program, cli_program, module_program),
        "pyvisa-program": lambda: pyvisa_program_scenario(kelvora_program, cli_program,
                                                          module_program),
    }, scenario)


if __name__ == "__main__":
    sys.exit(main())
