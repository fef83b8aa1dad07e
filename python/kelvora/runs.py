"""Where a Kelvora on this machine serves its local control socket, and which
run an instrument opened without a name talks to: the rule kelvora-cli
follows."""

import errno
import fcntl
import os
import pwd
import re
import stat
import tempfile

# What a run name may be: 1 to 64 letters, digits, "-", "_" and ".", not
# beginning with ".", and not "control" or "control." and more, which are the
# files of the run without a name.
RUN_NAME_FORM = "1 to 64 letters, digits, -, _ and . (not first), other than control"
_RUN_NAME = re.compile(r"[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}")

# A local socket's path and its terminating zero fit in 108 bytes.
_MAX_SOCKET_PATH_BYTES = 107


class SeveralRunsError(LookupError):
    """Several named Kelvoras run and none without a name: the caller must say
    which. ``names`` lists them."""

    def __init__(self, names):
        self.names = list(names)
        super().__init__(f"{len(self.names)} Kelvoras are running; say which with "
                         f"name=NAME: {', '.join(self.names)}")


def valid_run_name(name):
    """True when ``name`` may name a run (see RUN_NAME_FORM)."""
    return (isinstance(name, str) and _RUN_NAME.fullmatch(name) is not None and
            name != "control" and not name.startswith("control."))


def socket_folder():
    """The folder of the control sockets, ``$XDG_RUNTIME_DIR/kelvora``; when
    XDG_RUNTIME_DIR is not an absolute path, the folder Kelvora uses in its
    place, ``/tmp/runtime-USER/kelvora``."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if not os.path.isabs(runtime):
        user = pwd.getpwuid(os.geteuid()).pw_name
        runtime = os.path.join(tempfile.gettempdir(), "runtime-" + user)
    return os.path.join(os.path.normpath(runtime), "kelvora")


def control_socket_path(name=None):
    """The control socket of the Kelvora run named ``name``, or of the one
    without a name when ``name`` is None.

    :raises ValueError: for a name that cannot be a run's, or a path too long
        for a local socket
    """
    if name is not None and not valid_run_name(name):
        raise ValueError(f"the name {name!r} is not {RUN_NAME_FORM}")
    parts = [socket_folder()] + ([name] if name is not None else []) + ["control"]
    path = os.path.join(*parts)
    if len(os.fsencode(path)) > _MAX_SOCKET_PATH_BYTES:
        raise ValueError(f"the control socket path {path} is longer than the "
                         f"{_MAX_SOCKET_PATH_BYTES} bytes a local socket allows")
    return path


def _held(record):
    """True when a live Kelvora holds the port record at ``record``: it is
    this user's own regular file and stays locked for as long as that
    Kelvora runs. Opened without waiting, so that a FIFO in its place holds
    up nothing."""
    try:
        fd = os.open(record, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK |
                     os.O_NOCTTY)
    except OSError:
        return False
    try:
        status = os.fstat(fd)
        if not stat.S_ISREG(status.st_mode) or status.st_uid != os.geteuid():
            return False
        try:
            fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except OSError as error:
            return error.errno == errno.EWOULDBLOCK
        # Not locked: its Kelvora has ended. The lock taken here goes with
        # the descriptor.
        return False
    finally:
        os.close(fd)


def running_runs():
    """The Kelvoras of this user running now, by the records they hold beside
    their sockets: None for the one without a name, then the named ones in
    the order of their names."""
    folder = socket_folder()
    found = [None] if _held(os.path.join(folder, "control.port")) else []
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return found
    for name in names:
        if valid_run_name(name) and _held(os.path.join(folder, name, "control.port")):
            found.append(name)
    return found


def choose_run_socket():
    """The control socket an instrument opened without a name talks to: the
    run without a name when it runs, else the only run there is, whatever its
    name. With no run at all, the socket of the run without a name (which
    then is not there to connect to).

    :raises SeveralRunsError: when several named runs and none without a
        name are running
    """
    running = running_runs()
    if not running or None in running:
        return control_socket_path()
    if len(running) == 1:
        return control_socket_path(running[0])
    raise SeveralRunsError(running)
