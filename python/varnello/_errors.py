"""The exceptions of the module varnello. The compiled part raises them."""

from typing import TYPE_CHECKING

if TYPE_CHECKING:
    from ._varnello import PortErrorKind, ServoExchange, ServoStatus


class Error(Exception):
    """Base of every error varnello raises about a port, a bus or a servo."""


class PortError(Error):
    """The port cannot be opened, or a name leads to no port.

    The message is English and says why and what to do, e.g. "cannot open /dev/ttyUSB0:
    permission denied; ...". `kind` is a PortErrorKind.
    """

    kind: "PortErrorKind"

    def __init__(self, message: str, kind: "PortErrorKind") -> None:
        super().__init__(message)
        self.kind = kind

    # A process pool sends its workers' exceptions back pickled, every argument with them.
    def __reduce__(self):
        return type(self), (str(self), self.kind)


class ServoError(Error):
    """A call to a servo failed: the servo stayed silent, answered wrongly, refused a write.

    `status` is the ServoStatus, `exchange` the ServoExchange the call ended at; the message is
    one English line such as "ID 3 at 115200 bit/s did not answer the memory read".
    """

    status: "ServoStatus"
    exchange: "ServoExchange"

    def __init__(self, message: str, status: "ServoStatus", exchange: "ServoExchange") -> None:
        super().__init__(message)
        self.status = status
        self.exchange = exchange

    def __reduce__(self):
        return type(self), (str(self), self.status, self.exchange)


class LineError(ServoError):
    """The line itself is gone: the bus was closed (PORT_CLOSED) or the line hung up
    (PORT_HUNG_UP, e.g. an unplugged adapter). No call on this bus can succeed any more; open
    the port again.

    A ServoError, so that one `except ServoError` handles every failed call.
    """


class OutOfRangeError(ServoError, ValueError):
    """A call was given an ID, position or value it cannot carry (status OUT_OF_RANGE), or the
    port refused the bus's bit rate; nothing was sent. Also a ValueError."""


class ParameterError(Error, ValueError):
    """A parameter value outside its range, or a key that Parameters.from_dict does not know.
    Also a ValueError; the message names the value and its range."""


class BackupError(Error):
    """A backup folder cannot be used: it holds a backup already, cannot be written, or holds no
    readable backup. Nothing on a bus was written."""
