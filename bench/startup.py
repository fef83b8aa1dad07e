#!/usr/bin/env python3
"""What the start-up costs up to the first frame or reading, per program,
in rounds, as medians: the minimal Qt window (bench/minimal_window.cpp) up
to its first paint, the window (`--simulate`, offscreen) up to its first
paint, headless (`--headless --simulate`) up to its first reading.

- instructions (callgrind, from exec to that moment), the dynamic loader's
  share (ld-linux's own instructions: loading, relocating, binding) and
  fontconfig's (with expat, reading its configuration) and FreeType's;
- the shared objects the program has mapped at that moment (/proc/PID/maps),
  run natively.

    bench/startup.py     # KELVORA_BUILD (default build), BENCH_ROUNDS (3)

Needs valgrind; builds the minimal window into the build's bench/ folder."""

import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LOGGING = "kelvora.readings.debug=true;qt.widgets.painting=true"
PAINT = "qt.widgets.painting: Flushing top level"
READING = "kelvora.readings: channel 1:"
# Objects whose own instructions are shown apart.
SHARES = {"loader": ("ld-linux",), "fonts": ("libfontconfig", "libexpat", "libfreetype")}


def environment(home, window):
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_STATE_HOME=os.path.join(home, "state"), XDG_RUNTIME_DIR=runtime,
               QT_LOGGING_RULES=LOGGING, QT_MESSAGE_PATTERN="%{category}: %{message}")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    if window:
        env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def run_until(argv, window, marker, prefix=(), at_marker=None, seconds=120):
    """Starts the program, waits for `marker` in its standard error, calls
    at_marker(pid) and ends it."""
    with tempfile.TemporaryDirectory(prefix="kelvora-startup-") as home:
        log_path = os.path.join(home, "stderr.log")
        with open(log_path, "w") as log:
            process = subprocess.Popen([*prefix, *argv], env=environment(home, window),
                                       stdout=subprocess.DEVNULL, stderr=log)
            deadline = time.monotonic() + seconds
            result = None
            while time.monotonic() < deadline:
                with open(log_path, errors="replace") as text:
                    if marker in text.read():
                        result = at_marker(process.pid)
                        break
                if process.poll() is not None:
                    break
                time.sleep(0.01)
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if result is None:
            with open(log_path, errors="replace") as text:
                sys.exit(f"{argv[0]} did not reach '{marker}':\n{text.read()[-2000:]}")
        return result


def libraries(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return len({line.split()[5] for line in maps
                    if len(line.split()) > 5 and ".so" in line.split()[5]})


def self_costs(dump):
    """Instructions per object, each function's own (not its callees')."""
    names, costs = {}, {}
    current = None
    skip_next = False
    with open(dump) as profile:
        for line in profile:
            if line.startswith(("ob=", "cob=")):
                # An object is named at its first mention, as ob= or cob=.
                match = re.match(r"c?ob=(?:\((\d+)\))?\s*(.*)", line.strip())
                key, name = match.group(1), match.group(2)
                if name:
                    names[key] = name
                if line.startswith("ob="):
                    current = names.get(key, name)
            elif line.startswith("calls="):
                skip_next = True  # the next line is the call's inclusive cost
            elif line[:1].isdigit() or line[:1] in "+-*":
                if skip_next:
                    skip_next = False
                    continue
                fields = line.split()
                if len(fields) >= 2 and current is not None:
                    costs[current] = costs.get(current, 0) + int(fields[1])
    return costs


def callgrind(argv, window, marker, folder):
    out = os.path.join(folder, "startup.%p")

    def dump(pid):
        subprocess.run(["callgrind_control", "-d", str(pid)], check=True,
                       stdout=subprocess.DEVNULL)
        return pid
    pid = run_until(argv, window, marker, at_marker=dump,
                    prefix=("valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"))
    costs = self_costs(os.path.join(folder, f"startup.{pid}.1"))
    figures = {"instructions": sum(costs.values())}
    for share, objects in SHARES.items():
        figures[share] = sum(c for o, c in costs.items()
                             if any(os.path.basename(o).startswith(n) for n in objects))
    return figures


def main():
    build = os.environ.get("KELVORA_BUILD", os.path.join(ROOT, "build"))
    rounds = int(os.environ.get("BENCH_ROUNDS", 3))
    kelvora = os.path.join(build, "kelvora")
    minimal = os.path.join(build, "bench", "minimal_window")
    os.makedirs(os.path.dirname(minimal), exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-std=c++20", "-O2", "-fPIC", os.path.join(HERE, "minimal_window.cpp"),
                    "-o", minimal, *flags], check=True)
    plans = (("minimal window, first paint", [minimal], True, PAINT),
             ("window, first paint", [kelvora, "--simulate"], True, PAINT),
             ("headless, first reading", [kelvora, "--headless", "--simulate"], False, READING))
    results = {name: [] for name, *_ in plans}
    for index in range(rounds):
        print(f"round {index + 1} of {rounds}", file=sys.stderr, flush=True)
        for name, argv, window, marker in plans:
            with tempfile.TemporaryDirectory(prefix="kelvora-callgrind-") as folder:
                figures = callgrind(argv, window, marker, folder)
            figures["libraries"] = run_until(argv, window, marker, at_marker=libraries)
            results[name].append(figures)

    print(f"{rounds} rounds, medians (range)\n")
    print("| run | instructions | the loader's | fontconfig (with its XML) and FreeType | shared objects |")
    print("|---|---|---|---|---|")
    for name, rows in results.items():
        def cell(key, scale=1e6, form="{:.1f} M"):
            values = [r[key] / scale for r in rows]
            text = form.format(statistics.median(values))
            if len(values) > 1:
                text += f" ({form.format(min(values))} to {form.format(max(values))})"
            return text
        print(f"| {name} | {cell('instructions')} | {cell('loader')} | {cell('fonts')} | "
              f"{cell('libraries', 1, '{:.0f}')} |")


if __name__ == "__main__":
    main()
