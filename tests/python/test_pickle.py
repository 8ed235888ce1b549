"""What a call gives back, or raises, survives pickling: a process pool sends its workers'
results and exceptions back that way."""

import pickle

import pytest

import varnello


def raised(call):
    with pytest.raises(varnello.Error) as failure:
        call()
    return failure.value


def closed_bus_call():
    bus = varnello.SimulatedBus()
    bus.close()
    bus.read_parameters(1)


ERRORS = {
    "LineError": lambda: raised(closed_bus_call),
    "OutOfRangeError": lambda: raised(lambda: varnello.SimulatedBus().move(1, 20000)),
    "ServoError": lambda: raised(lambda: varnello.SimulatedBus(bit_rate=625000).read_version(1)),
    "PortError": lambda: raised(lambda: varnello.Bus("/dev/null")),
    "BackupError": lambda: raised(lambda: varnello.read_backup("/nonexistent")),
}


@pytest.mark.parametrize("name", ERRORS)
def test_an_exception_keeps_its_class_text_and_fields(name):
    error = ERRORS[name]()
    assert type(error).__name__ == name
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is type(error) and str(copy) == str(error)
    fields = ("status", "exchange", "kind")
    assert [getattr(copy, f, None) for f in fields] == [getattr(error, f, None) for f in fields]


def test_results_keep_their_values():
    with varnello.SimulatedBus() as bus:
        results = [bus.read_parameters(1), bus.detect(), bus.scan(ids=[1], rates=[115200])]
    assert pickle.loads(pickle.dumps(results)) == results
