"""Shared fixtures of the module's tests: the real varnello-sim on a pseudo-terminal, and the bus
on either kind of servo.

CTest sets VARNELLO_SIM to the built varnello-sim and PYTHONPATH to the built package; run by
hand, the tests that need the program are skipped without VARNELLO_SIM.
"""

import os
import select
import subprocess
import time

import pytest

import varnello

READY_TIMEOUT = 5.0
STOP_TIMEOUT = 5.0
# Through setpriv the program is killed when the test process dies, so that a run ended before
# its fixtures' teardown (killed on a time-out, say) leaves no simulator behind.
SETPRIV = "/usr/bin/setpriv"
DIES_WITH_TESTS = [SETPRIV, "--pdeathsig", "KILL", "--"] if os.access(SETPRIV, os.X_OK) else []


class SimProgram:
    """One run of varnello-sim: its link path and the frames its servo took in, from its log."""

    def __init__(self, program, folder, args, link=None):
        self.link = str(link or folder / "ttyQLX0")
        self.log = folder / "sim.log"
        self.process = subprocess.Popen(
            [*DIES_WITH_TESTS, program, "--link", self.link, "--log", str(self.log), *args],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.ready = self._wait_for_ready_line()

    def _wait_for_ready_line(self):
        deadline = time.monotonic() + READY_TIMEOUT
        while (left := deadline - time.monotonic()) > 0:
            readable, _, _ = select.select([self.process.stdout], [], [], left)
            if not readable:
                break
            line = self.process.stdout.readline()
            if not line:
                break
            if line.startswith("varnello-sim: ready:"):
                return line
        self.process.kill()
        errors = self.process.communicate()[1]
        pytest.fail(f"varnello-sim did not get ready: {errors}")

    def frames(self):
        """The frames the servo took as its own, as (rate, "hex bytes") in line order."""
        if not self.log.exists():
            return []
        frames = []
        for line in self.log.read_text().splitlines():
            fields = line.split(maxsplit=3)
            if len(fields) == 4 and fields[1] == "pc":
                frames.append((int(fields[2]), fields[3].lower()))
        return frames

    def stop(self):
        """Ends the program (it removes its link on the way out)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.communicate(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.process.communicate()


@pytest.fixture
def start_sim(tmp_path):
    """start_sim("--id", 3, ...) runs varnello-sim with those options for the test; link=PATH
    serves it behind that path instead of one of its own."""
    program = os.environ.get("VARNELLO_SIM")
    if not program:
        pytest.skip("VARNELLO_SIM does not name the varnello-sim program")
    started = []

    def start(*args, link=None):
        folder = tmp_path / f"sim{len(started)}"
        folder.mkdir()
        sim = SimProgram(program, folder, [str(arg) for arg in args], link)
        started.append(sim)
        return sim

    yield start
    for sim in started:
        sim.stop()


class BusUnderTest:
    """A bus and, where the servo is the real program, the frames the servo received."""

    def __init__(self, bus, sim=None):
        self.bus = bus
        self.sim = sim

    def frames(self):
        return self.sim.frames() if self.sim else None


@pytest.fixture(params=["in-process", "varnello-sim"])
def any_bus(request):
    """The bus of ID 1 at 115200 bit/s: a SimulatedBus, then a Bus on varnello-sim's line."""
    if request.param == "in-process":
        with varnello.SimulatedBus() as bus:
            yield BusUnderTest(bus)
        return
    sim = request.getfixturevalue("start_sim")()
    with varnello.Bus(sim.link) as bus:
        yield BusUnderTest(bus, sim)
