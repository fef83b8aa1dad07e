"""Kelvora as a PyMeasure instrument.

    from kelvora import Kelvora
    oven = Kelvora.local()                              # this machine's Kelvora
    oven = Kelvora("TCPIP::127.0.0.1::5025::SOCKET")    # kelvora --listen
    oven.setpoint = 37.0
    oven.wait_until_settled(timeout=1800)
"""

from .errors import (CannotSettleError, KelvoraError, ModuleLostError, NotSettledError,
                     UnexpectedResponseError, parse_error_entry)
from .instrument import NOT_A_NUMBER, Kelvora, ProgramStatus, ProgramStep, check_message
from .runs import SeveralRunsError, choose_run_socket, control_socket_path, running_runs
from .unix_socket_adapter import UnixSocketAdapter

__all__ = [
    "CannotSettleError", "Kelvora", "KelvoraError", "ModuleLostError", "NOT_A_NUMBER",
    "NotSettledError", "ProgramStatus", "ProgramStep", "SeveralRunsError", "UnixSocketAdapter",
    "UnexpectedResponseError", "check_message", "choose_run_socket", "control_socket_path",
    "parse_error_entry", "running_runs",
]
