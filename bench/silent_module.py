#!/usr/bin/python3
"""Measures how long the control protocol and the web page keep a client
waiting while the run polls the module, with the module answering and with
its controller silent: `build/kelvora --headless --port <pty> --listen
127.0.0.1:<port> --http 127.0.0.1:<port>` on the virtual module program.

For BENCH_SECONDS (default 60) per case, a client asks `*IDN?` over the
socket and another GET /api/state, each every 10 ms on a fixed schedule
(four connections each, so a request is not held back by the one before
it); a request's time is from its scheduled moment to its answer, as the
client waits for it. Prints the median, the 99th percentile and the worst,
and how many readings the run showed meanwhile (it polls every 2 s, each
poll reading both channels).

The silent controller: the module program is stopped (SIGSTOP) once the
run is running, so its terminal stays open and every frame goes
unanswered; each read then waits its whole 200 ms timeout. (Its --silent
switch cannot serve here: a module silent from the start leaves the run
not responding, and then nothing is polled.)

    bench/silent_module.py     # KELVORA_BUILD (default build), BENCH_SECONDS

Prints a Markdown table.
"""

import datetime
import http.client
import os
import queue
import signal
import socket
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from measures import percentile  # noqa: E402
from web_support import WebRun, free_port  # noqa: E402

PERIOD_S = 0.010
CONNECTIONS = 4
TARGET_MS = 20.0


class Scpi:
    """One connection to the control socket."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.file = self.sock.makefile("rb")

    def ask(self):
        self.sock.sendall(b"*IDN?\n")
        line = self.file.readline()
        if not line:
            raise OSError("the control socket closed")

    def close(self):
        self.sock.close()


class State:
    """One keep-alive connection to the web page."""

    def __init__(self, port, token):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        self.headers = {"Authorization": "Bearer " + token}

    def ask(self):
        self.connection.request("GET", "/api/state", headers=self.headers)
        response = self.connection.getresponse()
        body = response.read()
        if response.status != 200 or not body:
            raise OSError(f"/api/state answered {response.status}")

    def close(self):
        self.connection.close()


def measure(make_client, seconds):
    """Request times in ms, each from its scheduled moment to its answer."""
    due = queue.Queue()
    times = []
    errors = []
    lock = threading.Lock()

    def work():
        client = make_client()
        try:
            while True:
                scheduled = due.get()
                if scheduled is None:
                    return
                try:
                    client.ask()
                except OSError as error:
                    errors.append(str(error))
                    return
                with lock:
                    times.append((time.monotonic() - scheduled) * 1000)
        finally:
            client.close()

    workers = [threading.Thread(target=work) for _ in range(CONNECTIONS)]
    for worker in workers:
        worker.start()
    start = time.monotonic()
    for k in range(int(seconds / PERIOD_S)):
        scheduled = start + k * PERIOD_S
        pause = scheduled - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        due.put(scheduled)
    for _ in workers:
        due.put(None)
    for worker in workers:
        worker.join()
    if errors:
        sys.exit("a client failed: " + errors[0])
    return sorted(times)


def readings_shown(run):
    return sum(1 for line in run.kelvora.output().splitlines() if line.startswith("channel "))


def one_case(build, silent, seconds):
    listen = free_port()
    run = WebRun(os.path.join(build, "kelvora"), os.path.join(build, "kelvora-virtual-module"),
                 "--no-log", "--listen", f"127.0.0.1:{listen}")
    try:
        if not run.started():
            sys.exit("the run did not start:\n" + run.kelvora.output())
        token = run.token
        if silent:
            run.module.process.send_signal(signal.SIGSTOP)
        before = readings_shown(run)
        results = {}

        def scpi():
            results["*IDN?"] = measure(lambda: Scpi(listen), seconds)

        def state():
            results["/api/state"] = measure(lambda: State(run.port, token), seconds)

        threads = [threading.Thread(target=scpi), threading.Thread(target=state)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        shown = readings_shown(run) - before
        if silent:
            run.module.process.send_signal(signal.SIGCONT)
        return results, shown
    finally:
        if silent:
            run.module.process.send_signal(signal.SIGCONT)
        run.stop()


def main():
    build = os.environ.get("KELVORA_BUILD", "build")
    seconds = float(os.environ.get("BENCH_SECONDS", "60"))
    for needed in ("kelvora", "kelvora-virtual-module"):
        if not os.access(os.path.join(build, needed), os.X_OK):
            sys.exit(f"{build}/{needed} is missing: build first (cmake --build {build})")

    print(f"Waits of a client while the run polls, {datetime.date.today()}, {build}/kelvora "
          f"--headless on the virtual module program, {seconds:.0f} s per case, a request "
          f"every {PERIOD_S * 1000:.0f} ms on each of the two\n")
    print("| module | request | requests | median | 99th percentile | worst | "
          f"over {TARGET_MS:.0f} ms | readings shown | 99th under {TARGET_MS:.0f} ms |")
    print("|---|---|---|---|---|---|---|---|---|")
    for silent in (False, True):
        results, shown = one_case(build, silent, seconds)
        for name in ("*IDN?", "/api/state"):
            times = results[name]
            p99 = percentile(times, 0.99)
            over = sum(1 for t in times if t >= TARGET_MS) / len(times)
            print(f"| {'silent' if silent else 'answering'} | `{name}` | {len(times)} | "
                  f"{statistics.median(times):.2f} ms | {p99:.2f} ms | {times[-1]:.1f} ms | "
                  f"{over:.1%} | {shown} | {'yes' if p99 < TARGET_MS else 'no'} |")


if __name__ == "__main__":
    main()
