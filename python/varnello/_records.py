"""What the calls of the module varnello give back besides plain numbers."""

from dataclasses import dataclass
from typing import Optional, Tuple

from ._varnello import Parameters, RestoreOutcome


@dataclass(frozen=True)
class LiveValues:
    """Position (0 to 16383), stretch and speed as the live commands report them."""

    position: Optional[int]
    stretch: Optional[int]
    speed: Optional[int]


@dataclass(frozen=True)
class FoundServo:
    """A servo that answered a scan: its ID and rate, and what its memory says (None for both
    when the memory could not be read after it answered)."""

    id: int
    rate: int
    version: Optional[int]
    slave: Optional[bool]


@dataclass(frozen=True)
class DetectedServo:
    """What Bus.detect() found: the servo's ID, rate, version, parameters, and its live values
    (None for a slave, which does not answer them)."""

    id: int
    rate: int
    version: int
    parameters: Parameters
    slave: bool
    live: Optional[LiveValues]


@dataclass(frozen=True)
class PluggedServo:
    """A servo on a SimulatedBus's line (SimulatedBus.servos()): its plug number, its ID and rate
    now, whether its power is on, and the names of its faults that are switched on."""

    plug: int
    id: int
    rate: int
    powered: bool
    faults: Tuple[str, ...]


@dataclass(frozen=True)
class Adapter:
    """What the system says of the serial adapter behind a port, to know it under any port name:
    on Linux the /dev/serial/by-id link and the USB serial number, on Windows the device's
    instance path. Empty texts where the system gives none (a pseudo-terminal)."""

    by_id: str
    serial: str
    instance: str


@dataclass(frozen=True)
class BackupServo:
    """A servo of a backup: where it was (port as given, ID, rate), its version and offset, its
    parameter file's name in the backup folder, and the adapter its port led to."""

    port: str
    id: int
    rate: int
    version: int
    offset: int
    file: str
    adapter: Adapter


@dataclass(frozen=True)
class BackupManifest:
    """What a backup's bus.json says: when it was taken (UTC, "2026-12-16T17:02:03Z") and its
    servos."""

    time: str
    servos: Tuple[BackupServo, ...]


@dataclass(frozen=True)
class BackupReport:
    """What varnello.backup() did: the manifest it wrote, and the failures (a port that did not
    open, a servo that answered the scan but whose memory could not be read)."""

    manifest: BackupManifest
    failures: Tuple[str, ...]


@dataclass(frozen=True)
class BackupDifference:
    """A value of a servo that differs between the bus and the backup: `field` as the parameter
    file names it (STR, SPD, ...), or SERVO for a servo that does not answer, VERSION, OFFSET."""

    servo: BackupServo
    field: str
    bus_value: str
    backup_value: str


@dataclass(frozen=True)
class RestoreResult:
    """What varnello.restore() did to one servo, and why (`detail`, '' when it was restored)."""

    servo: BackupServo
    outcome: RestoreOutcome
    detail: str
