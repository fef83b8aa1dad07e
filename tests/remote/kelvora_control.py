"""A client of a running Kelvora's control socket (docs/control-protocol.md):
IEEE 488.2 message exchange, so commands answer nothing and each message with
queries answers one line. For program-level tests, benches and scripts;
standard library only.

    from kelvora_control import KelvoraControl
    with KelvoraControl.wait_for(name="test", seconds=10) as kelvora:
        print(kelvora.query("*IDN?"))
        kelvora.write("SOUR:TEMP 25")
        kelvora.query("*OPC?")                    # "1" once the frames have gone out
        print(kelvora.errors())                   # [(-222, "Data out of range;...")], or []
        print(kelvora.query("MEAS:TEMP?;TEMP2?"))  # "21.5;19.8"
        for line in kelvora.watch():              # dicts, one per reading exchange
            ...
"""

import os
import socket
import tempfile
import time

# SCPI's not-a-number: what Kelvora answers where it has no number.
NOT_A_NUMBER = "9.91E+37"


def socket_path(name=None, runtime_dir=None):
    """Where the Kelvora started with --name `name` (None: none) serves."""
    runtime = runtime_dir or os.environ.get("XDG_RUNTIME_DIR", "")
    if not os.path.isabs(runtime):
        # Qt's stand-in when XDG_RUNTIME_DIR is unset.
        runtime = os.path.join(tempfile.gettempdir(), "runtime-" + os.environ.get("USER", ""))
    parts = [runtime, "kelvora"] + ([name] if name else []) + ["control"]
    return os.path.join(*parts)


def parse_error(entry):
    """(code, text) of an error-queue entry, `-113,"Undefined header;FOO"`;
    None when `entry` is not one."""
    code, comma, quoted = entry.partition(",")
    try:
        number = int(code)
    except ValueError:
        return None
    if not comma or len(quoted) < 2 or quoted[0] != '"' or quoted[-1] != '"':
        return None
    return number, quoted[1:-1].replace('""', '"')


def split_responses(line):
    """The responses of one message's queries: its line cut at the ";" that
    are not inside a quoted string."""
    parts, current, quote = [], "", None
    for c in line:
        if quote:
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c == ";":
            parts.append(current)
            current = ""
            continue
        current += c
    return parts + [current]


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

    def write(self, message):
        """A message of commands only: nothing comes back."""
        self.send(message + "\n")

    def query(self, message):
        """The response line of a message with queries."""
        self.write(message)
        return self.line()

    def errors(self):
        """The error queue, oldest first, as (code, text): SYST:ERR? until 0."""
        entries = []
        for _ in range(30):
            code, text = parse_error(self.query("SYST:ERR?"))
            if code == 0:
                return entries
            entries.append((code, text))
        raise AssertionError("the error queue does not end")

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
