#!/usr/bin/python3
"""Measures the control protocol as a lab client sees it, with PyVISA
(pyvisa-py) over loopback TCP against `build/kelvora --headless --port <pty>
--listen 127.0.0.1:<port>` on the virtual module program:

- the round trip of MEAS:TEMP? (median and 99th percentile over 1,000
  queries; target: median under 1 ms);
- *OPC? after SOUR:TEMP against the Set action's 2 s pause plus its frames
  (target: within 50 ms). The frames' times come from the module's frame
  log, placed on this script's monotonic clock by the moment the module
  prints its terminal's path (just after its start; a figure may be
  overstated by that gap, well under a millisecond, and the log's resolution
  is 1 ms). The frames end when the module has acknowledged the last one,
  which is when the Set's reading goes out: its first frame;
- and a table of PyVISA calls and what they returned.

    bench/instrument_exchange.py     # KELVORA_BUILD (default build), BENCH_SETS (default 10)

Prints Markdown tables.
"""

import datetime
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import pyvisa

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app",
                                "integration"))
from measures import percentile  # noqa: E402
from script_checks import free_port  # noqa: E402

QUERIES = 1000
PAUSE_MS = 2000.0


def frames(log):
    """(module ms, frame) for each frame the module received."""
    with open(log) as lines:
        return [(int(ms), frame.replace("<CR>", ""))
                for ms, _, frame in (line.strip().partition(" ") for line in lines)
                if frame]


def main():
    build = os.environ.get("KELVORA_BUILD", "build")
    sets = int(os.environ.get("BENCH_SETS", "10"))
    for needed in ("kelvora", "kelvora-virtual-module"):
        if not os.access(os.path.join(build, needed), os.X_OK):
            sys.exit(f"{build}/{needed} is missing: build first (cmake --build {build})")

    scratch = tempfile.mkdtemp()
    env = dict(os.environ, XDG_RUNTIME_DIR=scratch, XDG_CONFIG_HOME=scratch,
               XDG_STATE_HOME=scratch, XDG_DATA_HOME=scratch)
    log = os.path.join(scratch, "frames.log")
    # The heat-only model: a pty has no USB description, so Kelvora takes it for one.
    module = subprocess.Popen([os.path.join(build, "kelvora-virtual-module"), "--heater",
                               "--log", log], stdout=subprocess.PIPE, text=True, env=env)
    pty = module.stdout.readline().strip()
    module_start = time.monotonic()
    port = free_port()
    kelvora = subprocess.Popen([os.path.join(build, "kelvora"), "--headless", "--port", pty,
                                "--no-log", "--listen", f"127.0.0.1:{port}"], env=env,
                               stderr=subprocess.DEVNULL)
    resources = pyvisa.ResourceManager("@py")
    try:
        deadline = time.monotonic() + 15
        while True:
            try:
                inst = resources.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET",
                                               read_termination="\n", write_termination="\n",
                                               timeout=15000)
                if inst.query("STAT?") == "RUNNING":
                    break
                inst.close()
            except (pyvisa.errors.VisaIOError, OSError):
                pass
            if time.monotonic() > deadline:
                sys.exit("Kelvora did not reach RUNNING")
            time.sleep(0.2)

        # The round trip of one query.
        trips = []
        for _ in range(QUERIES):
            asked = time.perf_counter()
            inst.query("MEAS:TEMP?")
            trips.append((time.perf_counter() - asked) * 1000)
        trips.sort()

        # *OPC? after SOUR:TEMP, at random moments (some meet a poll under way).
        rows = []
        for i in range(sets):
            time.sleep(random.uniform(0.0, 2.0))
            value = f"{22.0 + i * 0.7:.1f}"
            mark = len(frames(log))
            asked = time.monotonic()
            inst.query(f"SOUR:TEMP {value};*OPC?")
            answered = time.monotonic()
            time.sleep(0.5)
            after = frames(log)[mark:]
            sets_at = [i for i, (_, frame) in enumerate(after) if frame[1:3] == "P0"]
            if not sets_at or sets_at[-1] + 1 >= len(after):
                sys.exit(f"the frames of SOUR:TEMP {value} are not in the log: {after}")
            first = module_start * 1000 + after[sets_at[0]][0]
            ended = module_start * 1000 + after[sets_at[-1] + 1][0]
            rows.append({
                "total": (answered - asked) * 1000,
                "pause_and_frames": PAUSE_MS + ended - first,
                "waited_before": first - asked * 1000 - PAUSE_MS,
                "after_frames": answered * 1000 - ended,
            })

        calls = table_of_calls(inst)
        inst.close()
    finally:
        resources.close()
        kelvora.send_signal(signal.SIGTERM)
        kelvora.wait(10)
        module.send_signal(signal.SIGTERM)
        module.wait(10)

    median = statistics.median(trips)
    print(f"Control protocol over loopback TCP with PyVISA {pyvisa.__version__} (pyvisa-py), "
          f"{datetime.date.today()}, kelvora --headless --port against the virtual module "
          f"program\n")
    print("| measure | measured | target | met |\n|---|---|---|---|")
    print(f"| `MEAS:TEMP?` round trip, {QUERIES} queries | median {median:.3f} ms, "
          f"99th percentile {percentile(trips, 0.99):.3f} ms, max {trips[-1]:.3f} ms | "
          f"median under 1 ms | {'yes' if median < 1 else 'no'} |")
    # round() + 0.0: no "-0.0" for a figure within the log's millisecond.
    after = sorted(round(row["after_frames"], 1) + 0.0 for row in rows)
    over = sorted(row["total"] - row["pause_and_frames"] for row in rows)
    print(f"| `SOUR:TEMP v;*OPC?` answered, less the 2 s pause and the frames "
          f"({sets} sets) | median {statistics.median(over):.0f} ms, max {over[-1]:.0f} ms | | |")
    print(f"| ... of which after the frames ended (the response's own latency) | median "
          f"{statistics.median(after):.1f} ms, max {after[-1]:.1f} ms | within 50 ms | "
          f"{'yes' if after[-1] <= 50 else 'no'} |")
    waited = sorted(row["waited_before"] for row in rows)
    print(f"| ... of which before the pause began (a poll under way) | median "
          f"{statistics.median(waited):.0f} ms, max {waited[-1]:.0f} ms | | |")
    frames_ms = sorted(row["pause_and_frames"] - PAUSE_MS for row in rows)
    print(f"| the frames themselves (P01 and P02 on both channels, each acknowledged) | "
          f"median {statistics.median(frames_ms):.0f} ms | | |")
    print("\n| PyVISA call | returned |\n|---|---|")
    for call, returned in calls:
        print(f"| `{call}` | `{returned}` |")


def table_of_calls(inst):
    """The calls of the issue that went out of step, and more, as a lab
    script makes them: (call, what it returned)."""
    calls = []

    def write(message):
        inst.write(message)
        calls.append((f'inst.write("{message}")', "(nothing to read)"))

    def query(message):
        calls.append((f'inst.query("{message}")', inst.query(message)))

    query("*IDN?")
    write("SOUR:TEMP abc")
    query("SYST:ERR?")
    query("*OPC?")
    write("SOUR:TEMP 150")
    query("*OPC?")
    query("SYST:ERR?")
    query("SYST:ERR?")
    query("SOUR:TEMP 24.9;*OPC?")
    query("MEAS:TEMP?;TEMP2?;:SOUR:TEMP?")
    query("measure:scalar:temperature2?")
    write("SOUR:TEMP:TOL 0.5,120")
    query("SOUR:TEMP:TOL?;SETT?")
    query("STAT:OPER:COND?;:STAT:QUES:COND?;:STAT?")
    query("SOUR:TEMP 25.3;*WAI;TEMP?;*OPC?")
    write("MEAS:TEMP? 1 2")
    write("FOO:BAR")
    query("SYST:ERR:COUN?")
    query("*ESR?")
    query("SYST:ERR?")
    query("SYST:ERR?")
    query("SYST:ERR?")
    write("*CLS")
    query("*STB?")
    query("SOUR:TEMP:LIM?;:SOUR:TEMP? MIN;TEMP? MAX")
    query("PROG:STAT?")
    query("ALARM?")
    query("SYST:VERS?;*TST?")
    return calls


if __name__ == "__main__":
    main()
