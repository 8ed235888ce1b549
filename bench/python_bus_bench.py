#!/usr/bin/env python3
"""The module varnello beside a bare os.read/os.write loop and python3-serial, in one process.

Starts one varnello-sim servo (ID 1 at 115200 bit/s) on a pseudo-terminal. Then, in ROUNDS
alternating rounds so that every side meets the same machine and the same simulator, each side
opens the port, times its share of COUNT memory reads and COUNT position reads, one by one, and
closes it again:
  module:  Bus.read_parameters(1) (decoded into Parameters), Bus.read_position(1)
  script:  python3-serial at 8E2, 115200: [0xA1, 0x00] and read(62), checking the length and
           the echo (no decoding); [0x81, 0x00, 0x00] and read(6), the position from its last
           two bytes
  bare:    the script's exchanges on os.write, select and os.read, the line set up by termios:
           the least a Python client can spend on this line, so the floor of any ratio
Prints the median, the 90th percentile and the mean of each, the process's CPU time per
exchange (all its threads), and the ratios module / bare and module / script. Without
python3-serial the script's side is left out, with a note.

The module's exchange makes the bare loop's calls (purge, write, wait, read) on the calling
thread, and one more: the protocol's yield before each exchange. Its serial component's receive
worker used to wake for every reply and its read to look for bytes before it waited: then the
module took 0.97-1.05x the bare loop's median time and 1.32-1.56x its CPU; since, 0.98-1.03x
and 1.05-1.11x (five runs each of 1000 at 10 rounds, by turns, on a 15-core machine with other
builds running). Without the yield it took 0.97-1.02x.

Usage: python_bus_bench.py VARNELLO_SIM [COUNT [ROUNDS]]   (COUNT 1000, ROUNDS 10 by default)
The module must be importable (PYTHONPATH=<build>/python).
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
    serial = None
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

    def close(self):
        self.line.close()


class Bare(Script):
    """The same exchanges on the file descriptor itself, the line set up by termios (raw, 8E2,
    115200, no flow control), as python3-serial would set it."""

    def __init__(self, link):
        self.fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(self.fd)
        # The speed bits go too: a side before this one may have left a speed of its own there,
        # which the system then refuses beside B115200.
        cflag = (cflag & ~(termios.CSIZE | termios.PARODD | termios.CRTSCTS | termios.CBAUD)) \
            | termios.CS8 | termios.PARENB | termios.CSTOPB | termios.CREAD | termios.CLOCAL \
            | termios.B115200
        iflag &= ~(termios.IXON | termios.IXOFF | termios.ICRNL | termios.INLCR | termios.IGNCR
                   | termios.ISTRIP | termios.INPCK)
        cc[termios.VMIN], cc[termios.VTIME] = 0, 0
        attributes = [iflag, 0, cflag, 0, termios.B115200, termios.B115200, cc]
        try:
            termios.tcsetattr(self.fd, termios.TCSANOW, attributes)
        except termios.error:
            # A pseudo-terminal that another side left without parity may refuse it back; it
            # carries no bits on a wire, so the exchange costs the same without.
            attributes[2] &= ~termios.PARENB
            termios.tcsetattr(self.fd, termios.TCSANOW, attributes)

    def close(self):
        os.close(self.fd)

    def exchange(self, frame, length):
        fd = self.fd
        termios.tcflush(fd, termios.TCIFLUSH)
        os.write(fd, frame)
        reply = b""
        while len(reply) < length and select.select([fd], [], [], 1)[0]:
            reply += os.read(fd, length - len(reply))
        return checked(frame, length, reply)


class Module:
    """The exchanges through the module."""

    def __init__(self, link):
        self.bus = varnello.Bus(link)

    def read_memory(self):
        return self.bus.read_parameters(1)

    def read_position(self):
        return self.bus.read_position(1)

    def close(self):
        self.bus.close()


SIDES = {"module": Module, "script": Script, "bare": Bare}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    per_round = max(1, count // rounds)
    sides = [side for side in SIDES if serial or side != "script"]
    with tempfile.TemporaryDirectory(prefix="varnello-python-bench-") as folder, \
            served(program, folder, "servo") as link:
        samples, cpu = measure(link, sides, rounds, per_round)
    report(samples, cpu, per_round * rounds, rounds)
    if not serial:
        print("  (python3-serial is not installed: the script's side was left out)")


def measure(link, sides, rounds, per_round):
    """Each way's times, in nanoseconds, of per_round exchanges in each of the rounds, and the
    process's CPU time (every thread's, so a worker of the module's counts) each way spent.
    Each side opens the port for its round and closes it after, since a bus holds its port for
    itself."""
    samples, cpu = {}, {}
    clock = time.perf_counter_ns
    for _ in range(rounds):
        for side in sides:
            client = SIDES[side](link)
            ways = {"memory read": client.read_memory, "position read": client.read_position}
            for call in ways.values():  # one of each first, so that nothing starts cold
                call()
            for what, call in ways.items():
                times = samples.setdefault((what, side), [])
                used = time.process_time_ns()
                for _ in range(per_round):
                    start = clock()
                    call()
                    times.append(clock() - start)
                cpu[(what, side)] = cpu.get((what, side), 0) + time.process_time_ns() - used
            client.close()
    return samples, cpu


def report(samples, cpu, done, rounds):
    print(f"varnello module beside a bare loop, {done} exchanges each in {rounds} "
          f"alternating rounds, on varnello-sim's pseudo-terminals at 115200 bit/s "
          f"(microseconds)")
    medians, means = {}, {}
    for (what, side), times in samples.items():
        times.sort()
        medians[(what, side)] = statistics.median(times) / 1000
        means[(what, side)] = statistics.fmean(times) / 1000
        print(f"  {what:13}  {side:6}  median {medians[(what, side)]:7.1f}   "
              f"p90 {times[len(times) * 9 // 10] / 1000:7.1f}   "
              f"mean {means[(what, side)]:7.1f}   cpu {cpu[(what, side)] / len(times) / 1000:5.1f}"
              f"   total {sum(times) / 1e9:6.3f} s")
    for what in ("memory read", "position read"):
        module, plain, floor = ((what, side) for side in ("module", "script", "bare"))
        line = (f"  {what:13}  module / bare: median {medians[module] / medians[floor]:.2f}, "
                f"mean {means[module] / means[floor]:.2f}, cpu {cpu[module] / cpu[floor]:.2f}")
        if plain in medians:
            line += (f"   module / script: median {medians[module] / medians[plain]:.2f}, "
                     f"mean {means[module] / means[plain]:.2f}")
        print(line)

if __name__ == "__main__":
    main()
