"""What the test scripts share: checks that collect failures instead of
stopping at the first, a bounded wait for a condition, and a free port on
127.0.0.1."""

import socket
import time


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, got, expected):
        if got != expected:
            self.failures.append(f"{what}: {got!r}, expected {expected!r}")
        return got == expected

    def true(self, what, condition):
        if not condition:
            self.failures.append(what)
        return condition


def wait(condition, seconds, step=0.05):
    """True once `condition()` holds, checked every `step` s for `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def free_port():
    """A TCP port on 127.0.0.1 that nobody listens on just now."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port
