#!/usr/bin/python3
"""The program finds the module by USB under umockdev: a fake FTDI device
with the product string "Heat/Cool Module" and serial number S9040401, and
its ttyUSB0. The script plays the module through the tty's master side.

    umockdev-wrapper /usr/bin/python3 program_under_umockdev_test.py KELVORA

Exits 77 (skipped) when umockdev cannot be used here."""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from umockdev_module import MODULE, module_played, start_testbed  # noqa: E402
from kelvora_process import Kelvora  # noqa: E402

# A one-channel heat-and-cool module: 21.5 degrees, limits -20.0 and 100.0.
REPLIES = {
    b"*X01": b"X01021.5\r",
    b"*R01": b"R01A000C8\r",
    b"*R02": b"R022003E8\r",
    b"*Z02": b"Z02\r",
}


def reply_for(line):
    return REPLIES.get(line, b"P0x\r" if line[1:3] == b"P0" else b"")


def main():
    program = sys.argv[1]
    testbed, master = start_testbed(MODULE)  # noqa: F841 (kept alive)
    failures = []
    with module_played(master, reply_for) as frames:
        kelvora = Kelvora(program)
        if not kelvora.wait_for("caption: Kelvora    Heat/Cool Module.\n", 10):
            failures.append("no heat-and-cool caption")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and "*P022000B4" not in frames:
            time.sleep(0.05)
        status = kelvora.terminate()
        time.sleep(0.3)

    # 20.0 on a heat-and-cool model: P01 200 tenths, P02 180.
    expected = ["#X01", "*X01", "*R01", "*R02", "*P012000C8", "*P022000B4"]
    if frames[:len(expected)] != expected:
        failures.append(f"frames {frames}, expected to begin with {expected}")
    if frames[-2:] != ["*Z02", "#Z02"]:
        failures.append(f"no close-down at the end: {frames}")
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    if "Error:" in kelvora.output():
        failures.append("error boxes:\n" + kelvora.output())
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
