"""What the Kelvora instrument raises, and the error queue's entries as
values."""

import re


class KelvoraError(Exception):
    """Something Kelvora answered, or failed to answer, that a script cannot go
    on from."""


class NotSettledError(KelvoraError, TimeoutError):
    """Channel 1 did not settle at the set point within the time-out."""


class ModuleLostError(KelvoraError):
    """The module was lost (gone from USB, or its controller silent) while
    waiting, even if it was back a moment later."""


class CannotSettleError(KelvoraError):
    """Nothing can settle: no set point has been sent, or the run has no
    module to settle (demo mode, closed, its start-up failed)."""


class UnexpectedResponseError(KelvoraError):
    """A response that is not of the form the query gives: the instrument is
    not a Kelvora, or not one of this version."""


# An entry of SYSTem:ERRor?: <code>,"<description>;<detail>", quotes doubled.
_ENTRY = re.compile(r'(-?\d+),"((?:[^"]|"")*)"')


def parse_error_entry(entry):
    """``(code, message)`` of an error-queue entry:
    ``'-222,"Data out of range;clamped to 100.0"'`` gives
    ``(-222, 'Data out of range;clamped to 100.0')``.

    :raises UnexpectedResponseError: when ``entry`` is not one
    """
    match = _ENTRY.fullmatch(entry.strip())
    if match is None:
        raise UnexpectedResponseError(f"not an error-queue entry: {entry!r}")
    return int(match.group(1)), match.group(2).replace('""', '"')
