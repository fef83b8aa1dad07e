"""python-dbusmock's logind on a private system bus, for tests of the sleep
inhibitor lock. Nothing touches the machine's own system bus: the bus is a
dbus-daemon of our own on a socket in a temporary folder, and
DBUS_SYSTEM_BUS_ADDRESS points there while the context is open, so programs
started meanwhile inherit it.

    with logind_mock() as logind:
        ... start the program ...
        logind.inhibitors()       # the locks held now: [(what, who, why, mode)]
        logind.inhibit_calls()    # the arguments of every Inhibit call, in order
        logind.wait_for_inhibitors(expected, seconds)

    with private_system_bus() as address:
        ... a system bus with no logind on it ...

The template's Inhibit hands out the write end of a pipe and keeps
(what, who, why, mode, uid, pid) in its list until every copy of that end is
closed: ListInhibitors shows a lock for exactly as long as the program holds
it. Its calls, Inhibit's included, are in the mock's call log (GetCalls)."""

import contextlib
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

LOGIND = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"
MOCK = "org.freedesktop.DBus.Mock"

# The policy python-dbusmock gives its own test buses: anyone may own any name
# and call anything.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def load_dbus():
    """dbus-python, after checking that dbusmock and dbus-daemon are here;
    exits with SKIP, saying what is missing, where they are not."""
    try:
        import dbus
        # The mock itself runs as `python3 -m dbusmock`.
        if importlib.util.find_spec("dbusmock") is None:
            raise ImportError("No module named 'dbusmock'")
    except ImportError as error:
        print(f"SKIP: python3-dbusmock cannot be imported ({error}); install python3-dbusmock")
        sys.exit(SKIP)
    if not shutil.which("dbus-daemon"):
        print("SKIP: dbus-daemon is not installed; install dbus-daemon")
        sys.exit(SKIP)
    return dbus


def _wait(condition, seconds, interval=0.02):
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)


@contextlib.contextmanager
def private_bus(kind="system"):
    """A bus of our own of the given kind ("system" or "session"), with no
    services on it. Yields its address; DBUS_SYSTEM_BUS_ADDRESS (or
    DBUS_SESSION_BUS_ADDRESS) names it until the context closes."""
    load_dbus()
    variable = f"DBUS_{kind.upper()}_BUS_ADDRESS"
    with tempfile.TemporaryDirectory(prefix="kelvora-bus-") as folder:
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as file:
            file.write(BUS_CONFIG.replace("<type>system</type>", f"<type>{kind}</type>")
                       .format(socket=os.path.join(folder, f"{kind}_bus_socket")))
        # Its complaints (as root in a container: "Failed to set fd limit")
        # go to a file, shown only if it does not start.
        log = open(os.path.join(folder, "bus.log"), "w+")
        daemon = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--nopidfile", f"--config-file={config}",
             "--print-address=1"],
            stdout=subprocess.PIPE, stderr=log, text=True)
        previous = os.environ.get(variable)
        try:
            # The daemon prints its address once it listens.
            address = daemon.stdout.readline().strip()
            if not address:
                status = daemon.wait(5)
                log.seek(0)
                raise RuntimeError(f"dbus-daemon did not start (exit status {status}): "
                                   + log.read())
            os.environ[variable] = address
            yield address
        finally:
            if previous is None:
                os.environ.pop(variable, None)
            else:
                os.environ[variable] = previous
            daemon.terminate()
            daemon.wait(10)
            daemon.stdout.close()
            log.close()


def private_system_bus():
    """A system-type bus of our own (see private_bus)."""
    return private_bus("system")


class LogindMock:
    """The logind mock's view of the locks, through a connection of our own."""

    def __init__(self, dbus, address, log_path):
        self._dbus = dbus
        self._bus = dbus.bus.BusConnection(address)
        self._log_path = log_path
        self.address = address

    def _logind(self):
        return self._bus.get_object(LOGIND, LOGIND_PATH)

    def inhibitors(self):
        """The locks held now, as (what, who, why, mode)."""
        listed = self._logind().ListInhibitors(dbus_interface=MANAGER)
        return [tuple(str(field) for field in inhibitor[:4]) for inhibitor in listed]

    def inhibit_calls(self):
        """The (what, who, why, mode) of every Inhibit call so far, in order."""
        calls = self._logind().GetCalls(dbus_interface=MOCK)
        return [tuple(str(arg) for arg in args) for _, method, args in calls
                if method == "Inhibit"]

    def wait_for_inhibitors(self, expected, seconds=5):
        """True once inhibitors() equals `expected`. The mock drops a lock on
        the pipe's hang-up, a moment after the program closed its end."""
        return _wait(lambda: self.inhibitors() == list(expected), seconds)

    def wait_for_inhibit_calls(self, count, seconds=5):
        """True once logind has taken `count` Inhibit calls."""
        return _wait(lambda: len(self.inhibit_calls()) >= count, seconds)

    def log(self):
        """The mock's own log of the calls it took, for failure reports."""
        with open(self._log_path) as file:
            return file.read()

    def close(self):
        self._bus.close()

    def ready(self):
        """The template is loaded and the mock answers."""
        try:
            self.inhibitors()
            return True
        except self._dbus.exceptions.DBusException:
            return False


@contextlib.contextmanager
def logind_mock(parameters=None):
    """python-dbusmock's logind template on a private system bus. Yields a
    LogindMock; `parameters` (a dict) go to the template."""
    dbus = load_dbus()
    with private_system_bus() as address, \
            tempfile.TemporaryDirectory(prefix="kelvora-logind-") as folder:
        log_path = os.path.join(folder, "logind.log")
        command = [sys.executable, "-m", "dbusmock", "--system", "--template", "logind",
                   "--logfile", log_path]
        if parameters:
            command += ["--parameters", json.dumps(parameters)]
        mock = subprocess.Popen(command, stdout=subprocess.DEVNULL)
        try:
            logind = LogindMock(dbus, address, log_path)
            try:
                if not _wait(lambda: mock.poll() is not None or logind.ready(), 30, 0.05):
                    raise RuntimeError("the logind mock did not answer within 30 s")
                if mock.poll() is not None:
                    raise RuntimeError(f"the logind mock exited with status {mock.returncode}")
                yield logind
            finally:
                logind.close()
        finally:
            mock.terminate()
            mock.wait(10)
