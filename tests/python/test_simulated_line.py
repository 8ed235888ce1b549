"""The simulated line behind SimulatedBus: several servos, collisions, plugging while the bus is
open, the adapter's wire time, latency timer and faults, and the adapter switched while it is
open. Where varnello-sim offers the same, the
same test runs against it on a pseudo-terminal too, so that both are seen to be one line."""

import time

import pytest

import varnello
from varnello import ServoExchange, ServoStatus

# (id, rate, version) of three servos at three rates.
THREE = [(3, 115200, 18), (7, 625000, 20), (12, 1250000, 31)]

# The time a byte takes on the wire: 12 bit times (8E2).
BITS_PER_BYTE = 12


def sim_args(servos=(), wire_time=False, latency_timer=None, adapter_faults=()):
    """varnello-sim's options for the line that SimulatedBus's arguments describe."""
    args = []
    for servo in servos:
        items = [*servo.get("faults", ())]
        if "version" in servo:
            items.append(f"version={servo['version']}")
        spec = f"{servo['id']}:{servo.get('rate', 115200)}"
        args += ["--servo", spec + (":" + ",".join(items) if items else "")]
    if wire_time:
        args.append("--wire-time")
    if latency_timer is not None:
        args += ["--latency-timer", round(latency_timer * 1000)]
    for fault in adapter_faults:
        args += ["--adapter-fault", fault]
    return args


@pytest.fixture(params=["in-process", "varnello-sim"])
def open_line(request):
    """open_line(servos=[{...}], wire_time=..., ...) gives a bus on that line: a SimulatedBus, then
    a Bus on varnello-sim's line made with the same description."""
    buses = []
    start_sim = request.getfixturevalue("start_sim") if request.param == "varnello-sim" else None

    def open_bus(bit_rate=115200, **line):
        if start_sim is None:
            bus = varnello.SimulatedBus(bit_rate=bit_rate, **line)
        else:
            bus = varnello.Bus(start_sim(*sim_args(**line)).link, rate=bit_rate)
        buses.append(bus)
        return bus

    yield open_bus
    for bus in buses:
        bus.close()


def test_three_servos_on_one_line_each_answer_their_own_id_at_their_rate(open_line):
    bus = open_line(servos=[{"id": i, "rate": r, "version": v} for i, r, v in THREE])
    for servo_id, rate, version in THREE:
        bus.bit_rate = rate
        assert bus.read_version(servo_id) == version
    found = bus.scan(ids=[i for i, _, _ in THREE], timeout=0.05)
    assert sorted((s.id, s.rate, s.version) for s in found) == sorted(THREE)


def test_without_a_timeout_the_scan_waits_as_the_echo_tells_behind_the_latency_timer(open_line):
    bus = open_line(
        servos=[{"id": i, "rate": r, "version": v} for i, r, v in THREE],
        wire_time=True,
        latency_timer=0.016,
    )
    found = bus.scan(ids=[0, 3, 7, 12, 31])
    assert sorted((s.id, s.rate, s.version) for s in found) == sorted(THREE)


def test_the_three_servos_are_listed_by_plug_in_the_order_given():
    with varnello.SimulatedBus(
        servos=[3, (7, 625000), {"id": 12, "rate": 1250000, "faults": ["silent", "bad-guards"]}]
    ) as bus:
        assert bus.servos() == [
            varnello.PluggedServo(1, 3, 115200, True, ()),
            varnello.PluggedServo(2, 7, 625000, True, ()),
            varnello.PluggedServo(3, 12, 1250000, True, ("silent", "bad_guards")),
        ]
        assert bus.bit_rate == 115200  # the first servo's
        assert (bus.servo_id, bus.servo_rate) == (3, 115200)


# The ID read is answered by every servo at the line's rate, at the same moment: the bus gets the
# AND of the IDs. 3 & 7 is 3, a servo that is there, which then answers alone; 5 & 3 is 1, which
# no servo has, so the memory read of that ID gets no answer.
@pytest.mark.parametrize("ids, anded", [((3, 7), 3), ((5, 3), 1), ((12, 10), 8)])
def test_the_id_read_with_two_servos_gives_their_ids_anded(open_line, ids, anded):
    bus = open_line(servos=[{"id": i} for i in ids])
    if anded in ids:
        found = bus.detect()
        assert (found.id, found.rate) == (anded, 115200)
    else:
        with pytest.raises(varnello.ServoError) as failure:
            bus.detect()
        assert failure.value.status == ServoStatus.NO_REPLY
        assert str(failure.value) == f"ID {anded} at 115200 bit/s did not answer the memory read"


# Two servos with one ID answer every frame together: each nibble of the memory read is the AND of
# theirs, so the version (two nibbles) reads as the AND of the two.
@pytest.mark.parametrize("versions", [(18, 18), (18, 1), (255, 20), (0x5A, 0xA5)])
def test_two_servos_with_one_id_read_as_the_and_of_their_memories(open_line, versions):
    bus = open_line(servos=[{"id": 4, "version": v} for v in versions])
    assert bus.read_version(4) == versions[0] & versions[1]


def test_servos_are_plugged_unplugged_and_powered_while_the_bus_stays_open():
    with varnello.SimulatedBus(servos=[(2, 115200), (9, 115200)], bit_rate=115200) as bus:
        bus.timeout = 0.1
        bus.write_stretch(9, 44)
        bus.remove_servo(1)
        with pytest.raises(varnello.ServoError) as gone:
            bus.read_version(2)
        assert gone.value.status == ServoStatus.NO_REPLY
        assert bus.read_live(9).stretch == 44

        bus.set_power(2, False)
        assert bus.servos() == [varnello.PluggedServo(2, 9, 115200, False, ())]
        with pytest.raises(varnello.ServoError) as off:
            bus.read_live(9)
        assert off.value.status == ServoStatus.NO_REPLY
        bus.set_power(2, True)
        assert bus.read_live(9).stretch == 44  # as it was left

        plug = bus.add_servo()  # factory-fresh: ID 1 at 115200
        assert plug == 3  # plug numbers are never reused
        assert bus.read_version(1) == 18
        assert [(s.plug, s.id, s.rate) for s in bus.servos()] == [(2, 9, 115200), (3, 1, 115200)]
        assert (bus.servo_id, bus.faults["silent"]) == (9, False)


def test_a_servo_plugged_in_takes_the_id_rate_version_faults_and_memory_given():
    with varnello.SimulatedBus() as bus:
        bus.set_rate(1, 625000)
        bus.bit_rate = 625000
        image = bus.read_image(1)
        plug = bus.add_servo(id=4, memory=image, version=40, faults="wrong-id-answer")
        assert bus.servos()[-1] == varnello.PluggedServo(plug, 4, 625000, True, ("wrong_id_answer",))
        assert bus.read_parameters(4) == bus.read_parameters(1)
        assert bus.read_version(4) == 40
        bus.remove_servo(1)
        with pytest.raises(varnello.ServoError) as failure:
            bus.set_id(6)
        assert failure.value.exchange == ServoExchange.ID_WRITE
        assert bus.servos()[0].id == 6  # the wrong answer, but the ID is changed


def test_faults_can_be_set_per_plug_and_the_first_servo_keeps_the_single_servo_calls():
    with varnello.SimulatedBus(servos=[1, 2]) as bus:
        bus.timeout = 0.1
        bus.set_faults(plug=2, silent=True)
        assert bus.faults["silent"] is False
        assert [s.faults for s in bus.servos()] == [(), ("silent",)]
        assert bus.read_version(1) == 18
        with pytest.raises(varnello.ServoError):
            bus.read_version(2)
        bus.set_faults(silent=True)
        assert bus.faults["silent"] is True


def test_a_line_with_no_servo_says_so_and_takes_one_later():
    with varnello.SimulatedBus(servos=[]) as bus:
        assert bus.servos() == []
        with pytest.raises(ValueError, match="has no servo"):
            bus.servo_id
        bus.add_servo(5)
        assert bus.read_version(5) == 18


# no-echo: nothing reaches the line; echo-only: the servos have no power. Either way no servo
# answers nor acts on the ID write (its ID stays). garbled-at garbles the one rate only.
@pytest.mark.parametrize(
    "fault, rate, status",
    [
        ("no-echo", 115200, ServoStatus.NO_REPLY),
        ("no-echo", 625000, ServoStatus.NO_REPLY),
        ("echo-only", 115200, ServoStatus.NO_REPLY),
        ("garbled-at:625000", 625000, ServoStatus.BAD_REPLY),
        ("garbled-at:625000", 115200, None),
    ],
)
def test_each_adapter_fault(open_line, fault, rate, status):
    bus = open_line(servos=[{"id": 1, "rate": 115200}, {"id": 2, "rate": 625000}], adapter_faults=[fault])
    bus.timeout = 0.1
    bus.bit_rate = rate
    servo = 1 if rate == 115200 else 2
    if status is None:
        assert bus.read_version(servo) == 18
        return
    with pytest.raises(varnello.ServoError) as failure:
        bus.read_version(servo)
    assert failure.value.status == status
    assert failure.value.exchange == ServoExchange.MEMORY_READ


@pytest.mark.parametrize("fault", ["no_echo", "echo_only"])
def test_an_adapter_that_reaches_no_servo_leaves_its_id_alone(fault):
    with varnello.SimulatedBus(adapter_faults=fault) as bus:
        bus.timeout = 0.1
        with pytest.raises(varnello.ServoError):
            bus.set_id(9)
        assert bus.servo_id == 1


def test_a_memory_read_takes_at_least_its_wire_time(open_line):
    rate = 115200
    # The frame's two bytes go out (their echo arrives as they do), then the 60-byte answer.
    wire = 62 * BITS_PER_BYTE / rate
    bus = open_line(servos=[{"id": 1, "rate": rate}], wire_time=True)
    bus.read_image(1)  # the first exchange of a bus may open more than the line
    started = time.monotonic()
    assert len(bus.read_image(1)) == 58
    took = time.monotonic() - started
    assert wire <= took < wire + 0.5


def test_without_wire_time_the_in_process_line_answers_well_within_it():
    with varnello.SimulatedBus() as bus:
        bus.read_image(1)
        started = time.monotonic()
        bus.read_image(1)
        assert time.monotonic() - started < 62 * BITS_PER_BYTE / 115200


def test_the_latency_timer_holds_an_answer_by_about_its_time(open_line):
    timer = 0.1
    bus = open_line(servos=[{"id": 1}], latency_timer=timer)
    for _ in range(2):
        started = time.monotonic()
        assert bus.read_position(1) == 7500  # six bytes: fewer than fill the adapter's buffer
        took = time.monotonic() - started
        assert timer * 0.8 <= took < timer + 0.5


def test_the_default_simulated_bus_is_one_servo_id_1_at_115200():
    with varnello.SimulatedBus() as bus:
        assert bus.servos() == [varnello.PluggedServo(1, 1, 115200, True, ())]
        assert (bus.bit_rate, bus.servo_id, bus.servo_rate) == (115200, 1, 115200)


@pytest.mark.parametrize(
    "arguments, error, words",
    [
        ({"servos": [32]}, ValueError, "a servo's ID is 0 to 31, not 32"),
        ({"servos": [(3, 9600)]}, ValueError, "a servo's rate is 115200, 625000 or 1250000 bit/s, not 9600"),
        ({"servos": [(3, 115200, 1)]}, ValueError, "a servo as a tuple is (id,) or (id, rate)"),
        ({"servos": ["3"]}, TypeError, "a servo is an ID, an (id, rate) tuple or a dict, not str"),
        ({"servos": [True]}, TypeError, "not bool"),
        ({"servos": 3}, TypeError, "servos is a list of servos"),
        ({"servos": [{"id": 3, "speed": 9}]}, ValueError, "not 'speed'"),
        ({"servos": [{"id": "3"}]}, TypeError, "a servo's ID is an int, not str"),
        ({"servos": [{"faults": ["loud"]}]}, ValueError, "a servo's faults are silent, short_reply"),
        ({"servos": [{"faults": [1]}]}, TypeError, "a servo's faults are a str or a list of str"),
        ({"servos": [{"version": 256}]}, ValueError, "a servo's version is 0 to 255, not 256"),
        ({"servos": [{"delay": 2}]}, ValueError, "a servo's delay is 0 to 1 seconds, not 2"),
        ({"servos": [{"slave": 1}]}, TypeError, "a servo's slave flag is True or False"),
        ({"servos": [{"memory": b"\x00" * 57}]}, ValueError, "a servo's memory is 58 nibbles, not 57"),
        ({"servos": [{"memory": b"\x10" * 58}]}, ValueError, "byte 0 is 16"),
        ({"servos": [{"memory": "0" * 58}]}, TypeError, "a servo's memory is bytes"),
        ({"servos": [3], "id": 3}, TypeError, "id and rate describe a lone servo"),
        ({"latency_timer": 0.5}, ValueError, "latency_timer is 0.001 to 0.255 seconds"),
        ({"latency_timer": "16"}, TypeError, "latency_timer is a number of seconds"),
        ({"adapter_faults": ["loud"]}, ValueError, "adapter_faults are no_echo, echo_only and garbled_at:RATE"),
        ({"adapter_faults": ["garbled-at:9600"]}, ValueError, "garbled_at: takes 115200, 625000 or 1250000, not '9600'"),
        ({"adapter_faults": 5}, TypeError, "adapter_faults are a str or a list of str"),
    ],
)
def test_a_line_described_wrongly_is_refused_saying_what_is_wrong(arguments, error, words):
    with pytest.raises(error) as failure:
        varnello.SimulatedBus(**arguments)
    assert words in str(failure.value)


def test_the_adapter_is_switched_while_the_bus_stays_open():
    with varnello.SimulatedBus(servos=[4]) as bus:
        bus.timeout = 0.1
        assert (bus.wire_time, bus.latency_timer, bus.adapter_faults) == (False, None, ())
        assert bus.read_version(4) == 18
        bus.adapter_faults = "no-echo"
        assert bus.adapter_faults == ("no_echo",)
        with pytest.raises(varnello.ServoError) as failure:
            bus.read_version(4)
        assert failure.value.status == ServoStatus.NO_REPLY
        bus.adapter_faults = []
        assert bus.read_version(4) == 18
        # The other settings stay as each is set.
        bus.adapter_faults = ["garbled_at:625000", "echo_only"]
        bus.latency_timer = 0.016
        bus.wire_time = True
        assert bus.adapter_faults == ("echo_only", "garbled_at:625000")
        assert bus.latency_timer == pytest.approx(0.016)
        assert bus.wire_time is True
        bus.adapter_faults = None
        bus.latency_timer = None
        assert bus.read_version(4) == 18
        assert (bus.wire_time, bus.latency_timer, bus.adapter_faults) == (True, None, ())


@pytest.mark.parametrize(
    "setting, value, error, words",
    [
        ("adapter_faults", ["loud"], ValueError, "adapter_faults are no_echo, echo_only and garbled_at:RATE, not 'loud'"),
        ("adapter_faults", 5, TypeError, "adapter_faults are a str or a list of str"),
        ("latency_timer", 0.5, ValueError, "latency_timer is 0.001 to 0.255 seconds"),
        ("latency_timer", "16", TypeError, "latency_timer is a number of seconds"),
        ("wire_time", 1, TypeError, "wire_time is True or False, not int"),
    ],
)
def test_an_adapter_setting_refused_changes_nothing(setting, value, error, words):
    with varnello.SimulatedBus(adapter_faults=["garbled_at:1250000"], latency_timer=0.002) as bus:
        with pytest.raises(error) as failure:
            setattr(bus, setting, value)
        assert words in str(failure.value)
        assert (bus.wire_time, bus.latency_timer, bus.adapter_faults) == (
            False,
            pytest.approx(0.002),
            ("garbled_at:1250000",),
        )


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda bus: bus.remove_servo(2), ValueError, "no servo has the plug number 2"),
        (lambda bus: bus.set_power(0, False), ValueError, "no servo has the plug number 0"),
        (lambda bus: bus.set_faults(plug=5, silent=True), ValueError, "no servo has the plug number 5"),
        (lambda bus: bus.add_servo(40), ValueError, "a servo's ID is 0 to 31, not 40"),
        (lambda bus: bus.add_servo(rate=300), ValueError, "a servo's rate is 115200"),
        (lambda bus: bus.add_servo(memory=[0] * 58 + [1]), ValueError, "58 nibbles, not 59"),
    ],
)
def test_a_plug_call_with_a_wrong_argument_is_refused_and_changes_nothing(call, error, words):
    with varnello.SimulatedBus() as bus:
        with pytest.raises(error, match=words):
            call(bus)
        assert bus.servos() == [varnello.PluggedServo(1, 1, 115200, True, ())]


def test_servos_are_plugged_from_another_thread_while_calls_go_on():
    import threading

    with varnello.SimulatedBus() as bus:
        versions = []
        failures = []

        def read():
            try:
                for _ in range(200):
                    versions.append(bus.read_version(1))
            except varnello.ServoError as error:
                failures.append(error)

        reader = threading.Thread(target=read)
        reader.start()
        while reader.is_alive():
            bus.remove_servo(bus.add_servo(id=2, delay=0.001))
        reader.join()
        assert failures == []
        assert versions == [18] * 200
        assert [s.id for s in bus.servos()] == [1]
