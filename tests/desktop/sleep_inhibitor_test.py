#!/usr/bin/python3
"""SleepInhibitor through the probe program: against python-dbusmock's logind
on a private system bus (the exact Inhibit call, the lock held and released,
replies that come after a release or after the inhibitor is gone), then with
no logind on the bus and with no bus at all (silent, no hang, exit 0).

    sleep_inhibitor_test.py PROBE

Exits 77 (skipped) when dbusmock cannot be used here."""

import os
import queue
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from logind_mock import load_dbus, logind_mock, private_system_bus  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "integration"))
from script_checks import written_so_far  # noqa: E402

LOCK = ("sleep:idle", "Kelvora", "A temperature controller module is connected and being run",
        "block")
SECONDS = 10


class Probe:
    """The probe program, one command line at a time."""

    def __init__(self, program, **environment):
        env = {key: value for key, value in os.environ.items()
               if key not in ("QT_LOGGING_RULES", "QT_MESSAGE_PATTERN")}
        env.update(environment)
        self._stderr = tempfile.TemporaryFile(mode="w+")
        self._process = subprocess.Popen([program], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=self._stderr,
                                         text=True, env=env)
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self._process.stdout:
            self._lines.put(line.rstrip("\n"))

    def _next_line(self):
        try:
            return self._lines.get(timeout=SECONDS)
        except queue.Empty:
            return "(nothing within the time limit)"

    def run(self, line):
        """Sends a command line; returns the probe's "now" and "settled" lines."""
        self._process.stdin.write(line + "\n")
        self._process.stdin.flush()
        return self._next_line(), self._next_line()

    def quit(self):
        """Asks the probe to leave; returns its exit status, or "hung"."""
        self._process.stdin.write("quit\n")
        self._process.stdin.flush()
        try:
            return self._process.wait(SECONDS)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
            return "hung"

    def errors(self):
        return written_so_far(self._stderr)


# One probe through a whole life of the lock: the command line, what the probe
# says at once and once settled, how many Inhibit calls logind has had by then
# and the locks it lists.
LIFE = [
    ("hold", "now held=0 requesting=1", "settled held=1", 1, [LOCK]),
    # Held already: no second request.
    ("hold", "now held=1 requesting=0", "settled held=1", 1, [LOCK]),
    ("release", "now held=0 requesting=0", "settled held=0", 1, []),
    # The lock comes after the release: closed as soon as it comes.
    ("hold release", "now held=0 requesting=1", "settled held=0", 2, []),
    # Asked for again before the answer: one request, and its lock is kept.
    ("hold release hold", "now held=0 requesting=1", "settled held=1", 3, [LOCK]),
    # The destructor releases.
    ("drop", "now held=0 requesting=0", "settled held=0", 3, []),
    # Destroyed with its request on the way: the lock that comes is not kept.
    ("hold drop", "now held=0 requesting=0", "settled held=0", 4, []),
    ("hold", "now held=0 requesting=1", "settled held=1", 5, [LOCK]),
]


def check_lock_life(program):
    failures = []
    with logind_mock() as logind:
        probe = Probe(program)
        for line, now, settled, calls, locks in LIFE:
            said = probe.run(line)
            if said != (now, settled):
                failures.append(f"{line!r}: probe said {said}, expected {(now, settled)}")
            if not logind.wait_for_inhibit_calls(calls, SECONDS):
                failures.append(f"{line!r}: {len(logind.inhibit_calls())} Inhibit calls, "
                                f"expected {calls}")
            if not logind.wait_for_inhibitors(locks, SECONDS):
                failures.append(f"{line!r}: logind lists {logind.inhibitors()}, expected {locks}")
        status = probe.quit()
        if status != 0:
            failures.append(f"exit status {status} on quit")
        if not logind.wait_for_inhibitors([], SECONDS):
            failures.append(f"lock still listed after the probe left: {logind.inhibitors()}")
        calls = logind.inhibit_calls()
        if calls != [LOCK] * 5:
            failures.append(f"Inhibit calls {calls}, expected 5 of {LOCK}")
        if probe.errors():
            failures.append("the probe wrote to stderr:\n" + probe.errors())
        if failures:
            failures.append("logind mock log:\n" + logind.log())
    return failures


def check_without_logind(program, where, environment):
    """No lock and no hang; not a word at the default log level, one line in
    kelvora.desktop with its debug output on."""
    failures = []
    for rules, expected_lines in ((None, 0), ("kelvora.desktop.debug=true", 1)):
        settings = dict(environment)
        if rules:
            settings.update(QT_LOGGING_RULES=rules,
                            QT_MESSAGE_PATTERN="%{category}: %{message}")
        probe = Probe(program, **settings)
        _, settled = probe.run("hold")
        status = probe.quit()
        lines = probe.errors().splitlines()
        label = f"{where}, log rules {rules}"
        if settled != "settled held=0":
            failures.append(f"{label}: probe said {settled!r}, expected 'settled held=0'")
        if status != 0:
            failures.append(f"{label}: exit status {status}")
        if len(lines) != expected_lines or any(
                not line.startswith("kelvora.desktop: ") for line in lines):
            failures.append(f"{label}: stderr {lines}, expected {expected_lines} "
                            "kelvora.desktop line(s)")
    return failures


def main():
    program = sys.argv[1]
    load_dbus()
    failures = check_lock_life(program)
    with private_system_bus():
        failures += check_without_logind(program, "no logind on the bus", {})
    with tempfile.TemporaryDirectory() as folder:
        missing = "unix:path=" + os.path.join(folder, "no_bus_here")
        failures += check_without_logind(program, "no system bus",
                                         {"DBUS_SYSTEM_BUS_ADDRESS": missing})
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("PASS: lock life against the logind mock; no logind; no bus")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
