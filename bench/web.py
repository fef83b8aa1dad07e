#!/usr/bin/env python3
"""Measures the web page's cost and speed against build/kelvora --headless
--port <pty> on the virtual module program, in one run of this script:

- CPU of the run over BENCH_SECONDS (default 60), after 10 s of start-up,
  in three runs side by side (each on a virtual module of its own, so that
  they meet the same load on the machine at the same time): without --http;
  with --http and one browser (Chromium, headless) showing the page; with
  --http and 50 live WebSocket clients reading every update. CPU is the
  process's time on a CPU from /proc/PID/task/*/schedstat (nanoseconds), so
  the small figures of a run that mostly sleeps are not rounded to clock
  ticks.
- The time from a reading to the browser's DOM showing it: the page records
  (through a MutationObserver this script adds) when each channel's display
  takes a new reading; the reading carries the run's wall-clock time of the
  moment it showed it (the window's moment, when the reply was read). Also
  from the reading's request frame at the module (which answers at once),
  placed on this script's clock by the moment the module printed its path:
  that figure holds the protocol's own wait before the run reads a reply.
- The page's own bytes (HTML, CSS, script, icon), without dygraphs.

    bench/web.py            # prints a table; KELVORA_BUILD (default build)
"""

import datetime
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from browser import Browser  # noqa: E402
from measures import SHOWN_OBSERVER, cpu_ns  # noqa: E402
from web_support import WebRun, wait  # noqa: E402
import websocket  # noqa: E402

WARM_UP_S = 10
PAGE_FILES = ("/", "/style.css", "/app.js", "/trend.js", "/control.js", "/favicon.svg")


class Run:
    """One run of the program on a fresh virtual module, with or without --http."""

    def __init__(self, build, http):
        self.web = WebRun(os.path.join(build, "kelvora"),
                          os.path.join(build, "kelvora-virtual-module"), http=http)
        if not self.web.started():
            sys.exit("the run did not start:\n" + self.web.kelvora.output())

    def module_frames(self):
        """(wall-clock ms, frame) of each frame at the module."""
        zero = self.web.module_started + time.time() - time.monotonic()
        return [((zero + ms / 1000) * 1000, frame) for ms, frame in self.web.module.frames()]

    def stop(self):
        self.web.stop()


def live_clients(web, count):
    """`count` live clients, each on a thread that reads every update."""
    stop = threading.Event()
    received = [0] * count
    clients = [web.live({}) for _ in range(count)]

    def read(i):
        client = clients[i]
        client.settimeout(1)
        while not stop.is_set():
            try:
                client.recv()
                received[i] += 1
            except websocket.WebSocketTimeoutException:
                continue
            except Exception:
                return

    threads = [threading.Thread(target=read, args=(i,), daemon=True) for i in range(count)]
    for thread in threads:
        thread.start()

    def close():
        stop.set()
        for thread in threads:
            thread.join(3)
        for client in clients:
            client.close()
    return received, close


def main():
    build = os.environ.get("KELVORA_BUILD", "build")
    seconds = int(os.environ.get("BENCH_SECONDS", "60"))
    for needed in ("kelvora", "kelvora-virtual-module"):
        if not os.access(os.path.join(build, needed), os.X_OK):
            sys.exit(f"{build}/{needed} is missing: build first")

    # The three runs side by side, each on a module of its own, so that they
    # meet the same load on the machine and are measured over the same time.
    plain = Run(build, False)
    viewed = Run(build, True)
    crowded = Run(build, True)
    web = viewed.web
    sizes = {}
    for path in PAGE_FILES:
        status, headers, body = web.request("GET", path)
        sizes[path] = len(body) if status == 200 else None
    browser = Browser()
    browser.driver.get(f"http://127.0.0.1:{web.port}/")
    wait(lambda: browser.text("channel-1") not in (None, "—"), 15)
    browser.script(SHOWN_OBSERVER)
    received, close = live_clients(crowded.web, 50)
    time.sleep(WARM_UP_S)

    runs = {"plain": plain, "browser": viewed, "clients": crowded}
    pids = {name: run.web.kelvora.process.pid for name, run in runs.items()}
    start = {name: cpu_ns(pid) for name, pid in pids.items()}
    began = time.monotonic()
    time.sleep(seconds)
    results = {name: ((cpu_ns(pid) - start[name]) / 1e9, time.monotonic() - began)
               for name, pid in pids.items()}

    shown = browser.script("return window.benchShown")
    browser.quit()
    close()
    frames = viewed.module_frames()
    uncertainty = viewed.web.module_started_error
    for run in runs.values():
        run.stop()

    # The reading's time at the run to the DOM.
    to_dom = sorted(s["at"] - s["time"] for s in shown)
    # The request frame at the module ("*X01" reads channel 1, "#X01"
    # channel 2), the last before the run showed the reading.
    from_module = []
    for s in shown:
        request = "*X01" if s["channel"] == 1 else "#X01"
        earlier = [t for t, f in frames if f == request and t <= s["time"] + 5]
        if earlier:
            from_module.append(s["at"] - earlier[-1])
    from_module.sort()

    cpu = {k: v[0] for k, v in results.items()}
    span = {k: v[1] for k, v in results.items()}
    page_bytes = sum(v for v in sizes.values() if v)
    print(f"Measured {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')} on {os.cpu_count()} CPUs, "
          f"load average {os.getloadavg()[0]:.1f}; each run {seconds} s after {WARM_UP_S} s\n")
    print("| measure | measured | target | met |")
    print("|---|---|---|---|")
    print(f"| CPU without --http | {cpu['plain']:.3f} s in {span['plain']:.0f} s "
          f"({100 * cpu['plain'] / span['plain']:.2f} % of a core) | | |")
    for key, what, target in (("browser", "one browser showing the page", 1.2),
                              ("clients", "50 live WebSocket clients", 2.0)):
        ratio = cpu[key] / cpu["plain"]
        print(f"| CPU with {what} | {cpu[key]:.3f} s ({100 * cpu[key] / span[key]:.2f} % of a core), "
              f"{ratio:.2f} x | under {target} x | {'yes' if ratio < target else 'no'} |")
    if to_dom:
        median = statistics.median(to_dom)
        print(f"| a reading shown by the run to the browser's DOM | median {median:.1f} ms "
              f"({min(to_dom):.1f} to {max(to_dom):.1f} ms, {len(to_dom)} readings) | under 50 ms | "
              f"{'yes' if median < 50 else 'no'} |")
    if from_module:
        print(f"| its request frame at the module to the DOM | median {statistics.median(from_module):.0f} ms "
              f"(± {1000 * uncertainty:.1f} ms; holds the protocol's wait for the reply) | | |")
    print(f"| the page's own bytes (without dygraphs) | {page_bytes} bytes "
          f"({', '.join(f'{p} {n}' for p, n in sizes.items())}) | under 60 kB | "
          f"{'yes' if page_bytes < 60_000 else 'no'} |")
    print(f"\nLive clients' updates received: {min(received)} to {max(received)} each.")


if __name__ == "__main__":
    main()
