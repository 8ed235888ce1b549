"""Ending a call that waits on a silent line: Ctrl+C (SIGINT to a Python process of its own) and
close() from another thread. Either ends the call within a fraction of a second where it would
wait a minute or more, and the call raises: an aborted scan never looks like "no servos"."""

import json
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import varnello
from varnello import LineError, ServoStatus

# Far below what each call would wait to its end (60 s, 96 s), far above a loaded machine's
# scheduling.
ENDS_WITHIN = 5.0

# The calls, each waiting a minute or more on a silent servo: the code a child process runs, and
# the same for a thread.
CALLS = {
    "scan of 96 probes of 1 s": ("bus.scan(timeout=1)", lambda bus: bus.scan(timeout=1)),
    "memory read waiting 60 s": (
        "bus.timeout = 60; bus.read_parameters(1)",
        lambda bus: (setattr(bus, "timeout", 60), bus.read_parameters(1)),
    ),
}

# The child: the call on the bus, and what it saw as one JSON line. SIGINT is made Python's own
# again first, since a parent started in the background may have passed it on ignored.
CHILD = """
import json, signal, sys, time, varnello
signal.signal(signal.SIGINT, {handler})
noted = []
bus = varnello.Bus(sys.argv[1])
print("calling", flush=True)
outcome = {{}}
try:
    {call}
    outcome["ended"] = "returned"
except BaseException as error:
    outcome["ended"] = type(error).__name__
    outcome["status"] = str(getattr(error, "status", ""))
outcome["noted"] = noted
outcome["is_open"] = bus.is_open
try:
    bus.read_version(1)
except varnello.ServoError as error:
    outcome["after"] = str(error.status)
print(json.dumps(outcome), flush=True)
"""

RAISES = "signal.default_int_handler"
# A handler that only takes note: the call must go on to its own end.
NOTES = "lambda number, frame: noted.append(number)"


def run_child(sim, call, handler=RAISES):
    """Runs the call in a Python process of its own, sends it SIGINT 1 s after it began calling,
    and gives what it printed and how long after the signal it ended."""
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD.format(call=call, handler=handler), sim.link],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=os.environ,
    )
    try:
        assert child.stdout.readline() == "calling\n", child.stderr.read()
        time.sleep(1.0)
        assert sim.frames(), "the call has not reached the servo"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        output, errors = child.communicate(timeout=90)
        took = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert child.returncode == 0, errors
    return json.loads(output), took


@pytest.mark.parametrize("call", [code for code, _ in CALLS.values()], ids=list(CALLS))
def test_ctrl_c_ends_the_waiting_call_with_keyboard_interrupt_and_closes_the_bus(start_sim, call):
    sim = start_sim("--fault", "silent")
    outcome, took = run_child(sim, call)
    assert took < ENDS_WITHIN
    assert outcome["ended"] == "KeyboardInterrupt"
    assert not outcome["is_open"]
    # Closed, so nothing the servo still sends can be taken for a later call's answer.
    assert outcome["after"] == str(ServoStatus.PORT_CLOSED)


def test_a_signal_handler_that_does_not_raise_leaves_the_call_to_its_end(start_sim):
    sim = start_sim("--fault", "silent")
    outcome, took = run_child(sim, "bus.timeout = 2.5; bus.read_parameters(1)", handler=NOTES)
    assert outcome["noted"] == [signal.SIGINT]  # the handler ran while the call waited
    assert outcome["ended"] == "ServoError"
    assert outcome["status"] == str(ServoStatus.NO_REPLY)
    assert outcome["is_open"]
    assert outcome["after"] == str(ServoStatus.NO_REPLY)  # still usable
    assert took > 1.0  # it went on waiting after the signal


@pytest.mark.parametrize("call", [call for _, call in CALLS.values()], ids=list(CALLS))
def test_close_from_another_thread_ends_the_waiting_call_and_it_raises(start_sim, call):
    sim = start_sim("--fault", "silent")
    bus = varnello.Bus(sim.link)
    ended = {}

    def waiting_call():
        try:
            ended["value"] = call(bus)
        except BaseException as error:  # noqa: BLE001 (checked below)
            ended["error"] = error
        ended["at"] = time.monotonic()

    caller = threading.Thread(target=waiting_call)
    caller.start()
    deadline = time.monotonic() + ENDS_WITHIN
    while not sim.frames() and time.monotonic() < deadline:
        time.sleep(0.01)
    assert sim.frames(), "the call has not reached the servo"
    closing = time.monotonic()
    bus.close()
    closed = time.monotonic()
    caller.join(ENDS_WITHIN)
    assert not caller.is_alive()
    assert closed - closing < ENDS_WITHIN
    assert ended["at"] - closing < ENDS_WITHIN
    assert "value" not in ended, f"the call returned {ended.get('value')!r}"
    assert isinstance(ended["error"], LineError)
    assert ended["error"].status == ServoStatus.PORT_CLOSED
    assert not bus.is_open
