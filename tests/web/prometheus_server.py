"""Debian's prometheus for a test: on 127.0.0.1 at a free port, in a folder
of its own that holds the web token as its credentials file, its
configuration and its log."""

import os
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "integration"))
from script_checks import free_port, written_so_far  # noqa: E402


class PrometheusServer:
    def __init__(self, token):
        self.folder = tempfile.TemporaryDirectory()
        self.port = free_port()
        self.token_file = self.path("kelvora-token")
        with open(self.token_file, "w") as file:
            file.write(token + "\n")
        self.config = self.path("prometheus.yml")
        self.log = None
        self.process = None

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def start(self, config):
        """Runs it on `config`, its configuration file's text."""
        with open(self.config, "w") as file:
            file.write(config)
        self.log = open(self.path("prometheus.log"), "w+")
        self.process = subprocess.Popen(
            ["prometheus", f"--config.file={self.config}",
             f"--storage.tsdb.path={self.path('data')}",
             f"--web.listen-address=127.0.0.1:{self.port}", "--log.level=warn"],
            stdout=self.log, stderr=subprocess.STDOUT)

    def get(self, path):
        """(status, body) of a GET of `path`; (None, b"") when none came."""
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=5) as answer:
                return answer.status, answer.read()
        except OSError:
            return None, b""

    def output(self):
        return written_so_far(self.log)

    def stop(self):
        self.process.terminate()
        self.process.wait(15)
