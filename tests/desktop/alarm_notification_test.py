#!/usr/bin/python3
"""The alarms' desktop notifications through the probe program: the exact
Notify calls against python-dbusmock's notification daemon on a private
session bus (the raise, then its clear replacing it), then with no
notification service and with no session bus at all (the run still announces
both, one log line, exit 0).

    alarm_notification_test.py PROBE

Exits 77 (skipped) when dbusmock cannot be used here."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from logind_mock import load_dbus  # noqa: E402
from notification_mock import notification_mock, private_session_bus  # noqa: E402

RAISED = "Alarm: channel 1 is above its high limit of 25.0 \u00b0C (30.0 \u00b0C)."
CLEARED = "Alarm cleared: channel 1 is back below its high limit of 25.0 \u00b0C (20.0 \u00b0C)."
ANNOUNCED = [f"announced: {RAISED}", f"announced: {CLEARED}"]


def run_probe(program, **environment):
    env = {key: value for key, value in os.environ.items()
           if key not in ("QT_LOGGING_RULES", "QT_MESSAGE_PATTERN")}
    env.update(QT_MESSAGE_PATTERN="%{category}: %{message}", **environment)
    done = subprocess.run([program], capture_output=True, text=True, env=env, timeout=60)
    # The run's own log lines are not ours to judge here.
    desktop = [line for line in done.stderr.splitlines() if not line.startswith("kelvora.run:")]
    return done.returncode, done.stdout.splitlines(), desktop


def check_against_daemon(dbus, program):
    failures = []
    with notification_mock() as daemon:
        status, out, err = run_probe(program)
        calls = daemon.notify_calls()
    if status != 0 or out != ANNOUNCED or err:
        failures.append(f"with the daemon: status {status}, stdout {out}, stderr {err}")
    expected = [
        ["Kelvora", 0, "kelvora", "Kelvora alarm", RAISED, [],
         {"urgency": 2, "desktop-entry": "kelvora"}, 0],
        # The clear replaces the raise's notification (the mock's first id is 1).
        ["Kelvora", 1, "kelvora", "Kelvora alarm cleared", CLEARED, [],
         {"urgency": 1, "desktop-entry": "kelvora"}, -1],
    ]
    plain = [[str(a) if isinstance(a, dbus.String) else
              [str(x) for x in a] if isinstance(a, dbus.Array) else
              {str(k): (int(v) if isinstance(v, dbus.Byte) else str(v)) for k, v in a.items()}
              if isinstance(a, dbus.Dictionary) else int(a) for a in call] for call in calls]
    if plain != expected:
        failures.append(f"Notify calls {plain}, expected {expected}")
    for call in calls:
        if not isinstance(call[6].get("urgency"), dbus.Byte):
            failures.append(f"urgency sent as {type(call[6].get('urgency'))}, not a byte")
    return failures


def check_without_service(program, where, environment):
    status, out, err = run_probe(program, **environment)
    if status != 0 or out != ANNOUNCED or len(err) != 1 or \
            not err[0].startswith("kelvora.desktop: Alarms are not shown as desktop notifications"):
        return [f"{where}: status {status}, stdout {out}, stderr {err}"]
    return []


def main():
    program = sys.argv[1]
    dbus = load_dbus()
    failures = check_against_daemon(dbus, program)
    with private_session_bus():
        failures += check_without_service(program, "no notification service", {})
    with tempfile.TemporaryDirectory() as folder:
        missing = "unix:path=" + os.path.join(folder, "no_bus_here")
        failures += check_without_service(program, "no session bus",
                                          {"DBUS_SESSION_BUS_ADDRESS": missing})
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("PASS: Notify calls against the daemon mock; no service; no bus")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
