"""What the test scripts share: checks that collect failures instead of
stopping at the first, a bounded wait for a condition, a free port on
127.0.0.1, the reading of a file a child process writes to, and the running
of the scenario a test names."""

import os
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


def written_so_far(file):
    """What a child process has written so far to `file`, an open file it
    was given as its stdout or stderr. The child shares the file's offset, so
    this reads without moving it: a seek here would make the child's next
    write land over what it wrote before."""
    written = b""
    while chunk := os.pread(file.fileno(), 65536, len(written)):
        written += chunk
    return written.decode("utf-8", errors="replace")


def run_scenario(scenarios, name, *arguments):
    """Runs scenarios[name](*arguments), a list of failures, and prints each;
    returns the exit status: 0 passed, 1 failed, 2 no such scenario."""
    if name not in scenarios:
        print(f"unknown scenario {name}")
        return 2
    failures = scenarios[name](*arguments)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0
