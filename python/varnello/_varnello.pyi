"""Type stub of varnello._varnello, the compiled part of the module varnello. The package's
plain-Python parts (the exceptions, the result records) carry their own annotations."""

import os
from types import TracebackType
from typing import Any, Callable, ClassVar, Iterable, Mapping, Optional, Sequence, Tuple, Type, Union

from ._records import (
    BackupDifference,
    BackupManifest,
    BackupReport,
    DetectedServo,
    FoundServo,
    LiveValues,
    PluggedServo,
    RestoreResult,
)

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

__version__: str
SUPPORTED_RATES: Tuple[int, ...]

class _Enum:
    """What every enum of the module has: its name, its number, and comparison."""

    def __init__(self, value: int) -> None: ...
    def __int__(self) -> int: ...
    def __index__(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

class ServoStatus(_Enum):
    """How a call to a servo ended (ServoError.status)."""

    OK: ClassVar[ServoStatus]
    BUSY: ClassVar[ServoStatus]
    OUT_OF_RANGE: ClassVar[ServoStatus]
    PORT_CLOSED: ClassVar[ServoStatus]
    PORT_HUNG_UP: ClassVar[ServoStatus]
    NO_REPLY: ClassVar[ServoStatus]
    SHORT_REPLY: ClassVar[ServoStatus]
    BAD_REPLY: ClassVar[ServoStatus]
    WRONG_ANSWER: ClassVar[ServoStatus]
    GUARD_TEST_FAILED: ClassVar[ServoStatus]
    READ_BACK_DIFFERS: ClassVar[ServoStatus]
    __members__: ClassVar[dict[str, ServoStatus]]
    @property
    def text(self) -> str:
        """The status in English, e.g. 'no reply'."""

class ServoExchange(_Enum):
    """The exchange with the servo a call ended at (ServoError.exchange)."""

    NONE: ClassVar[ServoExchange]
    ID_READ: ClassVar[ServoExchange]
    ID_WRITE: ClassVar[ServoExchange]
    POSITION: ClassVar[ServoExchange]
    STRETCH_READ: ClassVar[ServoExchange]
    STRETCH_WRITE: ClassVar[ServoExchange]
    SPEED_READ: ClassVar[ServoExchange]
    SPEED_WRITE: ClassVar[ServoExchange]
    MEMORY_READ: ClassVar[ServoExchange]
    MEMORY_WRITE: ClassVar[ServoExchange]
    READ_BACK: ClassVar[ServoExchange]
    __members__: ClassVar[dict[str, ServoExchange]]
    @property
    def text(self) -> str:
        """The exchange in English, e.g. 'the memory read' ('' for NONE)."""

class PortErrorKind(_Enum):
    """Why a port did not open (PortError.kind)."""

    NO_SUCH_PORT: ClassVar[PortErrorKind]
    ACCESS_DENIED: ClassVar[PortErrorKind]
    BUSY: ClassVar[PortErrorKind]
    NOT_A_SERIAL_PORT: ClassVar[PortErrorKind]
    REFUSED: ClassVar[PortErrorKind]
    FAILED: ClassVar[PortErrorKind]
    __members__: ClassVar[dict[str, PortErrorKind]]

class RestoreOutcome(_Enum):
    """What a restore did to one servo (RestoreResult.outcome)."""

    RESTORED: ClassVar[RestoreOutcome]
    MISSING: ClassVar[RestoreOutcome]
    VERSION_DIFFERS: ClassVar[RestoreOutcome]
    REFUSED: ClassVar[RestoreOutcome]
    FAILED: ClassVar[RestoreOutcome]
    INTERRUPTED: ClassVar[RestoreOutcome]
    READ_BACK_DIFFERS: ClassVar[RestoreOutcome]
    NOT_TOUCHED: ClassVar[RestoreOutcome]
    ADAPTER_DIFFERS: ClassVar[RestoreOutcome]
    OFFSET_DIFFERS: ClassVar[RestoreOutcome]
    __members__: ClassVar[dict[str, RestoreOutcome]]
    @property
    def text(self) -> str:
        """The outcome in English, e.g. 'version differs'."""

class Parameters:
    """The fourteen values of a servo's memory, each checked when it is set."""

    stretch: int
    speed: int
    temperature: int
    current: int
    punch: int
    dead_band: int
    damping: int
    protection: int
    reverse: bool
    rotation_mode: bool
    slave: bool
    forward_limit: int
    reverse_limit: int
    offset: int
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __init__(
        self,
        *,
        stretch: int = ...,
        speed: int = ...,
        temperature: int = ...,
        current: int = ...,
        punch: int = ...,
        dead_band: int = ...,
        damping: int = ...,
        protection: int = ...,
        reverse: bool = ...,
        rotation_mode: bool = ...,
        slave: bool = ...,
        forward_limit: int = ...,
        reverse_limit: int = ...,
        offset: int = ...,
    ) -> None: ...
    def to_dict(self) -> dict[str, Union[int, bool]]:
        """The values as a dict, name to value, in the editor's order."""
    @staticmethod
    def from_dict(
        values: Mapping[str, Union[int, bool]], base: Optional[Parameters] = None
    ) -> Parameters:
        """Parameters from any keys of to_dict(), on top of `base` or of the start-up values."""
    def __eq__(self, other: object) -> bool: ...
    def __copy__(self) -> Parameters: ...
    def __deepcopy__(self, memo: dict[int, Any]) -> Parameters: ...

class Bus:
    """One serial bus of QLX 3.0 servos, its port open; calls by servo ID.

    Ctrl+C ends a call that waits on the line within a fraction of a second: it raises
    KeyboardInterrupt and closes the bus.
    """

    def __init__(
        self,
        port: _Path,
        rate: int = 115200,
        timeout: Optional[float] = None,
    ) -> None: ...
    def __enter__(self) -> Bus: ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        tb: Optional[TracebackType],
    ) -> None: ...
    def close(self) -> None:
        """Closes the port; every later call raises LineError. From another thread it ends a
        call that waits on the line at once, and that call raises LineError."""
    @property
    def port(self) -> str:
        """The port as given."""
    @property
    def device_path(self) -> str:
        """The device path it opened."""
    @property
    def is_open(self) -> bool:
        """False once the bus is closed."""
    @property
    def bit_rate(self) -> int:
        """The rate the calls by ID use, in bit/s."""
    @bit_rate.setter
    def bit_rate(self, rate: int) -> None: ...
    @property
    def timeout(self) -> float:
        """How long each exchange waits for its answer, in seconds."""
    @timeout.setter
    def timeout(self, seconds: float) -> None: ...
    def scan(
        self,
        ids: Optional[Sequence[int]] = None,
        rates: Optional[Sequence[int]] = None,
        timeout: Optional[float] = None,
    ) -> list[FoundServo]:
        """Every ID at every rate by a stretch read; the servos that answered."""
    def detect(self) -> DetectedServo:
        """The one servo on the line; the bus takes its rate."""
    def read_parameters(self, id: int) -> Parameters:
        """Reads the parameter memory."""
    def read_image(self, id: int) -> bytes:
        """The parameter memory as it came: 58 bytes, one nibble each."""
    def write_parameters(self, id: int, params: Parameters, verify: bool = True) -> Parameters:
        """Writes the parameters after the guard test; with verify, reads them back."""
    def move(self, id: int, position: int) -> int:
        """Moves the output; gives where it stood when the command arrived."""
    def read_position(self, id: int) -> int:
        """Frees the output and gives where it stands."""
    def read_version(self, id: int) -> int:
        """Reads the version number."""
    def read_live(self, id: int) -> LiveValues:
        """Position, stretch and speed as the live commands report them."""
    def write_stretch(self, id: int, stretch: int) -> None:
        """Sets the live stretch (1 to 127)."""
    def write_speed(self, id: int, speed: int) -> None:
        """Sets the live speed (1 to 127)."""
    def set_id(self, new_id: int) -> None:
        """Every servo on the line takes new_id."""
    def set_rate(self, id: int, rate: int) -> None:
        """Stores the code of rate; once it has answered, the servo answers at that rate only."""
    def read_offset(self, id: int) -> int:
        """Reads the offset byte."""
    def set_offset(self, id: int, offset: int) -> int:
        """Writes the offset (190 to 250); gives what was written."""
    def step_offset(self, id: int, direction: int) -> int:
        """Steps the offset by +1 or -1 within 190 to 250; gives what was written."""

_ServoEntry = Union[int, Tuple[int], Tuple[int, int], Mapping[str, Any]]

class SimulatedBus(Bus):
    """A Bus over a simulated line inside the program: one servo by default, or several,
    plugged in and out while it is open; its adapter can pace bytes, hold them, or be faulty."""

    def __init__(
        self,
        id: Optional[int] = None,
        rate: Optional[int] = None,
        slave: bool = False,
        bit_rate: Optional[int] = None,
        *,
        servos: Optional[Iterable[_ServoEntry]] = None,
        wire_time: bool = False,
        latency_timer: Optional[float] = None,
        adapter_faults: Union[None, str, Iterable[str]] = None,
    ) -> None: ...
    def add_servo(
        self,
        id: int = 1,
        rate: int = 115200,
        *,
        faults: Union[str, Iterable[str]] = (),
        slave: bool = False,
        version: Optional[int] = None,
        delay: float = 0.0,
        memory: Optional[Union[bytes, Sequence[int]]] = None,
    ) -> int:
        """Plugs a servo in (factory-fresh: ID 1 at 115200 bit/s); gives its plug number."""
    def remove_servo(self, plug: int) -> None:
        """Unplugs the servo with that plug number."""
    def set_power(self, plug: int, on: bool) -> None:
        """Switches the servo's power; off, it hears and answers nothing."""
    def servos(self) -> list[PluggedServo]:
        """The servos on the line, in plug order."""
    @property
    def servo_id(self) -> int:
        """The first servo's ID now."""
    @property
    def servo_rate(self) -> int:
        """The rate the first servo answers at now."""
    @property
    def faults(self) -> dict[str, bool]:
        """The first servo's fault switches, name to True or False."""
    @property
    def wire_time(self) -> bool:
        """Whether each byte takes its time on the wire; settable while the bus is open."""
    @wire_time.setter
    def wire_time(self, on: bool) -> None: ...
    @property
    def latency_timer(self) -> Optional[float]:
        """The adapter's latency timer in seconds, None for none; settable while open."""
    @latency_timer.setter
    def latency_timer(self, seconds: Optional[float]) -> None: ...
    @property
    def adapter_faults(self) -> tuple[str, ...]:
        """The adapter's faults ("no_echo", "echo_only", "garbled_at:RATE"); settable while
        open, the faults given replacing those it had."""
    @adapter_faults.setter
    def adapter_faults(self, faults: Union[None, str, Iterable[str]]) -> None: ...
    def set_faults(
        self,
        *,
        plug: Optional[int] = None,
        silent: Optional[bool] = None,
        short_reply: Optional[bool] = None,
        long_reply: Optional[bool] = None,
        wrong_id_answer: Optional[bool] = None,
        bad_guards: Optional[bool] = None,
        ignore_memory_write: Optional[bool] = None,
        garbled_answer: Optional[bool] = None,
    ) -> None:
        """Switches the named faults of one servo (the first unless plug is given) on or off."""

def backup(
    folder: _Path,
    ports: Union[_Path, Iterable[_Path]],
    ids: Optional[Sequence[int]] = None,
    rates: Optional[Sequence[int]] = None,
    timeout: Optional[float] = None,
    notes: Optional[Callable[[str], object]] = None,
) -> BackupReport:
    """Saves every servo found on the ports into a new backup in folder."""

def read_backup(folder: _Path) -> BackupManifest:
    """The manifest of the backup in folder."""

def check(
    folder: _Path,
    notes: Optional[Callable[[str], object]] = None,
    ports: Optional[Mapping[str, _Path]] = None,
) -> list[BackupDifference]:
    """Compares the buses with the backup in folder, writing nothing."""

def restore(
    folder: _Path,
    force: bool = False,
    notes: Optional[Callable[[str], object]] = None,
    ports: Optional[Mapping[str, _Path]] = None,
) -> list[RestoreResult]:
    """Writes the backup in folder back into its servos."""
