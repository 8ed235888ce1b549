#!/usr/bin/env python3
"""The module varnello beside a plain python3-serial loop, in one Python process.

Starts three varnello-sim servos (ID 1 at 115200 bit/s) on pseudo-terminals, one for each side,
since a bus holds its port for itself. Then, in ROUNDS alternating rounds so that every side meets
the same machine, it times COUNT memory reads and COUNT position reads of each, one by one:
  module:  Bus.read_parameters(1) (decoded into Parameters), Bus.read_position(1)
  script:  python3-serial at 8E2, 115200: [0xA1, 0x00] and read(62), checking the length and
           the echo (no decoding); [0x81, 0x00, 0x00] and read(6), the position from its last
           two bytes
  bare:    the script's exchanges on os.write, select and os.read: the least a Python client
           can spend on this line, so the floor of any ratio
Prints the median, the 90th percentile and the mean of each, and the ratios module / script.

Usage: python_bus_bench.py VARNELLO_SIM [COUNT [ROUNDS]]   (COUNT 1000, ROUNDS 10 by default)
The module must be importable (PYTHONPATH=<build>/python); python3-serial must be installed.
"""
import contextlib
import os
import select
import statistics
import subprocess
import sys
import tempfile
import termios
import time

try:
    import serial
except ImportError:
    sys.exit("this benchmark needs python3-serial (apt-get install python3-serial)")
import varnello

MEMORY = (bytes([0xA1, 0x00]), 62)
POSITION = (bytes([0x81, 0x00, 0x00]), 6)


@contextlib.contextmanager
def served(program, folder, name):
    """A varnello-sim servo behind a link in `folder`, for as long as the block runs."""
    link = os.path.join(folder, name)
    sim = subprocess.Popen([program, "--link", link, "--id", "1"], stdout=subprocess.PIPE, text=True)
    try:
        if "ready" not in sim.stdout.readline():
            sys.exit("varnello-sim did not start")
        yield link
    finally:
        sim.terminate()
        sim.wait()


def checked(frame, length, reply):
    if len(reply) != length or not reply.startswith(frame):
        sys.exit(f"an exchange failed: {reply.hex(' ')}")
    return reply


class Script:
    """The exchanges as a plain script writes them over python3-serial."""

    def __init__(self, link):
        self.line = serial.Serial(
            link, 115200, parity=serial.PARITY_EVEN, stopbits=serial.STOPBITS_TWO, timeout=1
        )

    def exchange(self, frame, length):
        self.line.reset_input_buffer()
        self.line.write(frame)
        return checked(frame, length, self.line.read(length))

    def read_memory(self):
        return self.exchange(*MEMORY)

    def read_position(self):
        reply = self.exchange(*POSITION)
        return reply[4] * 128 + reply[5]


class Bare(Script):
    """The same exchanges on the file descriptor itself (python3-serial only sets the line up)."""

    def exchange(self, frame, length):
        fd = self.line.fileno()
        termios.tcflush(fd, termios.TCIFLUSH)
        os.write(fd, frame)
        reply = b""
        while len(reply) < length and select.select([fd], [], [], 1)[0]:
            reply += os.read(fd, length - len(reply))
        return checked(frame, length, reply)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    per_round = max(1, count // rounds)
    with tempfile.TemporaryDirectory(prefix="varnello-python-bench-") as folder, \
            contextlib.ExitStack() as servos:
        links = [servos.enter_context(served(program, folder, name))
                 for name in ("module", "script", "bare")]
        samples = measure(links, rounds, per_round)
    report(samples, per_round * rounds, rounds)


def measure(links, rounds, per_round):
    """Each way's times, in nanoseconds, of per_round exchanges in each of the rounds."""
    bus = varnello.Bus(links[0])
    script = Script(links[1])
    bare = Bare(links[2])
    ways = {
        ("memory read", "module"): lambda: bus.read_parameters(1),
        ("memory read", "script"): script.read_memory,
        ("memory read", "bare"): bare.read_memory,
        ("position read", "module"): lambda: bus.read_position(1),
        ("position read", "script"): script.read_position,
        ("position read", "bare"): bare.read_position,
    }
    samples = {key: [] for key in ways}
    for call in ways.values():  # one of each first, so that nothing starts cold
        call()
    clock = time.perf_counter_ns
    for _ in range(rounds):
        for key, call in ways.items():
            times = samples[key]
            for _ in range(per_round):
                start = clock()
                call()
                times.append(clock() - start)
    bus.close()
    script.line.close()
    bare.line.close()
    return samples


def report(samples, done, rounds):
    print(f"varnello module beside python3-serial, {done} exchanges each in {rounds} "
          f"alternating rounds, on varnello-sim's pseudo-terminals (microseconds)")
    medians, means = {}, {}
    for (what, side), times in samples.items():
        times.sort()
        medians[(what, side)] = statistics.median(times) / 1000
        means[(what, side)] = statistics.fmean(times) / 1000
        print(f"  {what:13}  {side:6}  median {medians[(what, side)]:7.1f}   "
              f"p90 {times[len(times) * 9 // 10] / 1000:7.1f}   "
              f"mean {means[(what, side)]:7.1f}   total {sum(times) / 1e9:6.3f} s")
    for what in ("memory read", "position read"):
        module, plain, floor = ((what, side) for side in ("module", "script", "bare"))
        print(f"  {what:13}  module / script: median {medians[module] / medians[plain]:.2f}, "
              f"mean {means[module] / means[plain]:.2f}   "
              f"(bare / script: median {medians[floor] / medians[plain]:.2f})")

if __name__ == "__main__":
    main()
