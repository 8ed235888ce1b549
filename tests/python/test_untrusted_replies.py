"""Late, short, long and garbled answers from the real varnello-sim, through the library and the
command-line tool: every call gives what the servo holds, or fails; none gives a wrong value.

The truth is what the same calls give against a sound servo. A late answer comes 40 ms after its
frame, while each exchange waits 30 ms: it then lands behind the next frame's echo, where it
would be taken for that frame's answer.
"""

import itertools
import os
import subprocess

import pytest

import varnello

TIMEOUT_S = 0.03
LATE = ("--answer-delay", "40")
FAULTS = {
    "late": LATE,
    "short": ("--fault", "short-reply"),
    "long": ("--fault", "long-reply"),
    "garbled": ("--fault", "garbled-answer"),
}

# The library's reads: each gives a value to compare with the truth, or raises.
CALLS = {
    "read_parameters": lambda bus: bus.read_parameters(1).to_dict(),
    "read_image": lambda bus: bytes(bus.read_image(1)),
    "read_position": lambda bus: bus.read_position(1),
    "read_version": lambda bus: bus.read_version(1),
    "read_live": lambda bus: repr(bus.read_live(1)),
    "detect": lambda bus: repr(bus.detect()),
    "scan": lambda bus: bus.scan(ids=range(4), timeout=TIMEOUT_S),
}


def outcome(call, bus):
    """The call's value, or None when it raised the module's error."""
    try:
        return CALLS[call](bus)
    except varnello.Error:
        return None


def right(call, got, truth):
    """Whether `got` is no wrong value: a failure, the truth, or for a scan no servo that is not
    there (a servo that answers after the wait is missed, which a scan cannot tell)."""
    if call == "scan":
        return got is None or all(servo in truth[call] for servo in got)
    return got in (None, truth[call])


@pytest.fixture(scope="module")
def truth(tmp_path_factory):
    """What each call gives against a sound servo (ID 1 at 115200 bit/s, at rest)."""
    program = os.environ.get("VARNELLO_SIM")
    if not program:
        pytest.skip("VARNELLO_SIM does not name the varnello-sim program")
    from conftest import SimProgram

    sim = SimProgram(program, tmp_path_factory.mktemp("truth"), [])
    try:
        with varnello.Bus(sim.link, timeout=TIMEOUT_S * 10) as bus:
            values = {call: CALLS[call](bus) for call in CALLS}
    finally:
        sim.stop()
    return values


@pytest.mark.parametrize("first, second", list(itertools.permutations(CALLS, 2)))
def test_a_late_answer_is_never_taken_for_the_next_call(start_sim, truth, first, second):
    sim = start_sim(*LATE)
    with varnello.Bus(sim.link, timeout=TIMEOUT_S) as bus:
        assert right(first, outcome(first, bus), truth)
        got = outcome(second, bus)
        assert right(second, got, truth), f"{second} after {first} gave {got!r}"


@pytest.mark.parametrize("fault", ["short", "long", "garbled"])
@pytest.mark.parametrize("call", list(CALLS))
def test_a_short_long_or_garbled_answer_gives_the_truth_or_fails(start_sim, truth, fault, call):
    sim = start_sim(*FAULTS[fault])
    with varnello.Bus(sim.link, timeout=TIMEOUT_S * 10) as bus:
        got = outcome(call, bus)
        assert right(call, got, truth), f"{call} gave {got!r}"
        if fault == "long":
            assert got == truth[call]  # the extra byte is thrown away by the next exchange


# The command-line tool: one process a command, each run with the exchange's wait of 30 ms.
COMMANDS = {
    "scan": ["scan"],
    "detect": ["detect"],
    "read": ["read"],
    "read by ID": ["--id", "1", "read"],
    "version": ["--id", "1", "version"],
}


def run_cli(link, command):
    cli = os.environ.get("VARNELLO_CLI")
    if not cli:
        pytest.skip("VARNELLO_CLI does not name the varnello-cli program")
    run = subprocess.run(
        [cli, "--port", link, "--timeout", str(int(TIMEOUT_S * 1000)), *COMMANDS[command]],
        capture_output=True,
        text=True,
        timeout=120,
        env={**os.environ, "VARNELLO_PORTS": ""},
    )
    return run


@pytest.fixture(scope="module")
def cli_truth(tmp_path_factory):
    program = os.environ.get("VARNELLO_SIM")
    if not program:
        pytest.skip("VARNELLO_SIM does not name the varnello-sim program")
    from conftest import SimProgram

    sim = SimProgram(program, tmp_path_factory.mktemp("cli-truth"), [])
    try:
        return {
            command: run_cli(sim.link, command).stdout.replace(sim.link, "{link}")
            for command in COMMANDS
        }
    finally:
        sim.stop()


@pytest.mark.parametrize("fault", list(FAULTS))
@pytest.mark.parametrize("command", list(COMMANDS))
def test_the_command_line_prints_the_truth_or_fails(start_sim, cli_truth, fault, command):
    sim = start_sim(*FAULTS[fault])
    run = run_cli(sim.link, command)
    if run.returncode == 0:
        assert run.stdout.replace(sim.link, "{link}") == cli_truth[command], run.stderr
    else:
        # A servo that is not there, or did not answer as it should: nothing on standard output.
        assert run.returncode == 1, run.stderr
        assert run.stdout == ""
        assert run.stderr.strip().splitlines()[-1].startswith("varnello-cli: ")
