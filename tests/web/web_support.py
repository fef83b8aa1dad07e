"""What the web tests share: the program on a pty virtual module with its web
page on a free port of 127.0.0.1, HTTP from a chosen source address, and
live clients."""

import http.client
import json
import os
import socket
import ssl
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "integration"))
from kelvora_process import Kelvora  # noqa: E402
from program_over_pty_test import Module  # noqa: E402
from script_checks import Checks, free_port, run_scenario, wait, written_so_far  # noqa: E402,F401  (the web tests take them from here)

import websocket  # noqa: E402  (python3-websocket)


class WebRun:
    """build/kelvora --headless --port <pty> --http 127.0.0.1:<port> and its
    module; `options` go to kelvora, `module_options` to the module."""

    # Every run made, so that none outlives a scenario that fails.
    made = []

    def __init__(self, kelvora_program, module_program, *options, module_options=(),
                 scheme="http", ca=None, link=None, http=True, config=None):
        """`link`: the module's --link, which kelvora then follows; without
        `http`, the same run without --http; `config`: the settings file's
        text."""
        before = time.monotonic()
        self.module = Module(module_program, *module_options, *(("--link", link) if link else ()))
        # The module printed its path just after it started: its frame log's
        # zero on this clock, give or take half the gap.
        self.module_started = (before + time.monotonic()) / 2
        self.module_started_error = time.monotonic() - self.module_started
        self.port = free_port()
        self.scheme = scheme
        self.ca = ca
        self.program = kelvora_program
        self.arguments = ("--port", link or self.module.path,
                          *(("--http", f"127.0.0.1:{self.port}") if http else ()), *options)
        self.kelvora = Kelvora(kelvora_program, *self.arguments, headless=True, config=config)
        self.first = self.kelvora
        self.token_path = os.path.join(self.kelvora.home.name, "config", "kelvora", "http-token")
        WebRun.made.append(self)

    def started(self, seconds=20):
        return self.kelvora.wait_for("link: running", seconds) and \
            ("--http" not in self.arguments or self.kelvora.wait_for("serving the web page", 1))

    @property
    def token(self):
        with open(self.token_path) as file:
            return file.read().strip()

    def connection(self, source="127.0.0.1", timeout=10):
        if self.scheme == "https":
            context = ssl.create_default_context(cafile=self.ca)
            return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=timeout,
                                               source_address=(source, 0), context=context)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout,
                                          source_address=(source, 0))

    def request(self, method, path, body=None, headers=None, source="127.0.0.1", token=None):
        """(status, headers as a dict of lower-case names, body bytes)."""
        headers = dict(headers or {})
        if token:
            headers["Authorization"] = "Bearer " + token
        connection = self.connection(source)
        try:
            connection.request(method, path, body=body, headers=headers)
            response = connection.getresponse()
            return (response.status, {k.lower(): v for k, v in response.getheaders()},
                    response.read())
        finally:
            connection.close()

    def json(self, path, **options):
        status, _, body = self.request("GET", path, **options)
        return status, (json.loads(body) if body else None)

    def live(self, hello=None, source="127.0.0.1", timeout=10):
        """A live client that has said hello ({} or {"token": ...})."""
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=timeout,
                                       source_address=(source, 0))
        scheme = "wss" if self.scheme == "https" else "ws"
        options = {"socket": raw}
        if self.scheme == "https":
            raw = ssl.create_default_context(cafile=self.ca).wrap_socket(
                raw, server_hostname="127.0.0.1")
            options = {"socket": raw}
        client = websocket.create_connection(f"{scheme}://127.0.0.1:{self.port}/ws",
                                             timeout=timeout, **options)
        client.send(json.dumps(hello or {}))
        return client

    def restart(self):
        """The program again, after it ended, on the same port with the same
        settings and token."""
        self.kelvora = Kelvora(self.program, *self.arguments, headless=True,
                               runtime=self.first.runtime,
                               extra_env={"XDG_CONFIG_HOME": os.path.join(self.first.home.name, "config")})

    def environment(self):
        """The environment of a client of this run (kelvora-cli)."""
        return dict(os.environ, XDG_RUNTIME_DIR=self.kelvora.runtime,
                    XDG_CONFIG_HOME=os.path.join(self.kelvora.home.name, "config"))

    def stop(self):
        status = self.kelvora.terminate() if self.kelvora.process.poll() is None \
            else self.kelvora.process.returncode
        self.module.stop()
        return status


def next_message(client):
    """The next text message as JSON, or ("closed", code, reason)."""
    opcode, data = client.recv_data(control_frame=True)
    while opcode in (websocket.ABNF.OPCODE_PING, websocket.ABNF.OPCODE_PONG):
        opcode, data = client.recv_data(control_frame=True)
    if opcode == websocket.ABNF.OPCODE_CLOSE:
        code = struct.unpack("!H", data[:2])[0] if len(data) >= 2 else None
        return ("closed", code, data[2:].decode())
    return json.loads(data)


def run_scenarios(scenarios):
    """Runs the scenario named on the command line; prints what failed."""
    name = sys.argv[-1]
    try:
        status = run_scenario(scenarios, name, *sys.argv[1:-1])
    finally:
        for run in WebRun.made:
            run.stop()
    print(f"{name}: {'passed' if status == 0 else 'failed'}")
    sys.exit(status)
