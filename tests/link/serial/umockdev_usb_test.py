#!/usr/bin/python3
"""The serial backend's USB side under umockdev: a fake FTDI module (with its
tty), an FTDI device the kernel driver left unbound, and a device of another
maker. Runs the probe program against them and answers its frame through the
emulated tty's master side.

    umockdev-wrapper /usr/bin/python3 umockdev_usb_test.py PROBE

Exits 77 (skipped) when umockdev cannot be used here."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from umockdev_module import MODULE, USB, module_played, start_testbed  # noqa: E402

# An FTDI device with an unfamiliar product ID: no driver, so no tty.
UNBOUND = f"""P: {USB}/1-2
N: bus/usb/001/003
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DRIVER=usb
A: idVendor=0403
A: idProduct=f0e1
A: product=USB <-> Serial
A: serial=FT00UNB1

P: {USB}/1-2/1-2:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
A: bInterfaceNumber=00
"""

# Another maker's device, which must not be counted.
OTHER = f"""P: {USB}/1-3
N: bus/usb/001/004
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DRIVER=usb
A: idVendor=046d
A: idProduct=c52b
A: product=Receiver
A: serial=OTHER001
"""


def answer_frames(line):
    """The module's reply to the probe's frame."""
    return b"X01021.5\r" if line == b"*X01" else b""


def main():
    probe = sys.argv[1]
    # Added in reverse order: the listing must still come out by syspath.
    testbed, master = start_testbed(OTHER, UNBOUND, MODULE)  # noqa: F841 (kept alive)
    with module_played(master, answer_frames) as frames:
        run = subprocess.run([probe, "S9040401", "FT00UNB1", "NOPE0000"],
                             capture_output=True, text=True, timeout=20)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    found = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)

    expected = {
        "list": "0",
        "count": "2",
        "device0": "Heat/Cool Module|S9040401",
        "device1": "USB <-> Serial|FT00UNB1",
        "open": "0",
        "flow": "0", "data": "0", "baud": "0", "purge": "0", "timeouts": "0",
        "write": "0", "written": "5",
        "read": "0", "reply": "X01021.5<CR>",
        "queue": "0", "queued": "0", "waiting": "9",
        "open:FT00UNB1": "3",
        "open:NOPE0000": "2",
        "detail:NOPE0000": "",
    }
    failures = [f"{key}: expected {value!r}, got {found.get(key)!r}"
                for key, value in expected.items() if found.get(key) != value]
    unbound = found.get("detail:FT00UNB1", "")
    for part in ("FT00UNB1", "ftdi_sio", "modprobe", "0403 f0e1"):
        if part not in unbound:
            failures.append(f"unbound detail lacks {part!r}: {unbound!r}")
    if frames != ["*X01", "*X01"]:
        failures.append(f"the module heard {frames!r}, expected ['*X01', '*X01']")
    if run.returncode != 0:
        failures.append(f"probe exit status {run.returncode}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
