"""A folder that stands for a user's session while one example runs: a home
with its XDG folders, `build/` holding the programs, the files the examples
name (`ramp.json`, `heat.json` in the programs folder), and a headless
Kelvora on the virtual module serving the control socket, TCP, the web page
and a log, at ports of its own that stand in for the documents' 5025 and
8250."""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile

from kelvora_control import KelvoraControl
from kelvora_process import Kelvora
from script_checks import free_port, wait

# The program file the examples call ramp.json: a ramp to 25 °C at 1 °C/min
# and an hour's hold, as the control protocol's answers show it.
RAMP = {"version": 1, "steps": [{"type": "ramp", "to": 25.0, "rate": 1.0},
                                {"type": "hold", "minutes": 60}]}


class Sandbox:
    def __init__(self, programs, python_package, heat_program):
        self.folder = tempfile.mkdtemp(prefix="kelvora-docs-")
        self.home = os.path.join(self.folder, "home")
        self.runtime = os.path.join(self.folder, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.config = os.path.join(self.home, ".config")
        build = os.path.join(self.folder, "build")
        os.makedirs(build)
        for name, program in programs.items():
            os.symlink(program, os.path.join(build, name))
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                        XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="offscreen",
                        PYTHONPATH=python_package, PYTHONDONTWRITEBYTECODE="1")
        self.env.pop("QT_LOGGING_RULES", None)
        folder = os.path.join(self.config, "kelvora", "programs")
        os.makedirs(folder)
        with open(os.path.join(folder, "heat.json"), "w") as heat:
            heat.write(heat_program)
        with open(os.path.join(self.folder, "ramp.json"), "w") as ramp:
            json.dump(RAMP, ramp)
        self.kelvora_program = programs["kelvora"]
        self.kelvora = None
        self.listen_port = free_port()
        self.http_port = free_port()
        self.log = os.path.join(self.folder, "log.csv")
        self.started = []

    def start_kelvora(self, *options, settings=None):
        """The headless run the examples talk to; True once it runs."""
        if settings is not None:
            os.makedirs(os.path.join(self.config, "kelvora"), exist_ok=True)
            with open(os.path.join(self.config, "kelvora", "kelvora.conf"), "w") as conf:
                conf.write(settings)
        keep = {name: self.env[name] for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR")}
        self.kelvora = Kelvora(self.kelvora_program, "--simulate", "--log", self.log,
                               "--listen", f"127.0.0.1:{self.listen_port}",
                               "--http", f"127.0.0.1:{self.http_port}", *options,
                               headless=True, runtime=self.runtime, extra_env=keep)
        return self.kelvora.wait_for("link: running", 20)

    def control(self):
        """A connection to the run's local socket, whatever its name."""
        found = []
        wait(lambda: found.extend(glob.glob(os.path.join(self.runtime, "kelvora", "**", "control"),
                                            recursive=True)) or found, 20)
        return KelvoraControl.wait_for(found[0] if found else None, seconds=10)

    def token(self):
        with open(os.path.join(self.config, "kelvora", "http-token")) as token:
            return token.read().strip()

    def localise(self, text):
        """An example's text for this sandbox: its ports, on the loopback, and
        /tmp inside it."""
        text = text.replace("5025", str(self.listen_port)).replace("8250", str(self.http_port))
        text = text.replace("0.0.0.0", "127.0.0.1")
        # A page or a TCP port without an address would take the fixed port.
        text = re.sub(r"--http(?=\s+-|\s*$)", f"--http 127.0.0.1:{self.http_port}", text)
        text = re.sub(r"--listen(?=\s+-|\s*$)", f"--listen 127.0.0.1:{self.listen_port}", text)
        return text.replace("/tmp/", self.folder + "/tmp-")

    def popen(self, command, **arguments):
        process = subprocess.Popen(command, cwd=self.folder, env=self.env, start_new_session=True,
                                   **arguments)
        self.started.append(process)
        return process

    def run(self, command, timeout=60, **arguments):
        return subprocess.run(command, cwd=self.folder, env=self.env, capture_output=True,
                              text=True, timeout=timeout, **arguments)

    def close(self):
        """Ends what the example left running; the exit statuses of those that
        were still running after SIGTERM, in order."""
        statuses = []
        for process in reversed(self.started):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    statuses.append(process.wait(10))
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    statuses.append("hung")
        if self.kelvora and self.kelvora.process.poll() is None:
            statuses.append(self.kelvora.terminate())
        shutil.rmtree(self.folder, ignore_errors=True)
        return statuses
