#!/usr/bin/python3
"""Where the program writes, gone bad: build/kelvora --headless --port <pty>
against the virtual module program, with its log on a FIFO or its standard
error into a pipe, and the reader of either not there or leaving. The program
goes on polling, and SIGTERM still sends the module its close-down.

    program_outputs_test.py KELVORA VIRTUAL_MODULE SCENARIO

Scenarios: log-fifo-unread (nobody reads the FIFO when it starts),
log-fifo-reader-leaves (the reader goes after a few lines),
stderr-reader-leaves (kelvora --headless ... 2>&1 | head -1), log-held (a
second and a third run, one with a window, given the first one's --log)."""

import os
import signal
import subprocess
import sys
import tempfile
import time

from kelvora_process import Kelvora, LOGGING

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_over_pty_test import Module  # noqa: E402
from script_checks import run_scenario  # noqa: E402

CLOSE_DOWN = ["*Z02", "#Z02"]


def polls(module):
    return sum(1 for _, frame in module.frames() if frame == "*X01")


def wait_for_polls(module, count, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and polls(module) < count:
        time.sleep(0.05)
    return polls(module) >= count


def ended_with_close_down(status, module, failures):
    if status != 0:
        failures.append(f"exit status after SIGTERM: {status}")
    closing = [frame for _, frame in module.frames()[-2:]]
    if closing != CLOSE_DOWN:
        failures.append(f"the module's last frames {closing}, expected the close-down {CLOSE_DOWN}")


def log_fifo_unread(kelvora_program, module_program):
    """A FIFO that nobody reads: refused at once, the run goes on."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        fifo = os.path.join(folder, "log.fifo")
        os.mkfifo(fifo)
        module = Module(module_program, "--channels", "2")
        kelvora = Kelvora(kelvora_program, "--port", module.path, "--log", fifo, headless=True)
        expected = (f"Recording to {fifo} could not start: it is a FIFO (named pipe) that no "
                    "program reads")
        if not kelvora.wait_for(expected, 10):
            failures.append("no word of the unread FIFO:\n" + kelvora.output())
        if not wait_for_polls(module, 3, 15):
            failures.append("the run did not poll")
        ended_with_close_down(kelvora.terminate(), module, failures)
        module.stop()
    return failures


def log_fifo_reader_leaves(kelvora_program, module_program):
    """The log's reader reads a few lines and goes: the recording ends as on a
    failed write, said once, and nothing else does."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        fifo = os.path.join(folder, "log.fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        module = Module(module_program, "--channels", "2")
        kelvora = Kelvora(kelvora_program, "--port", module.path, "--log", fifo, headless=True)
        received = b""
        deadline = time.monotonic() + 15
        while received.count(b"\n") < 4 and time.monotonic() < deadline:
            try:
                chunk = os.read(reader, 4096)
            except BlockingIOError:
                chunk = b""
            received += chunk
            if not chunk:
                # Nothing written yet, or no writer yet (the read says end of
                # file then, at once): look again after a step.
                time.sleep(0.05)
        os.close(reader)
        if not received.startswith(b"time_utc,elapsed_s,"):
            failures.append(f"the FIFO's reader got {received[:80]!r}")
        polled = polls(module)
        if not wait_for_polls(module, polled + 3, 15):
            failures.append("the run stopped polling when the log's reader left:\n"
                            + kelvora.output())
        stopped = f"Recording to {fifo} stopped: Broken pipe"
        if kelvora.output().count(stopped) != 1:
            failures.append(f"not said once that the recording stopped:\n{kelvora.output()}")
        ended_with_close_down(kelvora.terminate(), module, failures)
        module.stop()
    return failures


def stderr_reader_leaves(kelvora_program, module_program):
    """kelvora --headless ... 2>&1 | head -1: its messages go nowhere once
    head has gone, and the run goes on."""
    failures = []
    module = Module(module_program, "--channels", "2")
    with tempfile.TemporaryDirectory() as home:
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, QT_LOGGING_RULES=LOGGING, QT_MESSAGE_PATTERN="%{message}",
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_STATE_HOME=os.path.join(home, "state"), XDG_RUNTIME_DIR=runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        shell = subprocess.Popen(
            ["/bin/sh", "-c", 'exec "$0" --headless --port "$1" --no-log 2>&1 | head -1',
             kelvora_program, module.path],
            env=env, stdout=subprocess.PIPE, start_new_session=True)
        first = shell.stdout.readline()
        if not first:
            failures.append("head saw no line")
        # head has gone; the readings go on being logged into the broken pipe.
        polled = polls(module)
        running = wait_for_polls(module, polled + 3, 15)
        pid = subprocess.run(["pgrep", "-s", str(shell.pid), "-f", "--", "kelvora --headless"],
                             capture_output=True, text=True).stdout.split()
        if not running or not pid:
            failures.append("kelvora stopped when its standard error broke")
            os.killpg(shell.pid, signal.SIGKILL)
            shell.wait()
        else:
            os.kill(int(pid[0]), signal.SIGTERM)
            try:
                shell.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(shell.pid, signal.SIGKILL)
                failures.append("kelvora did not end on SIGTERM")
            closing = [frame for _, frame in module.frames()[-2:]]
            if closing != CLOSE_DOWN:
                failures.append(f"the module's last frames {closing}, expected {CLOSE_DOWN}")
    module.stop()
    return failures


def log_held(kelvora_program, module_program):
    """Runs side by side given one --log: the first records to it, and the
    others, with a window or without, are refused with a sentence naming the
    first; its log holds its own lines alone."""
    failures = []
    runtime = tempfile.mkdtemp()
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "shared.csv")
        modules = [Module(module_program, "--channels", "2") for _ in range(3)]
        first = Kelvora(kelvora_program, "--port", modules[0].path, "--name", "oven-a",
                        "--log", log, headless=True, runtime=runtime)
        if not first.wait_for("recording to " + log, 15):
            failures.append("the first run did not record:\n" + first.output())
        refused = (f"Recording to {log} could not start: Kelvora \"oven-a\" "
                   f"(process {first.process.pid}) is recording to it")
        others = {"without a window": Kelvora(kelvora_program, "--port", modules[1].path,
                                              "--name", "oven-b", "--log", log, headless=True,
                                              runtime=runtime),
                  "with a window": Kelvora(kelvora_program, "--port", modules[2].path,
                                           "--name", "oven-c", "--log", log, runtime=runtime)}
        for how, other in others.items():
            if not other.wait_for(refused, 15):
                failures.append(f"the run {how} was not refused in words naming the first:\n"
                                + other.output())
        if not wait_for_polls(modules[1], 3, 15) or not wait_for_polls(modules[2], 3, 15):
            failures.append("a refused run stopped polling")
        polled = polls(modules[0])
        wait_for_polls(modules[0], polled + 2, 15)
        for other in others.values():
            other.terminate()
        ended_with_close_down(first.terminate(), modules[0], failures)
        for module in modules:
            module.stop()

        # One run's lines: its elapsed time never goes back, and every
        # reading has both channels of its module.
        with open(log) as recorded:
            lines = recorded.read().splitlines()
        elapsed = [float(line.split(",")[1]) for line in lines[1:]]
        if elapsed != sorted(elapsed):
            failures.append("the log's elapsed times go back:\n" + "\n".join(lines))
        readings = [line.split(",") for line in lines[1:] if line.endswith(",")]
        if len(readings) < 3 or any(not cells[2] or not cells[3] for cells in readings):
            failures.append("the log's readings are not all the first run's:\n"
                            + "\n".join(lines))
        if sum(1 for line in lines if '"recording started"' in line) != 1:
            failures.append("more than one recording started in the log:\n" + "\n".join(lines))
    return failures


def main():
    kelvora_program, module_program, scenario = sys.argv[1:4]
    scenarios = {"log-fifo-unread": log_fifo_unread,
                 "log-fifo-reader-leaves": log_fifo_reader_leaves,
                 "stderr-reader-leaves": stderr_reader_leaves, "log-held": log_held}
    return run_scenario(scenarios, scenario, kelvora_program, module_program)


if __name__ == "__main__":
    sys.exit(main())
