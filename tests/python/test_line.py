"""What the line does to a Bus: a port that does not open, a servo that stays silent, a line that
hangs up; against the real varnello-sim on a pseudo-terminal."""

import time

import pytest

import varnello
from varnello import PortErrorKind, ServoExchange, ServoStatus


@pytest.mark.parametrize(
    "port, kind, words",
    [
        ("{tmp}/no-such-tty", PortErrorKind.NO_SUCH_PORT, "no such device; is the adapter plugged in"),
        ("/dev/null", PortErrorKind.NOT_A_SERIAL_PORT, "this is not a serial port"),
        ("COM250", PortErrorKind.NO_SUCH_PORT, "COM250"),
    ],
)
def test_a_port_that_does_not_open_raises_port_error_saying_why(tmp_path, port, kind, words):
    port = port.format(tmp=tmp_path)
    with pytest.raises(varnello.PortError) as failure:
        varnello.Bus(port)
    assert failure.value.kind == kind
    assert str(failure.value).startswith(f"cannot open {port}: ")
    assert words in str(failure.value)
    assert isinstance(failure.value, varnello.Error)


def test_a_port_another_bus_holds_is_busy_until_it_closes(start_sim):
    sim = start_sim()
    with varnello.Bus(sim.link) as first:
        with pytest.raises(varnello.PortError, match="in use") as failure:
            varnello.Bus(sim.link)
        assert failure.value.kind == PortErrorKind.BUSY
        assert first.read_version(1) == 18
    with varnello.Bus(sim.link) as again:
        assert again.read_version(1) == 18


def test_a_bus_takes_a_path_object_and_names_the_device(start_sim):
    sim = start_sim()
    from pathlib import Path

    with varnello.Bus(Path(sim.link), rate=115200, timeout=0.25) as bus:
        assert bus.port == sim.link
        assert bus.device_path == sim.link
        assert bus.timeout == 0.25
        assert bus.read_version(1) == 18


def test_a_silent_servo_gives_no_reply_after_the_time_out(start_sim):
    sim = start_sim("--fault", "silent")
    with varnello.Bus(sim.link, timeout=0.2) as bus:
        started = time.monotonic()
        with pytest.raises(varnello.ServoError) as failure:
            bus.read_parameters(1)
        waited = time.monotonic() - started
    assert type(failure.value) is varnello.ServoError
    assert failure.value.status == ServoStatus.NO_REPLY
    assert failure.value.exchange == ServoExchange.MEMORY_READ
    assert str(failure.value) == "ID 1 at 115200 bit/s did not answer the memory read"
    assert waited >= 0.2
    assert sim.frames() == [(115200, "a1 00")]


def test_a_line_that_hangs_up_ends_the_call_with_a_line_error(start_sim):
    sim = start_sim("--hang-up-after", 1)
    with varnello.Bus(sim.link) as bus:
        assert bus.read_position(1) == 7500
        with pytest.raises(varnello.LineError, match="hung up during the position command") as failure:
            bus.read_position(1)
    assert failure.value.status == ServoStatus.PORT_HUNG_UP
    assert failure.value.exchange == ServoExchange.POSITION


def test_calls_after_a_hang_up_still_say_the_line_is_gone(start_sim):
    sim = start_sim("--hang-up-after", 1)
    with varnello.Bus(sim.link) as bus:
        bus.read_position(1)
        with pytest.raises(varnello.LineError):
            bus.read_position(1)
        with pytest.raises(varnello.LineError):
            bus.read_position(1)
