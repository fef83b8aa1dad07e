"""A PyMeasure adapter over a local (Unix) stream socket, for a Kelvora's
control socket: pyvisa-py has no resource for one."""

import socket

from pymeasure.adapters import Adapter


class UnixSocketAdapter(Adapter):
    """Speaks lines on the local stream socket at ``path``: each message
    goes out with an LF after it, and each response is read up to its LF.

    .. code-block:: python

        adapter = UnixSocketAdapter("/run/user/1000/kelvora/control")
        adapter.ask("*IDN?")        # 'Kelvora,Heat/Cool Module,S9040401,1.7.0'

    A response that does not come within ``timeout`` seconds raises
    :class:`TimeoutError`, and the connection is closed: a response arriving
    later would otherwise be taken for the answer to the next query. Every
    call after that, as after the other end closed, raises
    :class:`ConnectionError`.

    :param path: the socket's path
    :param timeout: seconds to wait for a response (and to connect)
    :param preprocess_reply: as for every PyMeasure adapter
    :raises ConnectionError: when nothing listens at ``path``
    """

    def __init__(self, path, timeout=15.0, preprocess_reply=None, **kwargs):
        super().__init__(preprocess_reply=preprocess_reply)
        self.path = path
        self.timeout = timeout
        self._buffer = b""
        self._closed_because = None
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.settimeout(timeout)
        try:
            connection.connect(path)
        except OSError as error:
            connection.close()
            raise ConnectionError(f"no Kelvora at {path}: {error.strerror or error}") from error
        self.connection = connection

    def _open_connection(self):
        if self.connection is None:
            raise ConnectionError(f"the connection to {self.path} is closed"
                                  + (f" ({self._closed_because})" if self._closed_because else ""))
        return self.connection

    def _lose(self, reason):
        self._closed_because = reason
        self.close()

    def write(self, command):
        """Sends ``command`` as one line.

        :param command: the message, without its line end
        """
        self.write_bytes(command.encode("utf-8"))

    def write_bytes(self, message):
        """Sends the bytes of a message as they are, then its line end: for a
        message that holds a block.

        :param message: the message's bytes, without its line end
        """
        connection = self._open_connection()
        try:
            connection.sendall(message + b"\n")
        except OSError as error:
            self._lose(f"writing failed: {error.strerror or error}")
            raise ConnectionError(f"cannot write to {self.path}: "
                                  f"{error.strerror or error}") from error

    def read(self):
        """The next response line, without its line end.

        :raises TimeoutError: when none comes within the time-out
        :raises ConnectionError: when the other end has closed
        """
        connection = self._open_connection()
        while b"\n" not in self._buffer:
            try:
                chunk = connection.recv(4096)
            except socket.timeout:
                self._lose(f"no response within {self.timeout:g} s")
                raise TimeoutError(f"no response from {self.path} within "
                                   f"{self.timeout:g} s") from None
            except OSError as error:
                self._lose(f"reading failed: {error.strerror or error}")
                raise ConnectionError(f"cannot read from {self.path}: "
                                      f"{error.strerror or error}") from error
            if not chunk:
                self._lose("Kelvora closed it")
                raise ConnectionError(f"Kelvora closed the connection at {self.path}")
            self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line.decode("utf-8", errors="replace")

    def close(self):
        """Closes the connection; a further call raises ConnectionError."""
        if self.connection is not None:
            self.connection.close()
            self.connection = None
        self._buffer = b""

    def __repr__(self):
        return f"<UnixSocketAdapter(path='{self.path}')>"
