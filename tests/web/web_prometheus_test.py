#!/usr/bin/python3
"""/metrics as a real Prometheus (Debian's prometheus, on 127.0.0.1 at a free
port, with a configuration of its own) scrapes it every second, with the
token as the README shows: its query API gives the module's temperature, the
set point and kelvora_up 1, and kelvora_up 0 once the module is gone.

    web_prometheus_test.py KELVORA VIRTUAL_MODULE"""

import json
import shutil
import sys
import urllib.parse

from prometheus_server import PrometheusServer
from web_support import Checks, WebRun, wait


class Prometheus(PrometheusServer):
    def __init__(self, target_port, token):
        super().__init__(token)
        self.start(f"""global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: kelvora
    authorization:
      credentials_file: {self.token_file}
    static_configs:
      - targets: ["127.0.0.1:{target_port}"]
""")

    def ready(self):
        return wait(lambda: self.get("/-/ready")[0] == 200, 30, 0.2)

    def query(self, expression):
        """The instant vector's samples as {labels: value}; None on failure."""
        status, body = self.get("/api/v1/query?query=" + urllib.parse.quote(expression))
        if status != 200:
            return None
        data = json.loads(body)["data"]["result"]
        return {json.dumps(sample["metric"], sort_keys=True): float(sample["value"][1])
                for sample in data}

    def value(self, expression):
        samples = self.query(expression) or {}
        return next(iter(samples.values())) if len(samples) == 1 else None


def main(kelvora_program, module_program):
    if shutil.which("prometheus") is None:
        print("SKIP: prometheus is not installed (scripts/install-deps.sh installs it)")
        return 77
    checks = Checks()
    web = WebRun(kelvora_program, module_program)
    prometheus = None
    try:
        if not web.started():
            return ["the run did not start:\n" + web.kelvora.output()]
        prometheus = Prometheus(web.port, web.token)
        if not prometheus.ready():
            return ["prometheus did not start:\n" + prometheus.output()]
        checks.true("Prometheus scrapes kelvora_up 1",
                    wait(lambda: prometheus.value("kelvora_up") == 1, 20, 0.5))
        temperature = prometheus.value('kelvora_temperature_celsius{channel="1"}')
        _, history = web.json("/api/history")
        checks.true(f"the temperature of channel 1 ({temperature}) is one the module gave",
                    temperature in [row[1] for row in history["rows"]])
        checks.equal("the set point", prometheus.value("kelvora_setpoint_celsius"), 20.0)
        checks.equal("the upper limit",
                     prometheus.value('kelvora_setpoint_limit_celsius{bound="upper"}'), 100.0)
        checks.equal("the link state",
                     prometheus.value('kelvora_link_state{state="RUNNING"}'), 1.0)
        checks.true("readings counted",
                    (prometheus.value("rate(kelvora_readings_total[5s])") or 0) > 0 or
                    (prometheus.value("kelvora_readings_total") or 0) > 0)
        checks.equal("the scrape itself", prometheus.value('up{job="kelvora"}'), 1.0)

        web.module.stop()
        checks.true("kelvora_up 0 once the module is gone",
                    wait(lambda: prometheus.value("kelvora_up") == 0, 20, 0.5))
        checks.equal("and no temperature any more",
                     wait(lambda: prometheus.query("kelvora_temperature_celsius") == {}, 10, 0.5), True)
        checks.equal("the link state now",
                     prometheus.value('kelvora_link_state{state="DISCONNECTED"}'), 1.0)
    finally:
        if prometheus:
            prometheus.stop()
        web.stop()
    return checks.failures


if __name__ == "__main__":
    failures = main(*sys.argv[1:3])
    if failures == 77:
        sys.exit(77)
    for failure in failures:
        print("FAIL:", failure)
    print("prometheus:", "passed" if not failures else f"{len(failures)} failed")
    sys.exit(1 if failures else 0)
