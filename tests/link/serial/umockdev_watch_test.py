#!/usr/bin/python3
"""The udev watch under umockdev: the testbed sends uevents to the probe's
udev monitor, as udev would after running its rules. Only the "add" of the
module's tty may wake the watch; a tty of another FTDI device, a tty without
USB, a removal, a change and the USB device itself must not; nor anything
while the watch is stopped. A watch for the module on one USB port wakes
only for that port's, not for a module of the same serial number elsewhere.

    umockdev-wrapper /usr/bin/python3 umockdev_watch_test.py PROBE

Exits 77 (skipped) when umockdev cannot be used here."""

import os
import select
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from umockdev_module import MODULE, USB, start_testbed  # noqa: E402

# Another FTDI device, with its own serial number and tty.
OTHER = f"""P: {USB}/1-4
N: bus/usb/001/005
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DRIVER=usb
A: idVendor=0403
A: idProduct=6001
A: product=Heat/Cool Module
A: serial=S9040402

P: {USB}/1-4/1-4:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=ftdi_sio
A: bInterfaceNumber=00

P: {USB}/1-4/1-4:1.0/ttyUSB1
E: SUBSYSTEM=usb-serial
E: DRIVER=ftdi_sio

P: {USB}/1-4/1-4:1.0/ttyUSB1/tty/ttyUSB1
N: ttyUSB1
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB1
E: MAJOR=188
E: MINOR=1
"""

# A serial port on the mainboard: a tty with no USB device above it.
BOARD = """P: /devices/platform/serial8250/tty/ttyS0
N: ttyS0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyS0
E: MAJOR=4
E: MINOR=64
"""

# A second module with the same serial number, on port 1-2.
SECOND = (MODULE.replace("/1-1", "/1-2").replace("1-1:1.0", "1-2:1.0").replace("ttyUSB0", "ttyUSB2")
          .replace("MINOR=0", "MINOR=2").replace("001/002", "001/006"))

MODULE_USB = f"/sys{USB}/1-1"
SECOND_TTY = f"/sys{USB}/1-2/1-2:1.0/ttyUSB2/tty/ttyUSB2"
MODULE_TTY = f"/sys{USB}/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0"
OTHER_TTY = f"/sys{USB}/1-4/1-4:1.0/ttyUSB1/tty/ttyUSB1"
BOARD_TTY = "/sys/devices/platform/serial8250/tty/ttyS0"

TIMEOUT = 10


class Probe:
    def __init__(self, program, *port):
        self.process = subprocess.Popen([program, "S9040401", *port], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []

    def expect(self, wanted):
        """Reads the probe's lines until `wanted`; False if it does not come in time."""
        while True:
            ready, _, _ = select.select([self.process.stdout], [], [], TIMEOUT)
            if not ready:
                return False
            line = self.process.stdout.readline()
            if not line:
                return False
            self.lines.append(line.strip())
            if line.strip() == wanted:
                return True

    def tell(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()


def main():
    probe_program = sys.argv[1]
    testbed, _ = start_testbed(MODULE, OTHER, BOARD, SECOND)
    failures = watch_by_serial(testbed, probe_program) + watch_by_port(testbed, probe_program)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


def watch_by_port(testbed, probe_program):
    """The watch for port 1-2: the module on 1-1 is not its module."""
    probe = Probe(probe_program, "1-2")
    failures = []
    if probe.expect("watching"):
        testbed.uevent(MODULE_TTY, "add")
        testbed.uevent(SECOND_TTY, "add")
        if not probe.expect("back 1"):
            failures.append(f"port 1-2's tty added: no wake; the probe said {probe.lines!r}")
    else:
        failures.append(f"port watch: no start; the probe said {probe.lines!r}")
    probe.tell("quit")
    if not probe.expect("wakes=1"):
        failures.append(f"port watch: woken for another port's module: {probe.lines!r}")
    probe.process.stdin.close()
    probe.process.wait(timeout=TIMEOUT)
    return failures


def watch_by_serial(testbed, probe_program):
    probe = Probe(probe_program)
    failures = []

    def step(what, wanted):
        if not probe.expect(wanted):
            failures.append(f"{what}: no {wanted!r}; the probe said {probe.lines!r}")
            return False
        return True

    try:
        if step("start", "watching"):
            # None of these may wake it; the module's "add" after them must.
            # Sent in order to one socket, so a wrong wake would show as an
            # extra "back" before the right one.
            testbed.uevent(MODULE_TTY, "remove")
            testbed.uevent(MODULE_TTY, "change")
            testbed.uevent(OTHER_TTY, "add")
            testbed.uevent(BOARD_TTY, "add")
            testbed.uevent(MODULE_USB, "add")
            testbed.uevent(MODULE_TTY, "add")
            if step("the module's tty added", "back 1"):
                # Stopped, it hears nothing; started again, it does.
                probe.tell("stop")
                if step("stop", "stopped"):
                    testbed.uevent(MODULE_TTY, "add")
                    probe.tell("start")
                    if step("start again", "watching"):
                        testbed.uevent(MODULE_TTY, "add")
                        step("the module's tty added again", "back 2")
        probe.tell("quit")
        step("quit", "wakes=2")
    finally:
        try:
            probe.process.stdin.close()
        except BrokenPipeError:
            pass
        if probe.process.wait(timeout=TIMEOUT) != 0:
            failures.append(f"probe exit status {probe.process.returncode}")

    print("probe:", probe.lines)
    return failures


if __name__ == "__main__":
    sys.exit(main())
