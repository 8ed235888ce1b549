"""The Bus calls against the simulated servo: in-process (SimulatedBus) and as the real
varnello-sim on a pseudo-terminal, whose log shows what the servo received."""

import copy
import time

import pytest

import varnello
from varnello import LineError, OutOfRangeError, Parameters, ServoExchange, ServoStatus

# Differs from the simulated servo's memory in every value.
WRITTEN = dict(
    stretch=80, speed=30, temperature=200, current=10, punch=7, dead_band=5, damping=255,
    protection=10, reverse=True, rotation_mode=True, slave=True, forward_limit=8000,
    reverse_limit=7000,
)


def test_read_parameters_decodes_the_image_it_reads(any_bus):
    bus = any_bus.bus
    image = bus.read_image(1)
    params = bus.read_parameters(1)
    assert len(image) == 58 and max(image) < 16
    # The offset and version bytes stand at 54 and 32, high nibble first.
    assert params.offset == image[54] * 16 + image[55] == bus.read_offset(1)
    assert bus.read_version(1) == image[32] * 16 + image[33]


def test_write_reads_back_what_it_wrote_and_keeps_the_offset(any_bus):
    bus = any_bus.bus
    before = bus.read_parameters(1)
    wanted = Parameters.from_dict({**WRITTEN, "offset": before.offset})
    assert all(getattr(before, name) != value for name, value in WRITTEN.items())
    sent = copy.copy(wanted)
    sent.offset = before.offset - 10

    assert bus.write_parameters(1, sent) == wanted
    assert bus.read_parameters(1) == wanted
    if any_bus.sim:
        assert any(frame.startswith("c1 00 ") for _, frame in any_bus.sim.frames())


def test_live_values_follow_the_live_writes(any_bus):
    bus = any_bus.bus
    bus.write_stretch(1, 50)
    bus.write_speed(1, 90)
    assert bus.read_live(1) == varnello.LiveValues(position=7500, stretch=50, speed=90)


def test_move_reaches_its_target(any_bus):
    bus = any_bus.bus
    assert bus.move(1, 8000) == 7500
    # Sent again every 10 ms, as the window's step test does: each reply tells where it stands.
    deadline = time.monotonic() + 2
    while (position := bus.move(1, 8000)) != 8000 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert position == 8000
    assert bus.read_position(1) == 8000


def test_offset_steps_stay_within_their_range(any_bus):
    bus = any_bus.bus
    assert bus.set_offset(1, 250) == 250
    assert bus.step_offset(1, +1) == 250
    assert bus.step_offset(1, -1) == 249
    assert bus.read_offset(1) == 249


def test_set_id_gives_the_servo_the_new_id(any_bus):
    bus = any_bus.bus
    bus.timeout = 0.2
    bus.set_id(5)
    assert bus.read_version(5) == 18
    with pytest.raises(varnello.ServoError) as failure:
        bus.read_version(1)
    assert failure.value.status == ServoStatus.NO_REPLY


def test_set_rate_moves_the_servo_but_not_the_bus(any_bus):
    bus = any_bus.bus
    bus.timeout = 0.2
    bus.set_rate(1, 625000)
    assert bus.bit_rate == 115200
    with pytest.raises(varnello.ServoError) as failure:
        bus.read_version(1)
    assert failure.value.status == ServoStatus.NO_REPLY
    bus.bit_rate = 625000
    assert bus.read_version(1) == 18


# What each call puts on the line, for the servo with ID 3.
FRAMES = [
    ("read_parameters", (3,), ["a3 00"]),
    ("read_image", (3,), ["a3 00"]),
    ("read_version", (3,), ["a3 00"]),
    ("read_position", (3,), ["83 00 00"]),
    ("move", (3, 8000), ["83 3e 40"]),
    ("write_stretch", (3, 50), ["c3 01 32"]),
    ("write_speed", (3, 90), ["c3 02 5a"]),
    ("read_live", (3,), ["83 00 00", "a3 01", "a3 02"]),
    ("set_id", (3,), ["e3 01 01 01"]),
]


@pytest.mark.parametrize("call, args, frames", FRAMES, ids=[row[0] for row in FRAMES])
def test_each_call_sends_its_frames(start_sim, call, args, frames):
    sim = start_sim("--id", 3)
    with varnello.Bus(sim.link) as bus:
        getattr(bus, call)(*args)
    assert sim.frames() == [(115200, frame) for frame in frames]


@pytest.mark.parametrize("where", ["in-process", "varnello-sim"])
def test_scan_and_detect_find_the_servo_at_its_id_and_rate(start_sim, where):
    if where == "in-process":
        bus = varnello.SimulatedBus(id=12, rate=625000, bit_rate=115200)
    else:
        bus = varnello.Bus(start_sim("--id", 12, "--rate", 625000).link)
    with bus:
        found = bus.scan(ids=[11, 12, 13], rates=[115200, 625000], timeout=0.05)
        assert found == [varnello.FoundServo(id=12, rate=625000, version=18, slave=False)]
        assert bus.bit_rate == 115200
        detected = bus.detect()
        assert (detected.id, detected.rate, detected.version) == (12, 625000, 18)
        assert bus.bit_rate == 625000
        assert detected.parameters == bus.read_parameters(12)
        assert detected.live == bus.read_live(12)


def test_detect_reads_no_live_values_of_a_slave():
    with varnello.SimulatedBus(slave=True) as bus:
        detected = bus.detect()
    assert detected.slave and detected.parameters.slave
    assert detected.live is None


def test_simulated_bus_starts_at_the_servos_rate_unless_told():
    with varnello.SimulatedBus(rate=625000) as bus:
        assert bus.bit_rate == 625000
        assert bus.read_version(1) == 18
    with varnello.SimulatedBus(rate=625000, bit_rate=115200) as bus:
        bus.timeout = 0.1
        with pytest.raises(varnello.ServoError, match="did not answer"):
            bus.read_version(1)


# Each refused before anything goes out: (call, arguments, exception, words of its message).
REFUSED = [
    ("read_parameters", (32,), OutOfRangeError, "the ID is 0 to 31, not 32"),
    ("read_position", (-1,), OutOfRangeError, "the ID is 0 to 31, not -1"),
    ("move", (1, 16384), OutOfRangeError, "the position is 0 to 16383, not 16384"),
    ("write_stretch", (1, 0), OutOfRangeError, "the stretch is 1 to 127, not 0"),
    ("write_speed", (1, 128), OutOfRangeError, "the speed is 1 to 127, not 128"),
    ("set_offset", (1, 189), OutOfRangeError, "the offset is 190 to 250, not 189"),
    ("set_id", (32,), OutOfRangeError, "the ID is 0 to 31, not 32"),
    ("step_offset", (1, 2), ValueError, "the offset steps by +1 or -1"),
    ("set_rate", (1, 9600), ValueError, "115200, 625000 or 1250000, not 9600"),
    ("scan", ([40],), OutOfRangeError, "the ID is 0 to 31, not 40"),
    ("scan", (None, [9600]), ValueError, "not 9600"),
    ("scan", ([],), ValueError, "ids is empty"),
    ("scan", (None, None, 0), ValueError, "the time-out is 0.001 to 60 seconds, not 0"),
    ("scan", (None, None, float("nan")), ValueError, "the time-out is 0.001 to 60 seconds"),
    ("read_parameters", ("1",), TypeError, "incompatible function arguments"),
    ("write_parameters", (1, {"stretch": 80}), TypeError, "incompatible function arguments"),
]


@pytest.mark.parametrize(
    "call, args, error, words", REFUSED, ids=[f"{r[0]}{r[1]}" for r in REFUSED]
)
def test_bad_arguments_are_refused_and_send_nothing(any_bus, call, args, error, words):
    with pytest.raises(error, match=words.replace("+", r"\+")) as failure:
        getattr(any_bus.bus, call)(*args)
    if isinstance(failure.value, varnello.ServoError):
        assert failure.value.status == ServoStatus.OUT_OF_RANGE
        assert failure.value.exchange == ServoExchange.NONE
    assert any_bus.frames() in (None, [])


@pytest.mark.parametrize(
    "name, value, words",
    [
        ("bit_rate", 9600, "not 9600"),
        ("timeout", 0.0, "the time-out is 0.001 to 60 seconds"),
        ("timeout", 61, "the time-out is 0.001 to 60 seconds"),
    ],
)
def test_bad_settings_are_refused_and_change_nothing(any_bus, name, value, words):
    before = getattr(any_bus.bus, name)
    with pytest.raises(ValueError, match=words):
        setattr(any_bus.bus, name, value)
    assert getattr(any_bus.bus, name) == before


CALLS = [
    ("read_parameters", (1,)),
    ("read_image", (1,)),
    ("write_parameters", (1, Parameters())),
    ("move", (1, 7500)),
    ("read_position", (1,)),
    ("read_version", (1,)),
    ("read_live", (1,)),
    ("write_stretch", (1, 60)),
    ("write_speed", (1, 60)),
    ("set_id", (1,)),
    ("set_rate", (1, 115200)),
    ("read_offset", (1,)),
    ("set_offset", (1, 220)),
    ("step_offset", (1, 1)),
    ("scan", ()),
    ("detect", ()),
]


@pytest.mark.parametrize("call, args", CALLS, ids=[c[0] for c in CALLS])
def test_a_closed_bus_refuses_every_call(any_bus, call, args):
    bus = any_bus.bus
    bus.close()
    bus.close()
    assert not bus.is_open
    with pytest.raises(LineError, match="is closed") as failure:
        getattr(bus, call)(*args)
    assert failure.value.status == ServoStatus.PORT_CLOSED
    assert any_bus.frames() in (None, [])


def test_leaving_a_with_block_closes_the_bus_also_on_an_exception():
    with pytest.raises(KeyError):
        with varnello.SimulatedBus() as bus:
            assert bus.is_open
            raise KeyError("the block's own error")
    assert not bus.is_open


# The servo's faults, switched in-process: how the call ends, and at which exchange.
FAULTS = [
    ("silent", "read_parameters", (1,), ServoStatus.NO_REPLY, ServoExchange.MEMORY_READ),
    ("short_reply", "read_version", (1,), ServoStatus.SHORT_REPLY, ServoExchange.MEMORY_READ),
    ("wrong_id_answer", "set_id", (1,), ServoStatus.WRONG_ANSWER, ServoExchange.ID_WRITE),
    ("bad_guards", "write_parameters", (1, Parameters(**WRITTEN)),
     ServoStatus.GUARD_TEST_FAILED, ServoExchange.MEMORY_READ),
    ("ignore_memory_write", "write_parameters", (1, Parameters(**WRITTEN)),
     ServoStatus.READ_BACK_DIFFERS, ServoExchange.READ_BACK),
]


@pytest.mark.parametrize("fault, call, args, status, exchange", FAULTS, ids=[f[0] for f in FAULTS])
def test_a_faulty_servo_fails_the_call_with_its_status(fault, call, args, status, exchange):
    with varnello.SimulatedBus() as bus:
        bus.timeout = 0.1
        bus.set_faults(**{fault: True})
        assert bus.faults[fault]
        with pytest.raises(varnello.ServoError) as failure:
            getattr(bus, call)(*args)
    assert type(failure.value) is varnello.ServoError
    assert (failure.value.status, failure.value.exchange) == (status, exchange)
    assert str(failure.value).startswith(("ID 1 at 115200 bit/s", "the memory of ID 1", "the ID"))


def test_a_failed_guard_test_writes_nothing():
    with varnello.SimulatedBus() as bus:
        before = bus.read_parameters(1)
        bus.set_faults(bad_guards=True)
        with pytest.raises(varnello.ServoError, match="nothing was written"):
            bus.write_parameters(1, Parameters(**WRITTEN))
        bus.set_faults(bad_guards=False)
        assert bus.read_parameters(1) == before


def test_only_the_read_back_tells_a_write_that_was_not_stored():
    with varnello.SimulatedBus() as bus:
        before = bus.read_parameters(1)
        bus.set_faults(ignore_memory_write=True)
        assert bus.write_parameters(1, Parameters(**WRITTEN), verify=False) != before
        assert bus.read_parameters(1) == before


def test_a_bus_shows_its_port_rate_and_whether_it_is_open(start_sim):
    sim = start_sim()
    bus = varnello.Bus(sim.link, rate=625000)
    assert repr(bus) == f"<varnello.Bus port={sim.link!r} rate=625000 open>"
    bus.close()
    assert repr(bus) == f"<varnello.Bus port={sim.link!r} rate=625000 closed>"
    with varnello.SimulatedBus() as simulated:
        assert repr(simulated).startswith("<varnello.SimulatedBus port=")
        assert repr(simulated).endswith(" rate=115200 open>")
