"""Kelvora as a PyMeasure instrument: a running Kelvora's control protocol
(IEEE 488.2 message exchange with SCPI commands) on its local socket or, with
``kelvora --listen``, over TCP."""

import collections
import logging
import math
import time

from pymeasure.instruments import Instrument
from pymeasure.instruments.validators import strict_discrete_set, strict_range

from .errors import (CannotSettleError, ModuleLostError, NotSettledError,
                     UnexpectedResponseError, parse_error_entry)
from .runs import choose_run_socket, control_socket_path
from .unix_socket_adapter import UnixSocketAdapter

log = logging.getLogger(__name__)
log.addHandler(logging.NullHandler())

# SCPI's not-a-number: what Kelvora answers where it has no number.
NOT_A_NUMBER = 9.91e37

# The longest message Kelvora takes, in bytes of UTF-8 without its line end;
# a longer one, or one with a control character, ends the connection.
MAX_MESSAGE_BYTES = 256

# The QUEStionable register's module bit: the module lost or silent.
_QUESTIONABLE_MODULE = 512

# What the settle wait asks each time, in one message.
_SETTLE_POLL = "SOUR:TEMP:SETT?;:STAT?;:STAT:QUES?;:MEAS:TEMP?;:SOUR:TEMP?"

_ON_OFF = {True: 1, False: 0}

ProgramStatus = collections.namedtuple(
    "ProgramStatus", "state step steps step_seconds_left seconds_left")
ProgramStatus.__doc__ = """Where the set-point program stands.

``state``: ``"IDLE"``, ``"WAITING"`` (for the module), ``"RUNNING"`` or
``"PAUSED"``; ``step``: the step, from 1 (0 when idle); ``steps``: the number
of steps; ``step_seconds_left`` and ``seconds_left``: the seconds left in the
step and in the whole program, None where a wait makes them unknown."""

ProgramStep = collections.namedtuple("ProgramStep", "kind target words")
ProgramStep.__doc__ = """The step under way: ``kind`` ``"RAMP"``, ``"HOLD"``,
``"WAIT"`` or ``"NONE"``; ``target`` the set point it goes to (None when no
step is under way); ``words`` the step in words."""


def _reading(value):
    """A temperature as Kelvora answers it: None for 9.91E+37."""
    if isinstance(value, str):
        raise UnexpectedResponseError(f"not a number: {value!r}")
    return None if value >= NOT_A_NUMBER else value


def _readings(values):
    if not isinstance(values, list):
        values = [values]
    return tuple(_reading(value) for value in values)


def _finite(value, values=()):
    """A validator: ``value`` as a float, when it is a finite number."""
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"not a number: {value!r}") from None
    if not math.isfinite(number):
        raise ValueError(f"not a finite number: {value!r}")
    return number


def _positive(value, values=()):
    """A validator: a finite number above 0."""
    number = _finite(value)
    if number <= 0:
        raise ValueError(f"Value of {number:g} is not above 0")
    return number


def _whole_range(value, values):
    """A validator: a whole number within ``values``."""
    number = _finite(value)
    if number != int(number):
        raise ValueError(f"Value of {number:g} is not a whole number")
    return int(strict_range(int(number), values))


def _tolerance(value, values=()):
    """A validator: ``band`` or ``(band, seconds)``, the band 0 to 100 °C and
    the seconds whole, 0 to 86400."""
    if isinstance(value, (tuple, list)):
        if len(value) != 2:
            raise ValueError(f"not (band, seconds): {value!r}")
        band, seconds = value
        return (strict_range(_finite(band), (0, 100)), _whole_range(seconds, (0, 86400)))
    return (strict_range(_finite(value), (0, 100)),)


def _tolerance_text(value):
    return ",".join(f"{part:g}" for part in value)


def _set_point_text(value):
    # All the digits the caller gave: Kelvora rounds to tenths as its window
    # rounds a typed value (half away from zero).
    return repr(float(value))


def _tolerance_reply(values):
    """(band, seconds) of SOUR:TEMP:TOL?."""
    if not isinstance(values, list) or len(values) != 2 or any(
            isinstance(value, str) for value in values):
        raise UnexpectedResponseError(f"not <band>,<seconds>: {values!r}")
    return values[0], int(values[1])


def _alarms(values):
    """The alarms active now, from ALARm?: [] for NONE."""
    if not isinstance(values, list):
        values = [values]
    return [] if values == ["NONE"] else list(values)


def _program_status(values):
    if not isinstance(values, list) or len(values) != 5 or any(
            isinstance(value, str) for value in values[1:]):
        raise UnexpectedResponseError(f"not a program status: {values!r}")
    state, step, steps, step_left, left = values
    return ProgramStatus(str(state), int(step), int(steps),
                         None if step_left < 0 else int(step_left),
                         None if left < 0 else int(left))


def _quoted(text):
    """A string parameter, in double quotes, a quote inside doubled."""
    return '"' + text.replace('"', '""') + '"'


def _unquoted(text):
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'":
        return text[1:-1].replace(text[0] * 2, text[0])
    return text


def check_message(message):
    """Raises ValueError for a message Kelvora would not take as one line:
    more than 256 bytes of UTF-8, or a control character other than TAB
    (LF and CR included). Kelvora closes the connection of a client that
    sends one, so it is never sent."""
    if not isinstance(message, str):
        raise TypeError(f"a message is a str, not {type(message).__name__}")
    for character in message:
        point = ord(character)
        if (point < 0x20 and character != "\t") or 0x7F <= point <= 0x9F:
            raise ValueError(f"a control character (U+{point:04X}) in the message {message!r}")
    try:
        size = len(message.encode("utf-8"))
    except UnicodeEncodeError as error:
        raise ValueError(f"the message {message!r} cannot be sent as UTF-8: {error}") from None
    if size > MAX_MESSAGE_BYTES:
        raise ValueError(f"the message is {size} bytes long; Kelvora takes at most "
                         f"{MAX_MESSAGE_BYTES}: {message[:40]!r}...")
    return message


def _alarm_threshold(command, what):
    return Instrument.control(
        f"{command}?", f"{command} %g",
        f""" A floating point property that controls {what} in °C, from -100.0
        to 1000.0 (rounded to tenths). Setting it turns the alarm on; reading
        it gives the limit whether the alarm is on or not. """,
        validator=strict_range, values=(-100.0, 1000.0))


def _alarm_switch(command, what):
    return Instrument.control(
        f"{command}?", f"{command} %d",
        f""" A boolean property that controls whether {what} is on. """,
        validator=strict_discrete_set, values=_ON_OFF, map_values=True)


class Kelvora(Instrument):
    """ Represents a running Kelvora, the program that watches and sets a USB
    temperature controller module (one or two channels, heat-only or
    heat-and-cool), and provides a high-level interface to it through its
    control protocol.

    Open it by a VISA address, for a Kelvora started with ``--listen``
    (through pyvisa-py, with LF as the termination both ways), or by its run
    name on this machine, through its local control socket:

    .. code-block:: python

        oven = Kelvora("TCPIP::127.0.0.1::5025::SOCKET")
        oven = Kelvora.local()              # the run without a name, or the only one
        oven = Kelvora.local("bench")       # the run started with --name bench

        print(oven.temperature_1)           # 21.5, or None without a reading
        oven.setpoint = 37.0                # Kelvora's Set: rounded, clamped, sent
        print(oven.check_errors())          # [(-222, 'Data out of range;clamped to 100.0')], or []
        oven.tolerance = (0.5, 60)          # settled: within ±0.5 °C for 60 s
        oven.wait_until_settled(timeout=1800)
        oven.close()

    Each connection is an instrument session of its own: its own error
    queue, status registers and settling tolerance. What the module does
    (set point, readings, program, alarm settings) is shared with the
    window, the web page and every other client.

    :meth:`shutdown` changes nothing on the module: the temperature stays
    where the operator (or a script) set it.

    :param adapter: a VISA resource name such as
        ``"TCPIP::127.0.0.1::5025::SOCKET"``, or a PyMeasure adapter (such as
        :class:`~kelvora.UnixSocketAdapter`)
    :param name: the instrument's name in PyMeasure's log
    :param kwargs: for a VISA resource name, passed to PyMeasure's
        ``VISAAdapter``: ``visa_library`` (``"@py"``, pyvisa-py, by default),
        ``timeout`` (in ms, 15000 by default: a set point takes 2 s to go
        out), ``read_termination`` and ``write_termination`` (``"\\n"``)
    """

    def __init__(self, adapter, name="Kelvora", **kwargs):
        if isinstance(adapter, str):
            kwargs.setdefault("visa_library", "@py")
            kwargs.setdefault("read_termination", "\n")
            kwargs.setdefault("write_termination", "\n")
            kwargs.setdefault("timeout", 15000)
        super().__init__(adapter, name, includeSCPI=True, **kwargs)

    @classmethod
    def local(cls, name=None, timeout=15.0):
        """ Opens the Kelvora running on this machine through its local
        control socket, ``$XDG_RUNTIME_DIR/kelvora/control`` or
        ``$XDG_RUNTIME_DIR/kelvora/NAME/control``.

        :param name: the run's name (``kelvora --name NAME``, or its
            module's USB port when several modules are attached); None for
            the run without a name when it runs, else the only run there is
            (as kelvora-cli chooses without ``--name``)
        :param timeout: seconds to wait for a response
        :raises ConnectionError: when no Kelvora serves that socket
        :raises kelvora.SeveralRunsError: without a name, when several named
            runs and none without a name are running
        :raises ValueError: for a name that cannot be a run's
        """
        path = choose_run_socket() if name is None else control_socket_path(name)
        return cls(UnixSocketAdapter(path, timeout=timeout))

    # The exchange: every message is checked before it goes out.

    def write(self, command):
        """ Writes a message of commands; Kelvora answers nothing to it.

        :raises ValueError: for a message Kelvora would not take (see
            :func:`check_message`)
        """
        super().write(check_message(command))

    def ask(self, command):
        """ Writes a message with queries and returns its response line (the
        responses of several queries joined by ``;``). """
        return super().ask(check_message(command))

    def values(self, command, **kwargs):
        """ Writes a message with queries and returns its response as a list
        of values, as PyMeasure's adapters make it. """
        return super().values(check_message(command), **kwargs)

    def close(self):
        """ Closes the connection. Nothing changes on the module. """
        close = getattr(self.adapter, "close", None)
        if close is not None:
            close()
        elif getattr(self.adapter, "connection", None) is not None:
            self.adapter.connection.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def shutdown(self):
        """ Marks the instrument shut down. Nothing is sent: the module keeps
        its set point, as the operator would expect of a temperature that a
        measurement left in place. """
        super().shutdown()

    # Readings.

    temperature_1 = Instrument.measurement(
        "MEAS:TEMP1?",
        """ Reads the last reading of channel 1 in °C (a new one every 2 s),
        or None when there is none: an open sensor, no fresh reading (the run
        starting, the module disconnected or not responding, demo mode). No
        fresh reading also leaves -230 in the error queue. """,
        get_process=_reading)

    temperature_2 = Instrument.measurement(
        "MEAS:TEMP2?",
        """ Reads the last reading of channel 2 in °C, or None as for
        :attr:`temperature_1`; also None for a one-channel module, which
        leaves -241 in the error queue. """,
        get_process=_reading)

    link_state = Instrument.measurement(
        "STAT?",
        """ Reads the state of Kelvora's link to the module: ``"RUNNING"``,
        ``"NOT_RESPONDING"``, ``"DISCONNECTED"``, ``"DEMO"``, ``"STARTING"``,
        ``"START_UP_FAILED"`` or ``"CLOSED"``. """,
        cast=str)

    # The set point.

    setpoint = Instrument.control(
        "SOUR:TEMP?", "SOUR:TEMP %s;*WAI",
        """ A floating point property that controls the set point in °C.
        Setting it is Kelvora's Set action, as from the window: the value is
        rounded to tenths (half away from zero), clamped to the module's
        limits (:attr:`setpoint_limits`; a clamped value still goes out, and
        -222 ``clamped to ...`` goes to the error queue) and sent after Set's
        2-second pause. The property returns at once; the next query waits
        until the set point has gone out to the module (or was refused: see
        :meth:`check_errors`). Reading it gives the set point last sent,
        whoever sent it, or None before any was. """,
        validator=_finite, set_process=_set_point_text, get_process=_reading)

    setpoint_limits = Instrument.measurement(
        "SOUR:TEMP:LIM?",
        """ Reads the module's set-point limits in °C as ``(lower, upper)``,
        each None while not known (before the module has told them). """,
        get_process=_readings)

    setpoint_lower_limit = Instrument.measurement(
        "SOUR:TEMP:LIM?",
        """ Reads the module's lower set-point limit in °C, or None while it
        is not known. """,
        get_process=lambda values: _readings(values)[0])

    setpoint_upper_limit = Instrument.measurement(
        "SOUR:TEMP:LIM?",
        """ Reads the module's upper set-point limit in °C, or None while it
        is not known. """,
        get_process=lambda values: _readings(values)[-1])

    tolerance = Instrument.control(
        "SOUR:TEMP:TOL?", "SOUR:TEMP:TOL %s",
        """ A property that controls this connection's settling tolerance as
        ``(band, seconds)``: channel 1 counts as settled once it has stayed
        within ±band °C (0 to 100) of the set point for that many seconds
        (whole, 0 to 86400). Set a band alone to keep the seconds. It starts
        as the "set point reached" alarm's band and time. """,
        validator=_tolerance, set_process=_tolerance_text, get_process=_tolerance_reply)

    settled = Instrument.measurement(
        "SOUR:TEMP:SETT?",
        """ Reads whether channel 1 has settled at the set point last sent: a
        boolean, True once its readings have stayed within the
        :attr:`tolerance` band for its seconds. A set point sent (by anyone,
        the same value again included), an open sensor, a missing reading
        and a lost link start the count again. """,
        cast=bool)

    ramp_rate = Instrument.control(
        "SOUR:TEMP:RAMP?", "SOUR:TEMP:RAMP %g",
        """ A floating point property that controls the rate in °C per minute
        (0.0012 to 1000; -222 beyond) at which a new set point is approached
        while ramping is on (:attr:`ramp_enabled`); shared by every way into
        the run. Needs a Kelvora that has the ramp commands; an older one
        answers -113 (see :meth:`check_errors`). """,
        validator=_positive)

    ramp_enabled = Instrument.control(
        "SOUR:TEMP:RAMP:STAT?", "SOUR:TEMP:RAMP:STAT %d",
        """ A boolean property that controls whether a new set point (from
        any entry: this one, the window, MQTT, the web page) is approached at
        :attr:`ramp_rate` rather than sent at once. While it ramps,
        :attr:`program_name` is ``"set-point ramp"`` and :attr:`setpoint` the
        set point the module has now; a later set point replaces the ramp.
        Needs a Kelvora that has the ramp commands. """,
        validator=strict_discrete_set, values=_ON_OFF, map_values=True)

    def wait_until_settled(self, timeout=3600, interval=0.5, should_stop=lambda: False):
        """ Blocks until channel 1 has settled at the set point (see
        :attr:`settled` and :attr:`tolerance`), asking every ``interval``
        seconds (Kelvora reads the module every 2 s).

        The QUEStionable events latched before the wait are read (which
        clears them), so that only a loss during the wait counts.

        :param timeout: seconds to wait at most; None for no limit
        :param interval: seconds between asks
        :param should_stop: a function that returns True when the wait should
            end early
        :returns: True once settled; False when ``should_stop`` ended it
        :raises kelvora.NotSettledError: when not settled within ``timeout``
        :raises kelvora.ModuleLostError: when the module was lost (gone from
            USB, or its controller silent) during the wait, even for a moment
        :raises kelvora.CannotSettleError: when nothing can settle: no set
            point has been sent, or the link is in demo mode, closed, or its
            start-up failed
        """
        self.ask("STAT:QUES?")
        started = time.monotonic()
        while True:
            parts = self.ask(_SETTLE_POLL).split(";")
            if len(parts) != 5:
                raise UnexpectedResponseError(f"not the five responses of {_SETTLE_POLL}: "
                                              f"{';'.join(parts)!r}")
            settled, state, questionable, reading, setpoint = parts
            try:
                questionable = int(questionable)
                reading = _reading(float(reading))
                setpoint = _reading(float(setpoint))
            except ValueError:
                raise UnexpectedResponseError(f"not numbers where {_SETTLE_POLL} gives them: "
                                              f"{';'.join(parts)!r}") from None
            if settled == "1":
                return True
            if questionable & _QUESTIONABLE_MODULE or state in ("DISCONNECTED",
                                                                "NOT_RESPONDING"):
                raise ModuleLostError("the module was lost while waiting" +
                                      ("" if state == "RUNNING" else f" ({state})"))
            if state in ("DEMO", "CLOSED", "START_UP_FAILED"):
                raise CannotSettleError(f"nothing can settle: Kelvora's link is {state}")
            if setpoint is None and state == "RUNNING":
                raise CannotSettleError("no set point has been sent: nothing to settle at")
            waited = time.monotonic() - started
            if timeout is not None and waited >= timeout:
                raise NotSettledError(
                    f"not settled within {timeout:g} s (channel 1 "
                    f"{'no reading' if reading is None else f'{reading:.1f} °C'}, set point "
                    f"{'none' if setpoint is None else f'{setpoint:.1f} °C'})")
            if should_stop():
                return False
            time.sleep(interval if timeout is None else max(0.0, min(interval, timeout - waited)))

    # The error queue.

    @property
    def error(self):
        """ Reads the oldest error in this connection's queue, and takes it
        off, as ``(code, message)``: ``(-113, 'Undefined header;FOO')``, or
        ``(0, 'No error')`` when the queue is empty. """
        return parse_error_entry(self.ask("SYST:ERR?"))

    def check_errors(self):
        """ Reads this connection's error queue until it is empty, logs each
        error and returns them, oldest first, as ``(code, message)``:
        ``[(-222, 'Data out of range;clamped to 100.0')]``, or ``[]``.

        The queue holds 20 errors; the last of a full one is -350 (queue
        overflow). Messages Kelvora showed the operator (a failing driver
        call, the module not responding) are -300 in every connection's
        queue.
        """
        errors = []
        # Errors may keep coming while the queue is read; a bounded read
        # returns what it found rather than read for ever.
        for _ in range(100):
            code, message = self.error
            if code == 0:
                return errors
            log.error("%s reported error %d, %s", self.name, code, message)
            errors.append((code, message))
        log.warning("%s: the error queue did not empty after %d reads", self.name, len(errors))
        return errors

    # Set-point programs.

    program_status = Instrument.measurement(
        "PROG:STAT?",
        """ Reads where the set-point program stands, as a
        :class:`~kelvora.ProgramStatus` ``(state, step, steps,
        step_seconds_left, seconds_left)``:
        ``ProgramStatus('RUNNING', 2, 4, 3540, 7140)``;
        ``ProgramStatus('IDLE', 0, 0, 0, 0)`` when none runs. """,
        get_process=_program_status)

    program_state = Instrument.measurement(
        "PROG:STAT?",
        """ Reads the set-point program's state: ``"IDLE"``, ``"WAITING"`` (for
        the module), ``"RUNNING"`` or ``"PAUSED"``. """,
        get_process=lambda values: _program_status(values).state)

    program_name = Instrument.measurement(
        "PROG:NAME?",
        """ Reads the running program's name: its file as it was given, or
        the name it was defined with (:meth:`define_program`); ``""`` when
        none runs, and over TCP for a program given by a path. Needs a
        Kelvora that has PROGram:NAME?. """,
        cast=str, separator="\n", get_process=_unquoted)

    @property
    def program_step(self):
        """ Reads the step under way as a :class:`~kelvora.ProgramStep`
        ``(kind, target, words)``: ``ProgramStep('RAMP', 50.0, 'ramp to 50.0
        °C at 1.0 °C/min')``; ``ProgramStep('NONE', None, '')`` when no step
        is under way. Needs a Kelvora that has PROGram:STEP?. """
        response = self.ask("PROG:STEP?")
        # The words are a quoted string, which may hold commas of its own.
        parts = response.split(",", 2)
        try:
            kind, target, words = parts
            return ProgramStep(kind, _reading(float(target)), _unquoted(words))
        except ValueError:
            raise UnexpectedResponseError(f"not <kind>,<target>,<words>: {response!r}") from None

    def run_program(self, program=None):
        """ Starts a set-point program, as ``kelvora --program`` does: at once
        when the module is running, else as soon as it is.

        :param program: its file; a relative name is one of the programs
            folder (``$XDG_CONFIG_HOME/kelvora/programs/``). Over TCP only a
            file name of that folder is taken. None starts the program this
            connection defined with :meth:`define_program`.

        A fault in the file, a target outside the limits (-200) or a program
        already under way (-221) go to the error queue, and nothing is sent.
        """
        if program is None:
            self.write("PROG:RUN")
            return
        if not program:
            raise ValueError("an empty program file name")
        self.write("PROG:RUN " + _quoted(program))

    def stop_program(self):
        """ Stops the set-point program; its end action applies. With none
        running, -221 goes to the error queue. """
        self.write("PROG:STOP")

    def define_program(self, text, name=None):
        """ Sends a program file's text (its JSON) for :meth:`run_program`
        to start without a file, as an IEEE 488.2 definite-length block; over
        TCP too, since it names nothing of the file system. A fault in it
        goes to the error queue (-224) and defines nothing. Needs a Kelvora
        that has PROGram:DEFine.

        :param text: the program, as ``str`` or ``bytes`` (at most 64 KiB)
        :param name: what it goes by in :attr:`program_name`, the log and the
            window's caption: a file name without a path
        """
        data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        length = str(len(data))
        message = b"PROG:DEF #" + str(len(length)).encode() + length.encode() + data
        if name is not None:
            message += ("," + check_message(_quoted(name))).encode("utf-8")
        self._write_bytes(message)

    def _write_bytes(self, message):
        """Writes a message of bytes with its line end: one that holds a block."""
        write_bytes = getattr(self.adapter, "write_bytes", None)
        if write_bytes is not None:
            write_bytes(message)
        else:
            # PyMeasure's VISAAdapter: the PyVISA resource writes them raw.
            self.adapter.connection.write_raw(message + b"\n")

    # Alarms.

    alarms = Instrument.measurement(
        "ALARm?",
        """ Reads the alarms active now, as a list in a fixed order:
        ``['HIGH1', 'OPEN2', 'LINK_LOST']``, ``[]`` when none is. The names:
        ``HIGH1``/``HIGH2`` (above the channel's high limit), ``LOW1``/``LOW2``
        (below its low limit), ``OPEN1``/``OPEN2`` (its sensor open),
        ``REACHED`` (channel 1 has stayed at the set point for the time
        asked), ``LINK_LOST`` (the module gone from USB), ``NOT_RESPONDING``
        (its controller gives no temperature). Only alarms that are on are
        raised. """,
        cast=str, get_process=_alarms)

    alarm_high_1 = _alarm_threshold("ALAR:HIGH1", "channel 1's high alarm limit")
    alarm_high_2 = _alarm_threshold("ALAR:HIGH2", "channel 2's high alarm limit")
    alarm_low_1 = _alarm_threshold("ALAR:LOW1", "channel 1's low alarm limit")
    alarm_low_2 = _alarm_threshold("ALAR:LOW2", "channel 2's low alarm limit")
    alarm_high_1_enabled = _alarm_switch("ALAR:HIGH1:STAT", "channel 1's high alarm")
    alarm_high_2_enabled = _alarm_switch("ALAR:HIGH2:STAT", "channel 2's high alarm")
    alarm_low_1_enabled = _alarm_switch("ALAR:LOW1:STAT", "channel 1's low alarm")
    alarm_low_2_enabled = _alarm_switch("ALAR:LOW2:STAT", "channel 2's low alarm")
    alarm_open_1_enabled = _alarm_switch("ALAR:OPEN1", "channel 1's sensor-open alarm")
    alarm_open_2_enabled = _alarm_switch("ALAR:OPEN2", "channel 2's sensor-open alarm")
    alarm_link_lost_enabled = _alarm_switch("ALAR:LINK", "the link-lost alarm (the module "
                                            "gone from USB)")
    alarm_not_responding_enabled = _alarm_switch(
        "ALAR:NRES", "the not-responding alarm (the module's controller gives no temperature)")
    alarm_reached_enabled = _alarm_switch("ALAR:REAC", "the set-point-reached alarm")

    alarm_reached_band = Instrument.control(
        "ALAR:REAC:BAND?", "ALAR:REAC:BAND %g",
        """ A floating point property that controls the set-point-reached
        alarm's band in °C, 0.1 to 100.0: channel 1 within ±band of the set
        point for :attr:`alarm_reached_time`. With that time it is also the
        default :attr:`tolerance` of a new connection. """,
        validator=strict_range, values=(0.1, 100.0))

    alarm_reached_time = Instrument.control(
        "ALAR:REAC:TIME?", "ALAR:REAC:TIME %d",
        """ An integer property that controls the set-point-reached alarm's
        time in whole seconds, 1 to 86400. """,
        validator=_whole_range, values=(1, 86400), get_process=int)

    alarm_hysteresis = Instrument.control(
        "ALAR:HYST?", "ALAR:HYST %g",
        """ A floating point property that controls how far in °C (0.0 to
        50.0) a reading must come back past a limit, and out of the band,
        before its alarm clears. """,
        validator=strict_range, values=(0.0, 50.0))
