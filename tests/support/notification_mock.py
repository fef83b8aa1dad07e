"""python-dbusmock's notification daemon on a private session bus, for tests
of the alarms' desktop notifications. Nothing touches the user's own session
bus: the bus is a dbus-daemon of our own, and DBUS_SESSION_BUS_ADDRESS points
there while the context is open, so programs started meanwhile inherit it.

    with notification_mock() as daemon:
        ... start the program ...
        daemon.notify_calls()    # the arguments of every Notify call, in order

    with private_session_bus() as address:
        ... a session bus with no notification service on it ..."""

import contextlib
import subprocess
import sys
import time

from logind_mock import load_dbus, private_bus

NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
MOCK = "org.freedesktop.DBus.Mock"


def private_session_bus():
    """A session-type bus of our own, with no services on it. Yields its
    address; DBUS_SESSION_BUS_ADDRESS names it until the context closes."""
    return private_bus("session")


class NotificationMock:
    def __init__(self, dbus, address):
        self._dbus = dbus
        self._bus = dbus.bus.BusConnection(address)

    def _daemon(self):
        return self._bus.get_object(NOTIFICATIONS, NOTIFICATIONS_PATH)

    def notify_calls(self):
        """The arguments of every Notify call so far, as dbus-python gives them."""
        calls = self._daemon().GetCalls(dbus_interface=MOCK)
        return [list(args) for _, method, args in calls if method == "Notify"]

    def ready(self):
        try:
            self._daemon().GetCalls(dbus_interface=MOCK)
            return True
        except self._dbus.exceptions.DBusException:
            return False

    def close(self):
        self._bus.close()


@contextlib.contextmanager
def notification_mock():
    """The notification_daemon template on a private session bus."""
    dbus = load_dbus()
    with private_session_bus() as address:
        mock = subprocess.Popen([sys.executable, "-m", "dbusmock", "--template",
                                 "notification_daemon"], stdout=subprocess.DEVNULL)
        daemon = NotificationMock(dbus, address)
        try:
            deadline = time.monotonic() + 30
            while not daemon.ready():
                if mock.poll() is not None:
                    raise RuntimeError(f"the notification mock exited ({mock.returncode})")
                if time.monotonic() > deadline:
                    raise RuntimeError("the notification mock did not answer within 30 s")
                time.sleep(0.05)
            yield daemon
        finally:
            daemon.close()
            mock.terminate()
            mock.wait(10)
