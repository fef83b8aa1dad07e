#!/usr/bin/env python3
"""The whole table of the program's costs, each figure beside its floor or
its peer, measured side by side in one run of this script, in rounds, as
medians:

- Start-up, one program at a time (each with the readings' log and Qt's
  painting log on, times from QT_MESSAGE_PATTERN's %{time boot}, the
  monotonic clock this script reads before it starts the program): from exec
  to the full reading (channel 2 shown), headless and with the window, against
  the protocol's own 750 ms of waits (the 350 ms second-channel probe and
  200 ms for each channel); from exec to the window's first paint (its first
  flush to the screen) against the minimal Qt window's (bench/minimal_window.cpp)
  and the 550 ms of waits before the first reading, with which the window
  appears.
- CPU, every run side by side over the same seconds, with no log on: the
  window (`--simulate`, offscreen) and the minimal window, while polling and
  over their whole first BENCH_WHOLE seconds from exec; headless
  (`--headless --simulate`); headless on the virtual module program
  (`--headless --port <pty>`, as a real module is read) without `--http`,
  and the same with `--http` and no client (the twin), one WebSocket client,
  one Chromium (headless) showing the page, BENCH_CLIENTS WebSocket clients,
  and /metrics scraped BENCH_SCRAPES times a second over one kept-alive
  connection, as Prometheus does. CPU is the time on a CPU of all of a
  process's threads from /proc/PID/task/*/schedstat (nanoseconds), read at
  the start and the end of the polling window (after BENCH_WARMUP seconds,
  past the window's start-up and its cursor's blinking).
- The live updates over the same window: the updates a poll and the bytes
  a minute (the messages' text) one client takes, asking for the state's
  changes as the page does and, on a run of its own, taking the whole state;
  the updates a poll each of the BENCH_CLIENTS clients takes; and the time
  from each channel's reading to the browser's display of it (a
  MutationObserver on the page notes the moment), from its exchange's end
  (the history's row) and from the moment the run showed it.

    bench/floor.py     # KELVORA_BUILD (default build), BENCH_ROUNDS (3),
                       # BENCH_WARMUP (15), BENCH_SECONDS (30: the polling
                       # window), BENCH_WHOLE (30), BENCH_CLIENTS (50),
                       # BENCH_SCRAPES (10 a second)

It prints a Markdown table: each figure's median over the rounds and its
range, its floor or peer, and the goal. Needs python3-websocket, Chromium
and chromium-driver with python3-selenium (scripts/install-deps.sh).
"""

import datetime
import http.client
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "tests", "app", "integration"))
from browser import Browser  # noqa: E402
from program_over_pty_test import Module  # noqa: E402
from measures import SHOWN_OBSERVER, cpu_ns  # noqa: E402
from script_checks import free_port, wait  # noqa: E402
import websocket  # noqa: E402

# The protocol's own waits before the full reading and before the first one.
FULL_READING_WAITS_MS = 750
FIRST_READING_WAITS_MS = 550
STARTUP_LOGGING = "kelvora.readings.debug=true;qt.widgets.painting=true"


def setting(name, default):
    return int(os.environ.get(name, default))


class Program:
    """A program in a folder of its own (settings, logs, control socket),
    its standard error in a file; `window` runs it offscreen, otherwise
    nothing it may need is a display."""

    def __init__(self, argv, window, logging=None):
        self.folder = tempfile.TemporaryDirectory(prefix="kelvora-bench-")
        home = self.folder.name
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_STATE_HOME=os.path.join(home, "state"), XDG_RUNTIME_DIR=runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES"):
            env.pop(name, None)
        if window:
            env["QT_QPA_PLATFORM"] = "offscreen"
        if logging:
            env["QT_LOGGING_RULES"] = logging
            env["QT_MESSAGE_PATTERN"] = "%{time boot} %{category} %{message}"
        self.log_path = os.path.join(home, "stderr.log")
        self.log = open(self.log_path, "w")
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.log)

    def output(self):
        with open(self.log_path, errors="replace") as file:
            return file.read()

    def first_time(self, pattern):
        """Seconds from exec to the first log line matching `pattern`."""
        for line in self.output().splitlines():
            if re.search(pattern, line):
                return float(line.split()[0]) - self.started
        return None

    def cpu_ns(self):
        return cpu_ns(self.process.pid)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        self.folder.cleanup()


class Build:
    def __init__(self, folder):
        self.kelvora = os.path.join(folder, "kelvora")
        self.module = os.path.join(folder, "kelvora-virtual-module")
        for program in (self.kelvora, self.module):
            if not os.access(program, os.X_OK):
                sys.exit(f"{program} is missing: build first")
        self.minimal = os.path.join(folder, "bench", "minimal_window")
        os.makedirs(os.path.dirname(self.minimal), exist_ok=True)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["g++", "-std=c++20", "-O2", "-fPIC",
                        os.path.join(HERE, "minimal_window.cpp"), "-o", self.minimal, *flags],
                       check=True)


class PtyRun:
    """kelvora --headless --port <pty> on a virtual module program of its own."""

    def __init__(self, build, http):
        self.module = Module(build.module)
        self.port = free_port() if http else None
        argv = [build.kelvora, "--headless", "--port", self.module.path]
        if http:
            argv += ["--http", f"127.0.0.1:{self.port}"]
        self.program = Program(argv, window=False)

    def ready(self):
        text = self.program.output()
        return "link: running" in text and (self.port is None or "serving the web page" in text)

    def stop(self):
        self.program.stop()
        self.module.stop()


class LiveClients:
    """`count` WebSocket clients that said hello, each on a thread reading every
    update and noting when it came and its size. With `changes` they ask for
    the state's changes, as the page does, where the program takes that."""

    def __init__(self, port, count, changes=True):
        self.stop_flag = threading.Event()
        self.received = [0] * count
        self.messages = [[] for _ in range(count)]
        self.clients = []
        self.form = "changes" if changes else "state"
        for _ in range(count):
            client = self.connect(port)
            self.clients.append(client)
        self.threads = [threading.Thread(target=self.read, args=(i,), daemon=True)
                        for i in range(count)]
        for thread in self.threads:
            thread.start()

    def connect(self, port):
        client = websocket.create_connection(f"ws://127.0.0.1:{port}/ws", timeout=10)
        client.send(json.dumps({"updates": "changes"} if self.form == "changes" else {}))
        try:
            json.loads(client.recv())  # the hello
        except (websocket.WebSocketException, ValueError):
            # A program from before changes: its hellos have no "updates".
            client.close()
            self.form = "state"
            client = websocket.create_connection(f"ws://127.0.0.1:{port}/ws", timeout=10)
            client.send(json.dumps({}))
            client.recv()
        client.settimeout(1)
        return client

    def read(self, i):
        while not self.stop_flag.is_set():
            try:
                message = self.clients[i].recv()
                self.messages[i].append((time.monotonic(), len(message.encode())))
                self.received[i] += 1
            except websocket.WebSocketTimeoutException:
                continue
            except Exception:
                return

    def in_window(self, start, end):
        """Per client: the updates and their bytes between `start` and `end`."""
        return [(sum(1 for t, _ in m if start <= t < end), sum(n for t, n in m if start <= t < end))
                for m in self.messages]

    def close(self):
        self.stop_flag.set()
        for thread in self.threads:
            thread.join(3)
        for client in self.clients:
            client.close()


class Scraper:
    """GET /metrics `rate` times a second over one kept-alive connection."""

    def __init__(self, port, rate):
        self.port = port
        self.period = 1.0 / rate
        self.times = []
        self.failures = 0
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        due = time.monotonic()
        while not self.stop_flag.is_set():
            try:
                connection.request("GET", "/metrics")
                response = connection.getresponse()
                response.read()
                if response.status == 200:
                    self.times.append(time.monotonic())
                else:
                    self.failures += 1
            except (OSError, http.client.HTTPException):
                self.failures += 1
                connection.close()
                connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
            due += self.period
            self.stop_flag.wait(max(0.0, due - time.monotonic()))
        connection.close()

    def count(self, start, end):
        return sum(1 for t in self.times if start <= t < end)

    def stop(self):
        self.stop_flag.set()
        self.thread.join(5)


def reading_delays(shown, rows):
    """Per channel, each reading's time to the page's display of it: from the
    moment the run showed it, and from its exchange's end, when the run
    recorded the history's row (the first row at or after the reading)."""
    delays = {}
    times = sorted(row[0] for row in rows)
    for s in shown:
        later = [t for t in times if t >= s["time"] - 1]
        if not later or later[0] - s["time"] > 1000:
            continue
        delays.setdefault(s["channel"], []).append((s["at"] - s["time"], s["at"] - later[0]))
    return delays


def start_up(build):
    """One program at a time, so that each meets the machine alone."""
    figures = {}
    plans = (("minimal", [build.minimal], True, None, r"qt\.widgets\.painting Flushing top level"),
             ("headless", [build.kelvora, "--headless", "--simulate"], False,
              r"kelvora\.readings channel 2:", None),
             ("window", [build.kelvora, "--simulate"], True, r"kelvora\.readings channel 2:",
              r"qt\.widgets\.painting Flushing top level"))
    for name, argv, window, reading, paint in plans:
        run = Program(argv, window=window, logging=STARTUP_LOGGING)
        try:
            wanted = [p for p in (reading, paint) if p]
            wait(lambda: all(run.first_time(p) is not None for p in wanted), 20)
            if reading:
                figures[f"{name} reading"] = 1000 * (run.first_time(reading) or float("nan"))
            if paint:
                figures[f"{name} paint"] = 1000 * (run.first_time(paint) or float("nan"))
        finally:
            run.stop()
    return figures


def cpu_round(build, warmup, seconds, whole, clients, scrapes):
    """Every run side by side: CPU over the same polling window."""
    began = time.monotonic()
    # What to end, last made first, whatever happens on the way.
    ends = []
    try:
        window = Program([build.kelvora, "--simulate"], window=True)
        ends.append(window.stop)
        minimal = Program([build.minimal], window=True)
        ends.append(minimal.stop)
        headless = Program([build.kelvora, "--headless", "--simulate"], window=False)
        ends.append(headless.stop)
        pty = {}
        for name, served in (("pty", False), ("twin", True), ("scraped", True),
                           ("one client", True), ("whole client", True), ("browser", True),
                           ("clients", True)):
            pty[name] = PtyRun(build, served)
            ends.append(pty[name].stop)
        if not wait(lambda: all(run.ready() for run in pty.values()), 30):
            sys.exit("a run did not start:\n" + "\n".join(
                f"{name}: {run.program.output()}" for name, run in pty.items()
                if not run.ready()))
        one = LiveClients(pty["one client"].port, 1)
        ends.append(one.close)
        whole_one = LiveClients(pty["whole client"].port, 1, changes=False)
        ends.append(whole_one.close)
        crowd = LiveClients(pty["clients"].port, clients)
        ends.append(crowd.close)
        browser = Browser()
        ends.append(browser.quit)
        browser.driver.get(f"http://127.0.0.1:{pty['browser'].port}/")
        wait(lambda: browser.text("channel-1") not in (None, "\u2014"), 15)
        browser.script(SHOWN_OBSERVER)
        scraper = Scraper(pty["scraped"].port, scrapes)
        ends.append(scraper.stop)

        processes = {"window": window, "minimal": minimal, "headless": headless,
                     **{name: run.program for name, run in pty.items()}}
        whole_cpu = {}

        def read_whole():
            for name in ("window", "minimal"):
                whole_cpu[name] = processes[name].cpu_ns() / 1e9

        whole_at = threading.Timer(max(0.0, window.started + whole - time.monotonic()),
                                   read_whole)
        whole_at.start()
        time.sleep(max(0.0, began + warmup - time.monotonic()))
        start = {name: p.cpu_ns() for name, p in processes.items()}
        poll_start = time.monotonic()
        time.sleep(seconds)
        end = {name: p.cpu_ns() for name, p in processes.items()}
        poll_end = time.monotonic()
        span = poll_end - poll_start
        whole_at.join()
        scraped = scraper.count(poll_start, poll_end)
        shown = browser.script("return window.benchShown")
        with urllib.request.urlopen(
                f"http://127.0.0.1:{pty['browser'].port}/api/history") as answer:
            rows = json.load(answer)["rows"]
        live = {"one client": one.in_window(poll_start, poll_end)[0],
                "whole client": whole_one.in_window(poll_start, poll_end)[0],
                "clients": crowd.in_window(poll_start, poll_end)}
        forms = {"one client": one.form, "whole client": whole_one.form}
    finally:
        for stop in reversed(ends):
            stop()

    figures = {f"{name} cpu": 100 * (end[name] - start[name]) / 1e9 / span for name in start}
    figures.update({f"{name} whole": value for name, value in whole_cpu.items()})
    figures["scrapes"] = scraped
    scrape_ns = (end["scraped"] - start["scraped"]) - (end["twin"] - start["twin"])
    figures["per scrape ms"] = scrape_ns / 1e6 / max(scraped, 1)
    figures["clients received"] = min(crowd.received) if crowd.received else 0
    figures["scrape failures"] = scraper.failures
    polls = span / 2.0
    for key in ("one client", "whole client"):
        updates, size = live[key]
        figures[f"{key} updates a poll"] = updates / polls
        figures[f"{key} kB a minute"] = size / 1000 * 60 / span
        figures[f"{key} form"] = forms[key]
    figures["clients updates a poll"] = statistics.median(u for u, _ in live["clients"]) / polls
    for channel, pairs in reading_delays(shown, rows).items():
        figures[f"channel {channel} shown ms"] = statistics.median(p[0] for p in pairs)
        figures[f"channel {channel} end ms"] = statistics.median(p[1] for p in pairs)
        figures[f"channel {channel} readings"] = len(pairs)
    return figures


def main():
    build = Build(os.environ.get("KELVORA_BUILD", os.path.join(ROOT, "build")))
    rounds = setting("BENCH_ROUNDS", 3)
    warmup = setting("BENCH_WARMUP", 15)
    seconds = setting("BENCH_SECONDS", 30)
    whole = setting("BENCH_WHOLE", 30)
    clients = setting("BENCH_CLIENTS", 50)
    scrapes = setting("BENCH_SCRAPES", 10)
    if whole > warmup + seconds:
        sys.exit("BENCH_WHOLE must end within BENCH_WARMUP + BENCH_SECONDS")

    results = []
    for index in range(rounds):
        print(f"round {index + 1} of {rounds}", file=sys.stderr, flush=True)
        figures = start_up(build)
        figures.update(cpu_round(build, warmup, seconds, whole, clients, scrapes))
        results.append(figures)

    def values(key):
        return [r[key] for r in results if key in r and r[key] == r[key]]

    def med(key):
        found = values(key)
        return statistics.median(found) if found else float("nan")

    def spread(key, form):
        found = values(key)
        if len(found) < 2:
            return ""
        return f" ({form.format(min(found))} to {form.format(max(found))})"

    def ratio(a, b):
        found = [r[a] / r[b] for r in results if r.get(b)]
        return statistics.median(found) if found else float("nan")

    def met(ok):
        return "yes" if ok else "no"

    rows = []
    window_cpu, headless_cpu = med("window cpu"), med("headless cpu")
    rows.append(("CPU while polling, window", f"{window_cpu:.3f} % of a core"
                 + spread("window cpu", "{:.3f}"),
                 f"minimal window {med('minimal cpu'):.3f} %", "≤ 0.06 %",
                 met(window_cpu <= 0.06)))
    rows.append(("CPU while polling, headless (`--simulate`)",
                 f"{headless_cpu:.3f} %" + spread("headless cpu", "{:.3f}"), "", "≤ 0.03 %",
                 met(headless_cpu <= 0.03)))
    rows.append(("CPU while polling, headless on a pty module (base of the web rows)",
                 f"{med('pty cpu'):.3f} %" + spread("pty cpu", "{:.3f}"), "", "", ""))
    whole_ratio = ratio("window whole", "minimal whole")
    rows.append((f"CPU, whole {whole} s run with window",
                 f"{med('window whole'):.3f} s, {whole_ratio:.2f} × the minimal window",
                 f"minimal window {med('minimal whole'):.3f} s", "≤ 1.5 ×",
                 met(whole_ratio <= 1.5)))
    for name, label in (("headless", "headless"), ("window", "window")):
        over = med(f"{name} reading") - FULL_READING_WAITS_MS
        rows.append((f"exec to the full reading, {label}",
                     f"{med(f'{name} reading'):.0f} ms, +{over:.0f} ms"
                     + spread(f"{name} reading", "{:.0f}"),
                     f"the protocol's waits {FULL_READING_WAITS_MS} ms", "≤ +50 ms",
                     met(over <= 50)))
    paint = med("window paint")
    rows.append(("first window paint", f"{paint:.0f} ms" + spread("window paint", "{:.0f}"),
                 f"minimal window {med('minimal paint'):.0f} ms; waits before the first "
                 f"reading {FIRST_READING_WAITS_MS} ms",
                 f"≤ {FIRST_READING_WAITS_MS + 50} ms", met(paint <= FIRST_READING_WAITS_MS + 50)))
    for key, label, goal in (("one client", "one WebSocket client", 1.2),
                             ("whole client", "one WebSocket client taking the whole state", None),
                             ("browser", "one real browser", 1.2),
                             ("clients", f"{clients} WebSocket clients", 2.0),
                             ("twin", "`--http`, no client", None)):
        value = ratio(f"{key} cpu", "pty cpu")
        rows.append((f"CPU with {label}", f"{value:.2f} × ({med(f'{key} cpu'):.3f} %)",
                     "the run without `--http`", f"≤ {goal} ×" if goal else "",
                     met(value <= goal) if goal else ""))
    per_scrape = med("per scrape ms")
    rows.append(("CPU per `/metrics` scrape", f"{per_scrape:.3f} ms"
                 + spread("per scrape ms", "{:.3f}")
                 + f", {ratio('scraped cpu', 'twin cpu'):.1f} × the twin",
                 f"a twin not scraped, at {scrapes} scrapes a second", "≤ 0.1 ms",
                 met(per_scrape <= 0.1)))

    for key, label in (("one client", "one WebSocket client"),
                       ("whole client", "one WebSocket client taking the whole state")):
        form = results[0].get(f"{key} form", "?")
        rows.append((f"bytes a minute to {label} (`\"updates\": \"{form}\"`)",
                     f"{med(key + ' kB a minute'):.1f} kB" + spread(key + " kB a minute", "{:.1f}")
                     + f", {med(key + ' updates a poll'):.2f} updates a poll", "", "", ""))
    rows.append((f"updates a poll to each of the {clients} clients",
                 f"{med('clients updates a poll'):.2f}", "", "1", met(
                     abs(med('clients updates a poll') - 1) < 0.1)))
    for channel in (1, 2):
        shown_ms, end_ms = med(f"channel {channel} shown ms"), med(f"channel {channel} end ms")
        rows.append((f"channel {channel}'s reading to the browser's display",
                     f"{end_ms:.1f} ms from the exchange's end" + spread(
                         f"channel {channel} end ms", "{:.1f}")
                     + f"; {shown_ms:.1f} ms from the run showing it", "", "≤ 50 ms from the "
                     "exchange's end", met(end_ms <= 50)))

    print(f"Measured {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')} on {os.cpu_count()} "
          f"CPUs, load average {os.getloadavg()[0]:.1f}; {rounds} rounds, polling window "
          f"{seconds} s after {warmup} s, medians (range)\n")
    print("| figure | measured | floor or peer in the same run | goal | met |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print(f"\nScrapes in the polling window: {values('scrapes')}, failed: "
          f"{values('scrape failures')}; updates each of the {clients} clients received: "
          f"{values('clients received')}.")


if __name__ == "__main__":
    main()
