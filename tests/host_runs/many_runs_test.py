#!/usr/bin/python3
"""Three runs on one host, each on a virtual module over a pty and named as
kelvora@PORT names them (1-1, 1-2 with one channel, 1-3), all given the
same --http port, with one token, one Prometheus job fed by
`kelvora-cli prometheus-targets --watch` and one mosquitto broker.

    many_runs_test.py KELVORA KELVORA_CLI VIRTUAL_MODULE README SCENARIO

Scenarios:
  prometheus-broker  started at the same moment, the runs take three ports,
                     the first the one asked for, and say so; the one token
                     opens each; kelvora-cli lists each page; Prometheus,
                     configured as the README shows, scrapes all three with
                     their labels; Home Assistant's discovery has three
                     devices and their entities; a run stopped leaves the
                     targets, Prometheus and the broker (offline), and the
                     README's alerts fire for it and for a lost module
  page               one run's page in Chromium lists the other two with
                     their readings, each a link that carries the token: the
                     page it opens has control, and a run that ends leaves
                     its list; the screenshot into $KELVORA_SCREENSHOTS when
                     set"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "integration"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
from kelvora_process import Kelvora  # noqa: E402
from program_over_pty_test import Module  # noqa: E402
from program_remote_test import Broker  # noqa: E402
from prometheus_server import PrometheusServer  # noqa: E402
from script_checks import Checks, free_port, wait, written_so_far  # noqa: E402

# Named as kelvora@PORT names its runs: after their modules' USB ports.
NAMES = A, B, C = ("1-1", "1-2", "1-3")
SERVING = re.compile(r"serving the web page at (http://\S+)")


class Room:
    """Three headless runs named a, b and c on three modules (b with one
    channel), in one runtime folder with one configuration (so one token),
    each asked for --http at the same port, started together."""

    def __init__(self, kelvora_program, module_program, *options):
        self.runtime = tempfile.mkdtemp()
        os.chmod(self.runtime, 0o700)
        self.config = tempfile.mkdtemp()
        self.port = free_port()
        self.modules = {name: Module(module_program, *(("--channels", "1") if name == B else ()))
                        for name in NAMES}
        # A terminal has no USB description: the model is named for it.
        self.runs = {name: Kelvora(kelvora_program, "--port", self.modules[name].path,
                                   "--model", "heat-cool", "--name", name, "--http", f"127.0.0.1:{self.port}", *options,
                                   headless=True, runtime=self.runtime,
                                   extra_env={"XDG_CONFIG_HOME": self.config})
                     for name in NAMES}
        self.urls = {}

    def started(self):
        for name, run in self.runs.items():
            if not (run.wait_for("link: running", 20) and run.wait_for("serving the web page", 5)):
                return False
            self.urls[name] = SERVING.search(run.output()).group(1)
        return True

    def output(self):
        return "\n".join(f"--- {name}:\n{run.output()}" for name, run in self.runs.items())

    @property
    def token(self):
        with open(os.path.join(self.config, "kelvora", "http-token")) as file:
            return file.read().strip()

    def environment(self):
        return dict(os.environ, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.config)

    def stop(self, name):
        run = self.runs[name]
        return run.terminate() if run.process.poll() is None else run.process.returncode

    def close(self):
        for name in NAMES:
            self.stop(name)
        for module in self.modules.values():
            module.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.config, ignore_errors=True)


def get_json(url, token=None):
    request = urllib.request.Request(url, headers={"Authorization": "Bearer " + token} if token else {})
    try:
        with urllib.request.urlopen(request, timeout=5) as answer:
            return json.loads(answer.read())
    except (OSError, ValueError):
        return None


def readme_yaml(readme, marker):
    """The README's yaml block that holds `marker`."""
    with open(readme, encoding="utf-8") as file:
        blocks = re.findall(r"```yaml\n(.*?)```", file.read(), re.DOTALL)
    return next(block for block in blocks if marker in block)


class Prometheus(PrometheusServer):
    """Debian's prometheus on 127.0.0.1 at a free port, with the README's job
    and rules: its paths made the test's own, its intervals 1 s."""

    def __init__(self, readme, targets, token):
        super().__init__(token)
        with open(self.path("kelvora-rules.yml"), "w") as file:
            file.write(readme_yaml(readme, "KelvoraLinkLost"))
        job = readme_yaml(readme, "file_sd_configs")
        for old, new in (("/var/lib/prometheus/kelvora/*.json", targets),
                         ("/etc/prometheus/kelvora-token", self.token_file),
                         ("/etc/prometheus/kelvora-rules.yml", self.path("kelvora-rules.yml")),
                         ("scrape_interval: 5s", "scrape_interval: 1s"),
                         ("refresh_interval: 30s", "refresh_interval: 1s")):
            assert old in job, old
            job = job.replace(old, new)
        self.start("global:\n  evaluation_interval: 1s\n" + job)

    def check(self):
        """promtool's word on the configuration and the rules."""
        done = subprocess.run(["promtool", "check", "config", self.config], capture_output=True,
                              text=True, timeout=30)
        return done.returncode, done.stdout + done.stderr

    def api(self, path):
        answer = get_json(f"http://127.0.0.1:{self.port}/api/v1/{path}")
        return answer["data"] if answer and answer.get("status") == "success" else None

    def ready(self):
        return wait(lambda: self.api("status/buildinfo") is not None, 30, 0.2)

    def series(self, expression):
        """{run: (labels, value)} of an instant vector."""
        data = self.api("query?query=" + urllib.parse.quote(expression))
        return {sample["metric"].get("run"): (sample["metric"], float(sample["value"][1]))
                for sample in (data or {}).get("result", [])}

    def targets(self):
        data = self.api("targets?state=active") or {"activeTargets": []}
        return sorted(target["labels"].get("run") for target in data["activeTargets"])

    def alerts(self, name):
        data = self.api("alerts") or {"alerts": []}
        return sorted(alert["labels"].get("run") for alert in data["alerts"]
                      if alert["labels"].get("alertname") == name)


def targets_in(path):
    try:
        with open(path) as file:
            return json.load(file)
    except (OSError, ValueError):
        return None


def runs_in(path):
    groups = targets_in(path) or []
    return sorted(group["labels"].get("run") for group in groups)


def prometheus_broker(kelvora_program, cli_program, module_program, readme):
    if shutil.which("prometheus") is None or shutil.which("promtool") is None:
        print("SKIP: prometheus is not installed (scripts/install-deps.sh installs it)")
        return 77
    checks = Checks()
    broker = Broker()
    discovery_log = open(os.path.join(broker.folder.name, "discovery"), "w+")
    discovery = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port),
                                  "-t", "homeassistant/#", "-F", "%t %p"], stdout=discovery_log)
    room = Room(kelvora_program, module_program, "--mqtt", broker.url())
    watcher = prometheus = None
    targets = os.path.join(tempfile.mkdtemp(), "kelvora.json")
    try:
        if not room.started():
            return ["the runs did not start:\n" + room.output()]

        # Three ports, the one asked for among them; the others say why.
        ports = {name: urllib.parse.urlparse(url).port for name, url in room.urls.items()}
        checks.equal("three pages on three ports", len(set(ports.values())), 3)
        checks.true(f"one on the port asked for ({room.port}): {ports}", room.port in ports.values())
        for name, port in ports.items():
            if port != room.port:
                checks.true(f"{name} says which port it took instead and why:\n" + room.output(),
                            f"127.0.0.1:{room.port}: the port is taken by Kelvora" in
                            room.runs[name].output() and f"on port {port} instead" in
                            room.runs[name].output())
        # One token, made once by whichever came first, controls every run.
        for name, url in room.urls.items():
            state = get_json(url + "api/state", room.token)
            checks.equal(f"the token opens {name}'s control", state and state["control"], True)
        # kelvora-cli names each run's page.
        listing = subprocess.run([cli_program, "read"], capture_output=True, text=True,
                                 timeout=30, env=room.environment())
        checks.equal("kelvora-cli without --name beside three runs", listing.returncode, 2)
        listed = {line.split()[0]: line.split()[-1] for line in listing.stderr.splitlines()[1:]}
        checks.equal("the pages kelvora-cli lists", listed, room.urls)

        watcher = subprocess.Popen([cli_program, "prometheus-targets", "--watch", targets],
                                   env=room.environment(), stderr=subprocess.PIPE, text=True)
        checks.true("the targets file has the three runs: " + str(targets_in(targets)),
                    wait(lambda: runs_in(targets) == list(NAMES), 10))
        host = socket.gethostname()
        for group in targets_in(targets) or []:
            run = group["labels"]["run"]
            checks.equal(f"{run}'s target", group, {
                "targets": [urllib.parse.urlparse(room.urls[run]).netloc],
                "labels": {"host": host, "run": run,
                           "module_model": "Heat/Cool Module (named by --model)"}})
        checks.equal("the file is readable by a Prometheus of another user",
                     os.stat(targets).st_mode & 0o777, 0o644)

        prometheus = Prometheus(readme, targets, room.token)
        status, said = prometheus.check()
        checks.equal("promtool checks the README's job and rules:\n" + said, status, 0)
        if not prometheus.ready():
            return checks.failures + ["prometheus did not start:\n" + written_so_far(prometheus.log)]
        checks.true("all three runs are scraped: " + str(prometheus.series("kelvora_up")),
                    wait(lambda: {run: value for run, (_, value) in
                                  prometheus.series("kelvora_up").items()} ==
                         {A: 1.0, B: 1.0, C: 1.0}, 30, 0.5))
        channel2 = prometheus.series('kelvora_temperature_celsius{channel="2"}')
        checks.equal("channel 2 of the two-channel runs only", sorted(channel2), [A, C])
        for run, (labels, _) in prometheus.series("kelvora_up").items():
            checks.equal(f"{run}'s series' labels", {k: labels.get(k) for k in
                                                     ("host", "instance", "job")},
                         {"host": host, "instance": f"127.0.0.1:{ports[run]}", "job": "kelvora"})

        # Home Assistant: three devices, each with its controller and channels.
        def configs():
            found = {}
            for line in written_so_far(discovery_log).splitlines():
                topic, _, payload = line.partition(" ")
                if payload:
                    found[topic] = json.loads(payload)
                else:
                    found.pop(topic, None)
            return found
        expected_entities = 3 + 2 + 1 + 2
        checks.true("the discovery of every entity", wait(
            lambda: len(configs()) == expected_entities, 15))
        found = configs()
        devices = {tuple(config["device"]["identifiers"]) for config in found.values()}
        checks.equal("three devices", sorted(devices),
                     [(f"kelvora_{name}",) for name in NAMES])
        checks.equal("every entity its own id", len({c["unique_id"] for c in found.values()}),
                     expected_entities)
        checks.equal("each device's availability its run's",
                     sorted({c["availability_topic"] for c in found.values()}),
                     [f"kelvora/{name}/availability" for name in NAMES])

        # One run stops: its target, its series and its availability go.
        checks.equal(f"{B}'s exit status after SIGTERM", room.stop(B), 0)
        checks.true(f"{B} left the targets file: " + str(targets_in(targets)),
                    wait(lambda: runs_in(targets) == [A, C], 10))
        checks.true("and Prometheus' targets: " + str(prometheus.targets()),
                    wait(lambda: prometheus.targets() == [A, C], 15, 0.5))
        checks.true(f"{B} is offline on the broker", wait(
            lambda: [p for t, p in broker.messages() if t == f"kelvora/{B}/availability"][-1:] ==
            ["offline"], 10))
        checks.true("the README's alert for a run gone: " + str(prometheus.alerts("KelvoraRunGone")),
                    wait(lambda: prometheus.alerts("KelvoraRunGone") == [B], 15, 0.5))
        # The third's module goes: its run stays, and its link is lost.
        room.modules[C].stop()
        checks.true("the README's alert for a lost link: " +
                    str(prometheus.alerts("KelvoraLinkLost")),
                    wait(lambda: prometheus.alerts("KelvoraLinkLost") == [C], 20, 0.5))
        checks.equal(f"{C} is still a target", runs_in(targets), [A, C])

        watcher.terminate()
        checks.equal("the watcher's exit status after SIGTERM", watcher.wait(10), 0)
        checks.equal("it said nothing", watcher.stderr.read(), "")
    finally:
        if watcher and watcher.poll() is None:
            watcher.kill()
        if prometheus:
            prometheus.stop()
        discovery.terminate()
        discovery.wait(5)
        room.close()
        broker.stop()
        shutil.rmtree(os.path.dirname(targets), ignore_errors=True)
    return checks.failures


def page(kelvora_program, cli_program, module_program):
    if not (os.path.exists("/usr/bin/chromium") and os.path.exists("/usr/bin/chromedriver")):
        print("SKIP: chromium and chromium-driver are not installed (scripts/install-deps.sh)")
        return 77
    from browser import Browser
    checks = Checks()
    room = Room(kelvora_program, module_program)
    browser = None
    try:
        if not room.started():
            return ["the runs did not start:\n" + room.output()]
        bookmark = subprocess.run([cli_program, "--name", A, "http-url"], capture_output=True,
                                  text=True, timeout=30, env=room.environment()).stdout.strip()
        checks.equal(f"{A}'s bookmark", bookmark, room.urls[A] + "#token=" + room.token)
        browser = Browser()
        driver = browser.driver
        driver.get(bookmark)

        def listed():
            return browser.script("""return [...document.querySelectorAll('#runs .run')].map(
                (item) => ({name: item.dataset.run,
                            href: item.querySelector('.run-name').getAttribute('href'),
                            readings: item.querySelector('.run-readings').textContent}));""")
        reading = re.compile(r"^-?\d+\.\d °C(  ·  -?\d+\.\d °C)?$")
        checks.true(f"{A}'s page lists {B} and {C} with their readings: " + str(listed()), wait(
            lambda: [run["name"] for run in listed()] == [B, C] and
            all(reading.match(run["readings"]) for run in listed()), 20))
        for run in listed():
            checks.equal(f"the link to {run['name']}", run["href"],
                         room.urls[run["name"]] + "#token=" + room.token)
        checks.equal(f"{B}'s one channel and {C}'s two",
                     [run["readings"].count("°C") for run in listed()], [1, 2])
        folder = os.environ.get("KELVORA_SCREENSHOTS")
        if folder:
            # For the README: each run heading for a set point of its own.
            for name, celsius in ((A, 35.0), (B, 28.0), (C, 45.0)):
                request = urllib.request.Request(
                    room.urls[name] + "api/setpoint", data=json.dumps({"celsius": celsius}).encode(),
                    headers={"Authorization": "Bearer " + room.token,
                             "Content-Type": "application/json"})
                urllib.request.urlopen(request, timeout=5).close()
            checks.true("the runs heading for their set points", wait(
                lambda: all("set point" in about and not about.endswith("20.0 °C") for about in
                            browser.script("return [...document.querySelectorAll("
                                           "'#runs .run .quiet')].map((e) => e.textContent)")) and
                len(browser.script("return Trend.points().rows")) >= 12, 60))
            path = os.path.join(folder, "web-runs.png")
            driver.save_screenshot(path)
            checks.true("web-runs.png saved", os.path.getsize(path) > 10_000)

        # Followed, the link opens b's page with the token: control there.
        driver.find_element("css selector", f'#runs .run[data-run="{B}"] .run-name').click()
        checks.true(f"{B}'s page, with control: " + str(browser.text("token-summary")), wait(
            lambda: driver.current_url.startswith(room.urls[B]) and
            browser.text("name") == B and
            browser.text("token-summary") == "Token (control allowed)", 15))
        checks.true("the token left the address bar: " + driver.current_url,
                    "token" not in driver.current_url)
        checks.true(f"{B}'s page lists {A} and {C}", wait(
            lambda: [run["name"] for run in listed()] == [A, C], 15))
        # A run that ends leaves the list.
        checks.equal(f"{C}'s exit status after SIGTERM", room.stop(C), 0)
        checks.true(f"{C} left {B}'s list: " + str(listed()), wait(
            lambda: [run["name"] for run in listed()] == [A], 15))
        checks.equal("the page's console", browser.errors(), [])
    finally:
        if browser:
            browser.quit()
        room.close()
    return checks.failures


def main():
    kelvora_program, cli_program, module_program, readme, scenario = sys.argv[1:6]
    scenarios = {
        "prometheus-broker": lambda: prometheus_broker(kelvora_program, cli_program,
                                                       module_program, readme),
        "page": lambda: page(kelvora_program, cli_program, module_program),
    }
    if scenario not in scenarios:
        print(f"unknown scenario {scenario}")
        return 2
    failures = scenarios[scenario]()
    if failures == 77:
        return 77
    for failure in failures:
        print("FAIL:", failure)
    print(f"{scenario}: {'passed' if not failures else f'{len(failures)} failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
