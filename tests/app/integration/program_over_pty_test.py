#!/usr/bin/python3
"""The program end to end over the Linux serial backend: build/kelvora --port
<pty> against the virtual module program on a pseudo-terminal.

    program_over_pty_test.py KELVORA VIRTUAL_MODULE SCENARIO

Scenarios: two-channels, one-channel, headless-two-channels,
headless-one-channel, headless-waiting, open-refused, vanishing, replugging,
replugging-as-another, killed-while-recording, port-in-use. The one-channel
runs end with SIGHUP, the others with SIGTERM."""

import atexit
import csv
import os
import signal
import subprocess
import sys
import tempfile
import time

from kelvora_process import Kelvora
from script_checks import run_scenario, wait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from logind_mock import logind_mock  # noqa: E402

# The lock the program takes while a real module is open.
SLEEP_LOCK = ("sleep:idle", "Kelvora", "A temperature controller module is connected and being run",
              "block")

# Time for the waits to pass on a loaded machine, beyond what they must be.
# The module notes a frame when it reads it, so scheduling on a busy machine
# moves single frames both ways.
LATE_MS = 150
EARLY_MS = 60


class Module:
    # Every module started, so that none outlives a scenario that ends early.
    started = []

    def __init__(self, program, *options):
        self.log = tempfile.NamedTemporaryFile(mode="r", suffix=".log")
        # Kelvora is given a link of the test's own, never /dev/pts/N: a run
        # left waiting for a module that went would otherwise open the next
        # terminal that gets the same number, another test's module.
        self.folder = tempfile.TemporaryDirectory()
        link = () if "--link" in options else ("--link", os.path.join(self.folder.name, "tty"))
        self.process = subprocess.Popen([program, "--log", self.log.name, *link, *options],
                                        stdout=subprocess.PIPE, text=True)
        Module.started.append(self)
        # The terminal's path, printed again each time the module comes back;
        # the path to open is the link.
        self.terminal = self.process.stdout.readline().strip()
        self.path = link[1] if link else self.terminal
        # Its log's clock starts about now: the frames' times on this one
        # are started + ms (late by the time the path took to come).
        self.started = time.monotonic()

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


@atexit.register
def stop_modules_left_running():
    for module in Module.started:
        if module.process.poll() is None:
            module.process.terminate()
            try:
                module.process.wait(5)
            except subprocess.TimeoutExpired:
                module.process.kill()
                module.process.wait()


def check_sequence(frames, expected, failures):
    """expected: (frame, ms after the previous frame, or a tuple of the
    gaps allowed, or None)."""
    names = [frame for _, frame in frames[:len(expected)]]
    if names != [frame for frame, _ in expected]:
        failures.append(f"frames {names}, expected {[frame for frame, _ in expected]}")
        return
    for i, (frame, gap) in enumerate(expected):
        if gap is None:
            continue
        measured = frames[i][0] - frames[i - 1][0]
        allowed = gap if isinstance(gap, tuple) else (gap,)
        if not any(g - EARLY_MS <= measured <= g + LATE_MS for g in allowed):
            failures.append(f"{frames[i - 1][1]} to {frame}: {measured} ms, expected {gap} ms")


# After a set-point frame the program polls for the 4-byte reply, then every
# 100 ms: the next frame follows at once when the reply was there at the first
# poll (a slow machine), else after two polls.
REPLY = (0, 200)
# Polling starts 2 s after the last set-point reply.
FIRST_POLL = (2000, 2200)
# The frames of a start-up, as (frame, ms after the previous one), for a
# module on a pty (no USB description: not heat-and-cool) whose set point is
# the 20.0 of the field.
START_UP_TWO_CHANNELS = [("#X01", None), ("*X01", 350), ("#X01", 200), ("*R01", 450),
                         ("*R02", 300), ("*P01200096", 300), ("#P01200096", REPLY),
                         ("*P022000C8", REPLY), ("#P022000C8", REPLY), ("*X01", FIRST_POLL),
                         ("#X01", 200), ("*X01", 1800), ("#X01", 200)]
# One channel, no usable lower limit, upper limit 15.0: 20.0 becomes 15.0.
START_UP_ONE_CHANNEL_CLAMPED = [("#X01", None), ("*X01", 350), ("*R01", 450), ("*R02", 300),
                                ("*P01200064", 300), ("*X01", FIRST_POLL), ("*X01", 2000),
                                ("*X01", 2000)]
# The caption of a module on a pty when its model is not named: it has no USB
# description, and the caption says how it is sent set points.
PTY_CAPTION = "caption: Kelvora    unknown model (treated as a heater)"
# The module goes with the eleventh frame: the first poll's channel-2 read.
FIRST_LIFE = 11
GONE_SECONDS = 3


def running(kelvora_program, module_program, channels, headless=False):
    module = Module(module_program, "--channels", str(channels))
    kelvora = Kelvora(kelvora_program, "--port", module.path, headless=headless)
    failures = []
    # Start-up: the probe, the first reading, the limits, the first set point
    # (20.0 on a model with no USB description: not heat-and-cool), then
    # polling every 2000 ms.
    if channels == 2:
        expected = START_UP_TWO_CHANNELS
    else:
        expected = [("#X01", None), ("*X01", 350), ("*R01", 450), ("*R02", 300),
                    ("*P01200096", 300), ("*P022000C8", REPLY), ("*X01", FIRST_POLL),
                    ("*X01", 2000), ("*X01", 2000)]
    frames = module.wait_for_frames(len(expected), 15)
    check_sequence(frames, expected, failures)
    if kelvora.output().count("channel 1: 21") < 2:
        failures.append("the readings were not shown")
    if channels == 2 and "channel 2: 21" not in kelvora.output():
        failures.append("channel 2's reading was not shown")

    # The one-channel run ends as when its terminal goes away.
    sig = signal.SIGHUP if channels == 1 else signal.SIGTERM
    status = kelvora.terminate(sig=sig)
    if status != 0:
        failures.append(f"exit status after {sig.name}: {status}")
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


def last_set_state(output):
    """The last "Set enabled" or "Set disabled" the window logged."""
    states = [line for line in output.splitlines() if line in ("Set enabled", "Set disabled")]
    return states[-1] if states else None


def replugging(kelvora_program, module_program, comes_back_as=None):
    """Unplugged after the first poll, back GONE_SECONDS later behind the
    same link: one box, a window that says so, then the start-up again. The
    sleep lock is held while the module is open, and only then."""
    failures = []

    def lock(expected, when):
        if not logind.wait_for_inhibitors(expected, 5):
            failures.append(f"sleep locks {when}: {logind.inhibitors()}, expected {expected}")

    with tempfile.TemporaryDirectory() as folder, logind_mock() as logind:
        link = os.path.join(folder, "kelvora")
        options = ["--channels", "2", "--vanish-after", str(FIRST_LIFE), "--link", link,
                   "--replug-after", str(GONE_SECONDS)]
        if comes_back_as:
            options += ["--replug-with", comes_back_as]
        module = Module(module_program, *options)
        kelvora = Kelvora(kelvora_program, "--port", link)
        if kelvora.wait_for("link: running", 15):
            lock([SLEEP_LOCK], "while running")
        # The run says so first, then the window.
        if not kelvora.wait_for(f"{PTY_CAPTION} - disconnected", 15):
            failures.append("the loss was not shown:\n" + kelvora.output())
            kelvora.terminate()
            module.stop()
            return failures
        gone = kelvora.output()
        lock([], "while the module is away")
        expected = START_UP_ONE_CHANNEL_CLAMPED if comes_back_as else START_UP_TWO_CHANNELS
        frames = module.wait_for_frames(FIRST_LIFE + len(expected), 15)
        back = kelvora.output()
        lock([SLEEP_LOCK], "after the return")
        status = kelvora.terminate()
        lock([], "after the program ended")
        module.stop()

    # The link lost is an alarm from the first start: the caption names it too,
    # and is as it was once the module is back.
    if f"{PTY_CAPTION} - disconnected, waiting for the module - link lost alarm\n" not in gone:
        failures.append("the caption did not say the module is disconnected:\n" + gone)
    captions = [line for line in back.splitlines() if line.startswith("caption: ")]
    if not captions or captions[-1] != PTY_CAPTION:
        failures.append(f"the caption after the return: {captions[-1:]}")
    if last_set_state(gone) != "Set disabled":
        failures.append("Set was not disabled when the module went:\n" + gone)
    # One box for the loss, with the failing call's text, and none since.
    boxes = [line for line in back.splitlines() if line.startswith("Error: ")]
    if len(boxes) != 1 or "Device Not Found" not in boxes[0]:
        failures.append(f"boxes while the module was away: {boxes}")
    check_sequence(frames[FIRST_LIFE:], expected, failures)
    # The program noticed the new terminal behind the link at once.
    if len(frames) > FIRST_LIFE:
        vanished_at = frames[FIRST_LIFE - 1][0]
        latency = frames[FIRST_LIFE][0] - vanished_at - GONE_SECONDS * 1000
        if latency > 500:
            failures.append(f"{latency} ms from the module's return to the first frame")
    if last_set_state(back) != "Set enabled":
        failures.append("Set was not enabled again on the return:\n" + back)
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    return failures


def vanishing(kelvora_program, module_program):
    """A module that never comes back: no further boxes, no busy waiting, and
    closing exits at once without a close-down."""
    # Behind a link of its own: the terminal's number is free once the module
    # has gone, and a test running beside this one may get it, which this
    # Kelvora would rightly take for its module coming back.
    folder = tempfile.TemporaryDirectory()
    link = os.path.join(folder.name, "kelvora")
    module = Module(module_program, "--channels", "2", "--vanish-after", str(FIRST_LIFE),
                    "--link", link)
    kelvora = Kelvora(kelvora_program, "--port", link)
    failures = []
    # The loss's box stays up, unanswered; nothing waits for it.
    if not kelvora.wait_for("link: disconnected", 15):
        failures.append("the loss was not noticed:\n" + kelvora.output())
    # No busy waiting: the link's path is watched through the file system's
    # events and the box waits for the operator, so the program sleeps.
    if not kelvora.asleep():
        failures.append("the program does not sleep while disconnected (threads awake, "
                        f"wake-ups): {kelvora.wakeups()}")
    started = time.monotonic()
    status = kelvora.terminate()
    took = time.monotonic() - started
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    if took > 1.0:
        failures.append(f"closing while disconnected took {took:.1f} s")
    if "close-down not sent" not in kelvora.output():
        failures.append("the log does not say why no close-down went out")
    boxes = [line for line in kelvora.output().splitlines() if line.startswith("Error: ")]
    if len(boxes) != 1:
        failures.append(f"boxes: {boxes}")
    module.stop()
    return failures


def killed_while_recording(kelvora_program, module_program):
    """SIGKILL mid-run: every reading the window had shown is in the log,
    and every line in it is whole."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "run.csv")
        module = Module(module_program, "--channels", "2")
        kelvora = Kelvora(kelvora_program, "--port", module.path, "--log", log)
        deadline = time.monotonic() + 20
        while kelvora.output().count("channel 2: ") < 6 and time.monotonic() < deadline:
            time.sleep(0.05)
        # Killed once the next exchange has begun, whatever it is doing then.
        heard = len(module.frames())
        wait(lambda: len(module.frames()) > heard, 5)
        kelvora.process.kill()
        kelvora.process.wait(5)
        module.stop()
        with open(log, newline="", encoding="utf-8") as file:
            text = file.read()

    # What the window showed: channel 1 then channel 2 of each exchange; an
    # exchange the kill cut short showed channel 1 only and is not a reading.
    shown = []
    for line in kelvora.output().splitlines():
        if line.startswith("channel 1: "):
            shown.append([line[len("channel 1: "):].replace("\u00b0C", "")])
        elif line.startswith("channel 2: ") and shown:
            shown[-1].append(line[len("channel 2: "):].replace("\u00b0C", ""))
    shown = [pair for pair in shown if len(pair) == 2]

    if not text.endswith("\n"):
        failures.append(f"the log ends in the middle of a line: {text[-80:]!r}")
    rows = list(csv.reader(text.splitlines()))
    if not rows or rows[0] != ["time_utc", "elapsed_s", "channel1_C", "channel2_C", "setpoint_C",
                               "event"]:
        failures.append(f"header {rows[:1]}")
    broken = [row for row in rows if len(row) != 6]
    if broken:
        failures.append(f"lines that are not whole: {broken}")
    logged = [[row[2], row[3]] for row in rows[1:] if len(row) == 6 and not row[5]]
    if len(shown) < 6:
        failures.append(f"only {len(shown)} readings were shown:\n" + kelvora.output())
    if logged[:len(shown)] != shown:
        failures.append(f"shown {shown}, logged {logged}")
    return failures


def headless_waiting(kelvora_program, module_program):
    """Without a window and without a module: it says that it waits, then
    starts up when the module appears behind the --port path."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        link = os.path.join(folder, "kelvora")
        kelvora = Kelvora(kelvora_program, "--port", link, headless=True)
        if not kelvora.wait_for(f"kelvora: waiting for the module ({link})", 10):
            failures.append("it did not say that it waits:\n" + kelvora.output())
        module = Module(module_program, "--channels", "1", "--link", link)
        frames = module.wait_for_frames(6, 10)
        status = kelvora.terminate()
        module.stop()
    names = [frame for _, frame in frames[:5]]
    if names != ["#X01", "*X01", "*R01", "*R02", "*P01200096"]:
        failures.append(f"frames {names} once the module appeared")
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    return failures


def port_in_use(kelvora_program, module_program):
    """A second Kelvora on a module another one has: it says that the port is
    in use and by which run, rather than that the module is not there."""
    failures = []
    module = Module(module_program, "--channels", "1")
    runtime = tempfile.TemporaryDirectory()
    first = Kelvora(kelvora_program, "--port", module.path, "--name", "first", "--no-log",
                    headless=True, runtime=runtime.name)
    try:
        if not first.wait_for("link: running", 15):
            return ["the first run did not start:\n" + first.output()]
        second = Kelvora(kelvora_program, "--port", module.path, "--name", "second", "--no-log",
                         headless=True, runtime=runtime.name)
        said = f"the port is in use by Kelvora run first (PID {first.process.pid})"
        if not second.wait_for("link: disconnected", 15) or said not in second.output():
            failures.append(f"the second run did not say {said!r}:\n" + second.output())
        if "not there yet" in second.output():
            failures.append("the second run said the module is not there:\n" + second.output())
        if second.terminate() != 0:
            failures.append("the second run's exit status after SIGTERM")
        if "link: running" not in first.output() or "link: disconnected" in first.output():
            failures.append("the first run was disturbed:\n" + first.output())
    finally:
        first.terminate()
        module.stop()
    return failures


def main():
    kelvora_program, module_program, scenario = sys.argv[1:4]
    return run_scenario({
        "two-channels": lambda: running(kelvora_program, module_program, 2),
        "one-channel": lambda: running(kelvora_program, module_program, 1),
        "headless-two-channels":
            lambda: running(kelvora_program, module_program, 2, headless=True),
        "headless-one-channel":
            lambda: running(kelvora_program, module_program, 1, headless=True),
        "headless-waiting": lambda: headless_waiting(kelvora_program, module_program),
        "open-refused": lambda: open_refused(kelvora_program, module_program),
        "vanishing": lambda: vanishing(kelvora_program, module_program),
        "killed-while-recording": lambda: killed_while_recording(kelvora_program, module_program),
        "port-in-use": lambda: port_in_use(kelvora_program, module_program),
        "replugging": lambda: replugging(kelvora_program, module_program),
        "replugging-as-another": lambda: replugging(
            kelvora_program, module_program, comes_back_as="--channels 1 --limits -199.9:15"),
    }, scenario)


if __name__ == "__main__":
    sys.exit(main())
