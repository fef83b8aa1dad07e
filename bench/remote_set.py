#!/usr/bin/env python3
"""Measures the time from `kelvora-cli set` to the set-point frame at the
module, less the Set action's own 2-second pause: the cost of the command-line
client (its start, the socket), the server and the run's hand-over, and the
serial write.

The module is the virtual module program on a pseudo-terminal; its frame log
gives each frame's arrival in milliseconds since its start, which is placed
on this script's monotonic clock by the moment the module prints its
terminal's path (just after its start; so a figure may be overstated by that
gap, well under a millisecond, and the log's resolution is 1 ms). Each set
starts at a random time up to 4 s after the last one ended, so some meet a
poll's exchange in progress and wait for it, as a user's would.

    bench/remote_set.py                      # against build/kelvora --port ... --headless
    BENCH_PROGRAM=host bench/remote_set.py   # against kelvora-control-host (tests/remote)

Environment: KELVORA_BUILD (default build), BENCH_SETS (default 15),
BENCH_PROGRAM (kelvora or host). Prints a table.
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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "remote"))
from kelvora_control import KelvoraControl, socket_path  # noqa: E402

PAUSE_S = 2.0
NAME = "bench"


def main():
    build = os.environ.get("KELVORA_BUILD", "build")
    sets = int(os.environ.get("BENCH_SETS", "15"))
    program = os.environ.get("BENCH_PROGRAM", "kelvora")
    module_program = os.path.join(build, "kelvora-virtual-module")
    cli = os.path.join(build, "kelvora-cli")
    host = os.path.join(build, "tests", "remote", "kelvora-control-host")
    for needed in (module_program, cli, host if program == "host" else os.path.join(build, "kelvora")):
        if not os.access(needed, os.X_OK):
            sys.exit(f"{needed} is missing: build first (cmake --build {build})")

    scratch = tempfile.mkdtemp()
    env = dict(os.environ, XDG_RUNTIME_DIR=scratch, QT_QPA_PLATFORM="offscreen")
    frame_log = os.path.join(scratch, "frames.log")
    module = subprocess.Popen([module_program, "--channels", "2", "--log", frame_log],
                              stdout=subprocess.PIPE, text=True, env=env)
    pty = module.stdout.readline().strip()
    module_start = time.monotonic()
    if program == "host":
        command = [host, "--port", pty, "--name", NAME]
    else:
        command = [os.path.join(build, "kelvora"), "--port", pty, "--headless", "--no-log",
                   "--name", NAME]
    kelvora = subprocess.Popen(command, env=env, stderr=subprocess.DEVNULL)
    try:
        with KelvoraControl.wait_for(socket_path(NAME, scratch), seconds=15) as control:
            deadline = time.monotonic() + 15
            while control.query("STAT?") != "RUNNING":
                if time.monotonic() > deadline:
                    sys.exit("Kelvora did not reach RUNNING")
                time.sleep(0.1)

        latencies, round_trips = [], []
        for i in range(sets):
            value = 21.5 + i % 8
            time.sleep(random.uniform(0.0, 4.0))
            asked = time.monotonic()
            done = subprocess.run([cli, "--name", NAME, "set", f"{value:.1f}"], env=env,
                                  capture_output=True, text=True)
            answered = time.monotonic()
            if done.returncode != 0 or done.stdout.strip() != f"{value:.1f}":
                sys.exit(f"set {value:.1f} failed: {done.stdout}{done.stderr}")
            arrived = frame_time(frame_log, (asked - module_start) * 1000)
            if arrived is None:
                sys.exit(f"no set-point frame reached the module after set {value:.1f}")
            latencies.append(module_start * 1000 + arrived - asked * 1000 - PAUSE_S * 1000)
            round_trips.append((answered - asked - PAUSE_S) * 1000)
    finally:
        kelvora.send_signal(signal.SIGTERM)
        kelvora.wait(10)
        module.send_signal(signal.SIGTERM)
        module.wait(10)

    label = "kelvora-control-host" if program == "host" else "kelvora --headless"
    print(f"kelvora-cli set to the set-point frame, {datetime.date.today()}, {label} "
          f"--port against the virtual module program, {sets} sets\n")
    print("| measure | median | min | max |\n|---|---|---|---|")
    print("| `kelvora-cli set` started to *P01 frame at the module, less the 2 s pause | "
          f"{statistics.median(latencies):.0f} ms | {min(latencies):.0f} ms | "
          f"{max(latencies):.0f} ms |")
    print("| `kelvora-cli set` started to its exit (reply read), less the 2 s pause | "
          f"{statistics.median(round_trips):.0f} ms | {min(round_trips):.0f} ms | "
          f"{max(round_trips):.0f} ms |")


def frame_time(log, after_ms):
    """Module time (ms) of the first set-point frame (channel 1's *P01, whose
    value depends on the model) at or after `after_ms`."""
    with open(log) as lines:
        for line in lines:
            ms, _, received = line.strip().partition(" ")
            if received.startswith("*P01") and int(ms) >= after_ms - 1:
                return int(ms)
    return None


if __name__ == "__main__":
    main()
