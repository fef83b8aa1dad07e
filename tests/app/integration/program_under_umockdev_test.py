#!/usr/bin/python3
"""The program finds the module by USB under umockdev: a fake FTDI device
with the product string "Heat/Cool Module" and serial number S9040401, and
its ttyUSB0. The script plays the module through the tty's master side.

    umockdev-wrapper /usr/bin/python3 program_under_umockdev_test.py KELVORA SCENARIO

Scenarios: start-up (found by serial number, started, closed down);
replugging (unplugged, then back as the heat-only model on another tty);
pty-beside (a module on a pseudo-terminal while the USB one is attached, and
the USB one by its path with a --model it does not have).
Exits 77 (skipped) when umockdev cannot be used here."""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from script_checks import run_scenario, wait  # noqa: E402
from umockdev_module import (MODULE, module_played, replies_from, replug,  # noqa: E402
                             start_testbed, unplug)
from kelvora_process import Kelvora  # noqa: E402

# A one-channel heat-and-cool module: 21.5 degrees, limits -20.0 and 100.0.
REPLIES = {
    b"*X01": b"X01021.5\r",
    b"*R01": b"R01A000C8\r",
    b"*R02": b"R022003E8\r",
    b"*Z02": b"Z02\r",
}
# The heat-only model that comes back: limits -20.0 and 15.0.
HEATER_REPLIES = {**REPLIES, b"*R02": b"R02200096\r"}


def start_up(program):
    testbed, master = start_testbed(MODULE)  # noqa: F841 (kept alive)
    failures = []
    with module_played(master, replies_from(REPLIES)) as frames:
        kelvora = Kelvora(program)
        if not kelvora.wait_for("caption: Kelvora    Heat/Cool Module.\n", 10):
            failures.append("no heat-and-cool caption")
        wait(lambda: "*P022000B4" in frames, 10)
        status = kelvora.terminate()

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
    return failures


def replugging(program):
    testbed, master = start_testbed(MODULE)
    failures = []
    with module_played(master, replies_from(REPLIES)) as first:
        kelvora = Kelvora(program)
        if not kelvora.wait_for("link: running", 10):
            failures.append("the first start-up did not finish:\n" + kelvora.output())
    unplug(testbed, master)
    if not kelvora.wait_for("link: disconnected", 10):
        failures.append("the loss was not noticed:\n" + kelvora.output())

    master = replug(testbed, "Heater Module")
    with module_played(master, replies_from(HEATER_REPLIES)) as second:
        # The heat-only model and 20.0 clamped to its 15.0: P01 100 tenths, P02 150.
        expected = ["#X01", "*X01", "*R01", "*R02", "*P01200064", "*P02200096", "*X01"]
        if not wait(lambda: len(second) >= len(expected), 10):
            failures.append(f"no start-up after the return: {second}\n" + kelvora.output())
        elif second[:len(expected)] != expected:
            failures.append(f"frames after the return {second}, expected {expected}")
        if "caption: Kelvora    Heater Module\n" not in kelvora.output():
            failures.append("the caption does not name the model that came back")
        status = kelvora.terminate()
    # Nothing runs in the program while the module is away (its watch waits
    # for udev): the boxes are counted once the module was back for a
    # polling period and the run has ended. One, the loss's.
    boxes = [line for line in kelvora.output().splitlines() if line.startswith("Error: ")]
    if len(boxes) != 1:
        failures.append(f"boxes while the module was away and since: {boxes}")
    if second[-2:] != ["*Z02", "#Z02"]:
        failures.append(f"no close-down at the end: {second}")
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    if len(first) < 6:
        failures.append(f"first life: {first}")
    return failures


def pty_beside(program):
    """A module on a pseudo-terminal while the USB module is attached: the
    pty has no USB description, and it is not taken for the USB module's
    model, whose encoding it need not have."""
    testbed, usb = start_testbed(MODULE)  # noqa: F841 (kept alive)
    failures = []
    master, slave = os.openpty()
    with tempfile.TemporaryDirectory() as folder:
        link = os.path.join(folder, "module")
        os.symlink(os.ttyname(slave), link)
        with module_played(master, replies_from(REPLIES)) as frames:
            kelvora = Kelvora(program, "--port", link)
            if not kelvora.wait_for("link: running", 10):
                failures.append("the run did not start:\n" + kelvora.output())
            status = kelvora.terminate()
        os.close(slave)
        os.close(master)
    if "caption: Kelvora    unknown model (treated as a heater)\n" not in kelvora.output():
        failures.append("the caption does not say the model is unknown:\n" + kelvora.output())
    if "Heat/Cool Module" in kelvora.output():
        failures.append("the pty was named after the USB module:\n" + kelvora.output())
    # 20.0 as to a heater, P01 5 degrees less: nothing was sent as to the
    # heat-and-cool module on USB.
    if "*P01200096" not in frames:
        failures.append(f"frames {frames}")
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")

    # The USB module by its path names its own model, whatever --model says.
    with module_played(usb, replies_from(REPLIES)) as frames:
        kelvora = Kelvora(program, "--port", "/dev/ttyUSB0", "--model", "heater")
        if not kelvora.wait_for("link: running", 10) or \
                "caption: Kelvora    Heat/Cool Module.\n" not in kelvora.output():
            failures.append("the USB module was not named by its description:\n" +
                            kelvora.output())
        kelvora.terminate()
    said = ("kelvora: --model is not used: /dev/ttyUSB0 is the module on USB port 1-1, which "
            "names its own model")
    if said not in kelvora.output():
        failures.append(f"it did not say {said!r}:\n" + kelvora.output())
    if "*P012000C8" not in frames:
        failures.append(f"frames of the USB module {frames}")
    return failures


def main():
    program, scenario = sys.argv[1:3]
    return run_scenario({"start-up": start_up, "replugging": replugging,
                         "pty-beside": pty_beside}, scenario, program)


if __name__ == "__main__":
    sys.exit(main())
