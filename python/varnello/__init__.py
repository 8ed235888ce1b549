"""QLX 3.0 serial-bus servos from Python.

Open the bus once, then call the servos by ID; each call returns the value, and a failure raises
ServoError with its status and one English line:

    import varnello

    with varnello.Bus("/dev/ttyUSB0", rate=115200) as bus:
        params = bus.read_parameters(1)
        params.stretch = 80
        bus.write_parameters(1, params)

varnello.SimulatedBus() is a bus with one simulated servo inside the program, for tests; its line
can carry several, plugged in and out while it is open, and its adapter can be slow or faulty.

varnello.backup(folder, ports) saves every servo on the given ports into a folder (one parameter
file each and the manifest bus.json); varnello.check(folder) compares the buses with it, and
varnello.restore(folder) writes it back.

Exceptions: Error is the base. PortError: the port does not open (`kind`). ServoError: a call
failed (`status`, `exchange`); its subclass LineError means the line is gone (the bus was
closed, or the line hung up), OutOfRangeError (also a ValueError) that a value was refused before
anything was sent. ParameterError (also a ValueError): a parameter value out of its range.
BackupError: a backup folder cannot be used. Other bad arguments raise ValueError or TypeError.
"""

from ._varnello import (
    SUPPORTED_RATES,
    Bus,
    Parameters,
    PortErrorKind,
    RestoreOutcome,
    ServoExchange,
    ServoStatus,
    SimulatedBus,
    __version__,
    backup,
    check,
    read_backup,
    restore,
)
from ._errors import (
    BackupError,
    Error,
    LineError,
    OutOfRangeError,
    ParameterError,
    PortError,
    ServoError,
)
from ._records import (
    Adapter,
    BackupDifference,
    BackupManifest,
    BackupReport,
    BackupServo,
    DetectedServo,
    FoundServo,
    LiveValues,
    PluggedServo,
    RestoreResult,
)

__all__ = [
    "SUPPORTED_RATES",
    "Adapter",
    "BackupDifference",
    "BackupError",
    "BackupManifest",
    "BackupReport",
    "BackupServo",
    "Bus",
    "DetectedServo",
    "Error",
    "FoundServo",
    "LineError",
    "LiveValues",
    "OutOfRangeError",
    "ParameterError",
    "Parameters",
    "PluggedServo",
    "PortError",
    "PortErrorKind",
    "RestoreOutcome",
    "RestoreResult",
    "ServoError",
    "ServoExchange",
    "ServoStatus",
    "SimulatedBus",
    "backup",
    "check",
    "read_backup",
    "restore",
]

# Users meet these as varnello.X, in reprs and tracebacks too.
for _name in __all__:
    if isinstance(globals()[_name], type):
        globals()[_name].__module__ = __name__
del _name
