"""A client of a running Kelvora's control socket (docs/control-protocol.md):
one request line, one reply line. For program-level tests, benches and
scripts; standard library only.

    from kelvora_control import KelvoraControl
    with KelvoraControl.wait_for(name="test", seconds=10) as kelvora:
        print(kelvora.query("*IDN?"))
        print(kelvora.query("SOUR:TEMP 25"))      # "25.0", after the 2 s pause
        for line in kelvora.watch():              # dicts, one per reading exchange
            ...
"""

import os
import socket
import tempfile
import time


def socket_path(name=None, runtime_dir=None):
    """Where the Kelvora started with --name `name` (None: none) serves."""
    runtime = runtime_dir or os.environ.get("XDG_RUNTIME_DIR", "")
    if not os.path.isabs(runtime):
        # Qt's stand-in when XDG_RUNTIME_DIR is unset.
        runtime = os.path.join(tempfile.gettempdir(), "runtime-" + os.environ.get("USER", ""))
    parts = [runtime, "kelvora"] + ([name] if name else []) + ["control"]
    return os.path.join(*parts)


class ControlError(Exception):
    """An ERR reply: `code` and `text` as SCPI has them."""

    def __init__(self, code, text):
        super().__init__(f"{code},\"{text}\"")
        self.code = code
        self.text = text


def parse_error(line):
    """The (code, text) of an ERR reply, or None."""
    if not line.startswith("ERR "):
        return None
    code, _, quoted = line[4:].partition(",")
    return int(code), quoted[1:-1].replace('""', '"')


class KelvoraControl:
    def __init__(self, path=None, name=None, timeout=15.0):
        self.path = path or socket_path(name)
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.settimeout(timeout)
        self.socket.connect(self.path)
        self._buffer = b""

    @classmethod
    def wait_for(cls, path=None, name=None, seconds=10.0, timeout=15.0):
        """Connects once a Kelvora answers at the path, trying for `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                return cls(path, name, timeout)
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def send(self, data):
        """Bytes as they are, line ends included: for tests of broken clients."""
        self.socket.sendall(data if isinstance(data, bytes) else data.encode())

    def line(self):
        """The next line from Kelvora without its end; '' once it has closed."""
        while b"\n" not in self._buffer:
            chunk = self.socket.recv(4096)
            if not chunk:
                rest, self._buffer = self._buffer, b""
                return rest.decode()
            self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line.decode()

    def ask(self, request):
        """The reply line to `request`, an ERR reply included."""
        self.send(request + "\n")
        return self.line()

    def query(self, request):
        """The reply to `request`; raises ControlError for an ERR reply."""
        reply = self.ask(request)
        error = parse_error(reply)
        if error:
            raise ControlError(*error)
        return reply

    def watch(self):
        """SYST:WATCH: yields a dict per reading exchange until Kelvora closes.
        Cells are floats, "OPEN", or None for an empty cell."""
        header = self.query("SYST:WATCH").split(",")

        def cell(text):
            if text in ("", "OPEN"):
                return text or None
            return float(text)

        while True:
            line = self.line()
            if not line:
                return
            values = line.split(",")
            yield {"time_utc": values[0],
                   **{name: cell(value) for name, value in zip(header[1:], values[1:])}}

    def close(self):
        self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
