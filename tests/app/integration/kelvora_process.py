"""Runs the real program offscreen and follows it through its logging
categories: readings, the caption and every message box (caption: text);
runs kelvora-cli against it."""

import atexit
import os
import signal
import subprocess
import tempfile
import time

from script_checks import wait, written_so_far

LOGGING = ("kelvora.readings.debug=true;kelvora.window.debug=true;kelvora.boxes.debug=true;"
           "kelvora.run.debug=true")


class Kelvora:
    # Every program started, so that none outlives a scenario that ends early:
    # left waiting for its module, it would hold the port's lock in /run/lock
    # against every later run on the machine.
    started = []

    def __init__(self, program, *arguments, prefix=(), headless=False, runtime=None,
                 extra_env=None, config=None, home=None):
        self.stderr = tempfile.TemporaryFile(mode="w+")
        # Settings, logs and state in a folder of this run's own, unless the
        # test gives one (a restart finds what the run before it left).
        self.home = home or tempfile.TemporaryDirectory()
        # ... and a runtime folder of its own for its control socket, unless
        # the test gives one (to reach it, or to run two side by side).
        self.runtime = runtime or os.path.join(self.home.name, "runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, QT_LOGGING_RULES=LOGGING, QT_MESSAGE_PATTERN="%{message}",
                   XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home.name, "config"),
                   XDG_STATE_HOME=os.path.join(self.home.name, "state"),
                   XDG_RUNTIME_DIR=self.runtime)
        env.update(extra_env or {})
        if config is not None:
            # The operator's settings file, as the Alarms dialog would leave it.
            folder = os.path.join(env["XDG_CONFIG_HOME"], "kelvora")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "kelvora.conf"), "w") as settings:
                settings.write(config)
        if headless:
            # Nothing may need a display.
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                env.pop(name, None)
            arguments = ("--headless", *arguments)
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"
        self.process = subprocess.Popen([*prefix, program, *arguments], env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        Kelvora.started.append(self)

    def output(self):
        return written_so_far(self.stderr)

    def wait_for(self, text, seconds):
        """True once `text` appears in what the program logged."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.output():
                return True
            if self.process.poll() is not None:
                return text in self.output()
            time.sleep(0.05)
        return False

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wakeups(self):
        """The program's threads that are not asleep, and the times its
        threads have been woken and put off the processor so far."""
        awake, switches = 0, 0
        tasks = f"/proc/{self.process.pid}/task"
        for task in os.listdir(tasks):
            try:
                with open(os.path.join(tasks, task, "status")) as status:
                    for line in status:
                        name, _, value = line.partition(":")
                        if name == "State" and value.split()[0] not in ("S", "D"):
                            awake += 1
                        elif name in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                            switches += int(value)
            except FileNotFoundError:
                awake += 1  # a thread that came and went
        return awake, switches

    def asleep(self, looks=3, step=0.1, seconds=10):
        """True once every thread of the program is asleep in the kernel and
        none has been woken between `looks` looks `step` s apart: it waits on
        events only. A program that spins or polls on a short timer never is."""
        seen = []

        def quiet():
            seen.append(self.wakeups())
            last = seen[-looks:]
            return len(last) == looks and all(awake == 0 for awake, _ in last) and \
                len({switches for _, switches in last}) == 1
        return wait(quiet, seconds, step)

    def terminate(self, seconds=5, sig=signal.SIGTERM):
        """SIGTERM, as at the end of a session (or another signal); returns
        the exit status, or "hung"."""
        self.process.send_signal(sig)
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return "hung"


def cli(cli_program, runtime, *arguments, timeout=30):
    """(exit status, standard output, standard error) of kelvora-cli, run
    against the Kelvora whose runtime folder is `runtime`."""
    done = subprocess.run([cli_program, *arguments], capture_output=True, text=True,
                          timeout=timeout, env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
    return done.returncode, done.stdout.strip(), done.stderr.strip()


@atexit.register
def end_those_left_running():
    for kelvora in Kelvora.started:
        if kelvora.process.poll() is None:
            kelvora.terminate()
