#!/usr/bin/python3
"""The program end to end over the Linux serial backend: build/kelvora --port
<pty> against the virtual module program on a pseudo-terminal.

    program_over_pty_test.py KELVORA VIRTUAL_MODULE SCENARIO

Scenarios: two-channels, one-channel, open-refused, vanishing."""

import os
import subprocess
import sys
import tempfile
import time

from kelvora_process import Kelvora

# Time for the waits to pass on a loaded machine, beyond what they must be.
# The module notes a frame when it reads it, so scheduling on a busy machine
# moves single frames both ways.
LATE_MS = 150
EARLY_MS = 60


class Module:
    def __init__(self, program, *options):
        self.log = tempfile.NamedTemporaryFile(mode="r", suffix=".log")
        self.process = subprocess.Popen([program, "--log", self.log.name, *options],
                                        stdout=subprocess.PIPE, text=True)
        self.path = self.process.stdout.readline().strip()

    def frames(self):
        """(ms, frame) for each frame the module received."""
        with open(self.log.name) as log:
            return [(int(ms), frame.replace("<CR>", "")) for ms, frame in
                    (line.split() for line in log if line.strip())]

    def wait_for_frames(self, count, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and len(self.frames()) < count:
            time.sleep(0.05)
        return self.frames()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(5)


def check_sequence(frames, expected, failures):
    """expected: (frame, ms after the previous frame or None)."""
    names = [frame for _, frame in frames[:len(expected)]]
    if names != [frame for frame, _ in expected]:
        failures.append(f"frames {names}, expected {[frame for frame, _ in expected]}")
        return
    for i, (frame, gap) in enumerate(expected):
        if gap is None:
            continue
        measured = frames[i][0] - frames[i - 1][0]
        if not gap - EARLY_MS <= measured <= gap + LATE_MS:
            failures.append(f"{frames[i - 1][1]} to {frame}: {measured} ms, expected {gap} ms")


def running(kelvora_program, module_program, channels):
    module = Module(module_program, "--channels", str(channels))
    kelvora = Kelvora(kelvora_program, "--port", module.path)
    failures = []
    # Start-up: the probe, the first reading, the limits, the first set point
    # (20.0 on a model with no USB description: not heat-and-cool), then
    # polling every 2000 ms.
    if channels == 2:
        expected = [("#X01", None), ("*X01", 350), ("#X01", 200), ("*R01", 450),
                    ("*R02", 300), ("*P01200096", 300), ("#P01200096", 200),
                    ("*P022000C8", 200), ("#P022000C8", 200), ("*X01", 2200),
                    ("#X01", 200), ("*X01", 1800), ("#X01", 200)]
    else:
        expected = [("#X01", None), ("*X01", 350), ("*R01", 450), ("*R02", 300),
                    ("*P01200096", 300), ("*P022000C8", 200), ("*X01", 2200),
                    ("*X01", 2000), ("*X01", 2000)]
    frames = module.wait_for_frames(len(expected), 15)
    check_sequence(frames, expected, failures)
    if kelvora.output().count("channel 1: 21") < 2:
        failures.append("the readings were not shown")
    if channels == 2 and "channel 2: 21" not in kelvora.output():
        failures.append("channel 2's reading was not shown")

    status = kelvora.terminate()
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    closing = [frame for _, frame in module.frames()[-2:]]
    if closing != ["*Z02", "#Z02"]:
        failures.append(f"close-down {closing}, expected ['*Z02', '#Z02']")
    module.stop()
    if "Error:" in kelvora.output():
        failures.append("unexpected error boxes:\n" + kelvora.output())
    return failures


def open_refused(kelvora_program, module_program):
    module = Module(module_program)
    failures = []
    if os.geteuid() == 0:
        # Root passes file permissions; without its capabilities it does not.
        prefix = ("setpriv", "--bounding-set=-all", "--inh-caps=-all", "--")
    else:
        prefix = ()
    os.chmod(module.path, 0)
    kelvora = Kelvora(kelvora_program, "--port", module.path, prefix=prefix)
    expected = ("Error: Open_USB_Device_By_Serial_Number - Device Not Opened...\n"
                f"Cannot open {module.path}")
    if not kelvora.wait_for(expected, 10):
        failures.append("no two-line open error; the program said:\n" + kelvora.output())
    else:
        reason = kelvora.output().split(expected, 1)[1].split("\n", 1)[0]
        for part in ("Permission denied", "udev rule", "dialout", "log in again"):
            if part not in reason:
                failures.append(f"the reason line lacks {part!r}: {reason!r}")
    # The error box waits for an OK nobody gives; the end of the session
    # dismisses it, and the rest of the start-up is still reported.
    status = kelvora.terminate()
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    if "Kelvora: Temperature Controller Module not found" not in kelvora.output():
        failures.append("no demo-mode notice")
    if "caption: Kelvora    DEMO MODE" not in kelvora.output():
        failures.append("no demo caption")
    if module.frames():
        failures.append(f"frames reached a module that was never opened: {module.frames()}")
    module.stop()
    return failures


def vanishing(kelvora_program, module_program):
    # The module goes after the start-up's nine frames and one polling read.
    module = Module(module_program, "--channels", "2", "--vanish-after", "11")
    kelvora = Kelvora(kelvora_program, "--port", module.path)
    failures = []
    if not kelvora.wait_for("Error: ", 15):
        failures.append("the vanished module was not reported:\n" + kelvora.output())
    elif "Device Not Found" not in kelvora.output() and "General IO Error" not in kelvora.output():
        failures.append("unexpected error text:\n" + kelvora.output())
    # No busy loop while the box waits for the operator.
    before = kelvora.cpu_seconds()
    time.sleep(3)
    used = kelvora.cpu_seconds() - before
    if used > 0.15:
        failures.append(f"{used:.2f} s of CPU in 3 s after the module vanished")
    status = kelvora.terminate()
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    module.stop()
    return failures


def main():
    kelvora_program, module_program, scenario = sys.argv[1:4]
    if scenario == "two-channels":
        failures = running(kelvora_program, module_program, 2)
    elif scenario == "one-channel":
        failures = running(kelvora_program, module_program, 1)
    elif scenario == "open-refused":
        failures = open_refused(kelvora_program, module_program)
    elif scenario == "vanishing":
        failures = vanishing(kelvora_program, module_program)
    else:
        print(f"unknown scenario {scenario}")
        return 2
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
