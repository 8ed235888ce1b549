"""Calls wait for the servo without the GIL, and threads sharing a bus take turns on the line."""

import threading
import time

import pytest

import varnello
from varnello import Parameters, ServoStatus


class Ticker:
    """A thread that notes the time, again and again, for as long as it runs."""

    def __init__(self):
        self.stamps = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run)

    def _run(self):
        while not self._stop.is_set():
            self.stamps.append(time.monotonic())
            self._stop.wait(0.005)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()

    def ticks_between(self, start, end):
        return sum(start < stamp < end for stamp in self.stamps)


def wait_on_silent_servo(request):
    sim = request.getfixturevalue("start_sim")("--fault", "silent")
    bus = varnello.Bus(sim.link, timeout=0.5)

    def call():
        with pytest.raises(varnello.ServoError) as failure:
            bus.read_parameters(1)
        assert failure.value.status == ServoStatus.NO_REPLY

    return bus, call


def wait_on_memory_write(request):
    bus = varnello.SimulatedBus()
    return bus, lambda: bus.write_parameters(1, Parameters(stretch=90))


@pytest.mark.parametrize("wait", [wait_on_silent_servo, wait_on_memory_write],
                         ids=["silent servo's time-out", "memory write's pause"])
def test_another_thread_runs_while_a_call_waits(request, wait):
    bus, call = wait(request)
    with bus, Ticker() as ticker:
        started = time.monotonic()
        call()
        ended = time.monotonic()
    # Both waits last about half a second; with the GIL held, no tick could fall inside.
    assert ended - started >= 0.4
    assert ticker.ticks_between(started + 0.1, ended - 0.1) >= 10


def test_threads_sharing_a_bus_all_get_their_answers(start_sim):
    sim = start_sim()
    results = {"parameters": [], "position": []}
    errors = []
    with varnello.Bus(sim.link) as bus:
        expected = bus.read_parameters(1)

        def read(name, call):
            try:
                for _ in range(25):
                    results[name].append(call())
            except Exception as error:  # noqa: BLE001 (reported below)
                errors.append(error)

        threads = [
            threading.Thread(target=read, args=("parameters", lambda: bus.read_parameters(1))),
            threading.Thread(target=read, args=("position", lambda: bus.read_position(1))),
        ]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert errors == []
    assert results["parameters"] == [expected] * 25
    assert results["position"] == [7500] * 25
