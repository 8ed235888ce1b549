#!/usr/bin/env python3
"""The Python module's memory read and varnello-cli's read against the wire, at each rate.

On varnello-sim's wire-time line (--wire-time: every byte reaches the PC at its time on the wire,
12 bit times at 8E2), with one servo (ID 1) at the rate measured, for 115200, 625000 and
1250000 bit/s:
  module:      Bus.read_parameters(1), RUNS times
  bare loop:   the same frame on os.write, select and os.read (python3-serial only sets the line
               up): the least a Python client spends on this line
  cli:         varnello-cli --port LINK --id 1 --rate R read, CLI_RUNS times, a whole process
  cli start-up: varnello-cli --version, the process's start and end with no port and no wire
The wire limit of a memory read is its 62 collected bytes (the 2-byte frame's echo and the
60-byte answer) times 12 / rate, plus the answer delay. Prints one table: the median and spread,
the limit, the ratio, the goal (1.05x at 115200 bit/s, 1.2x at 1250000, none stated at 625000;
none for the CLI, whose start-up is shown apart) and whether it is met.

Usage: python_wire_bench.py VARNELLO_SIM VARNELLO_CLI [RUNS [CLI_RUNS [ANSWER_DELAY_MS]]]
(200, 20 and 0 by default). The module must be importable (PYTHONPATH=<build>/python).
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

import varnello

RATES = (115200, 625000, 1250000)
MEMORY = (bytes([0xA1, 0x00]), 62)


def wire_ms(count, rate):
    return 1000.0 * count * 12 / rate


def goal(rate):
    return {115200: 1.05, 1250000: 1.2}.get(rate)


@contextlib.contextmanager
def served(program, link, rate, delay):
    """A wire-time varnello-sim servo (ID 1 at `rate`) behind `link`, while the block runs."""
    sim = subprocess.Popen([program, "--link", link, "--wire-time", "--answer-delay", delay,
                            "--id", "1", "--rate", str(rate)], stdout=subprocess.PIPE, text=True)
    try:
        if "ready" not in sim.stdout.readline():
            sys.exit("varnello-sim did not start")
        yield link
    finally:
        sim.terminate()
        sim.wait()


def timed(call, runs):
    """Milliseconds of each of `runs` calls, after one untimed call."""
    call()
    times = []
    for _ in range(runs):
        start = time.perf_counter_ns()
        call()
        times.append((time.perf_counter_ns() - start) / 1e6)
    return times


def bare_reader(link, rate):
    """The memory read on the descriptor itself; the line set up by python3-serial."""
    try:
        import serial
    except ImportError:
        print("(no bare loop: python3-serial is not installed for this interpreter)")
        return None, None
    line = serial.Serial(link, rate, parity=serial.PARITY_EVEN, stopbits=serial.STOPBITS_TWO)
    fd = line.fileno()
    frame, length = MEMORY

    def exchange():
        termios.tcflush(fd, termios.TCIFLUSH)
        os.write(fd, frame)
        reply = b""
        while len(reply) < length and select.select([fd], [], [], 1)[0]:
            reply += os.read(fd, length - len(reply))
        if len(reply) != length or not reply.startswith(frame):
            sys.exit(f"the bare exchange failed: {reply.hex(' ')}")

    return line, exchange


def cli_run(command):
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.decode()}")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sim, cli = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    cli_runs = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    delay = sys.argv[5] if len(sys.argv) > 5 else "0"
    rows = []
    startup = timed(lambda: cli_run([cli, "--version"]), cli_runs)
    with tempfile.TemporaryDirectory(prefix="varnello-wire-bench-") as folder:
        for rate in RATES:
            limit = wire_ms(MEMORY[1], rate) + float(delay)
            link = os.path.join(folder, f"module-{rate}")
            with served(sim, link, rate, delay):
                bus = varnello.Bus(link, rate)
                rows.append(("python: memory read", rate,
                             timed(lambda: bus.read_parameters(1), runs), limit, goal(rate)))
                bus.close()
            link = os.path.join(folder, f"bare-{rate}")
            with served(sim, link, rate, delay):
                line, exchange = bare_reader(link, rate)
                if exchange:
                    rows.append(("python bare loop: memory read", rate, timed(exchange, runs),
                                 limit, goal(rate)))
                    line.close()
            link = os.path.join(folder, f"cli-{rate}")
            with served(sim, link, rate, delay):
                command = [cli, "--port", link, "--id", "1", "--rate", str(rate), "read"]
                whole = timed(lambda: cli_run(command), cli_runs)
                rows.append(("cli read: whole process", rate, whole, limit, None))
                less = [t - statistics.median(startup) for t in whole]
                rows.append(("cli read less start-up", rate, less, limit, None))
    print(f"Python module and varnello-cli on varnello-sim --wire-time (answer delay {delay} ms), "
          f"medians of {runs} runs ({cli_runs} for the CLI), times in ms")
    print(f"  cli start-up (varnello-cli --version): median {statistics.median(startup):.3f}, "
          f"spread {min(startup):.3f}-{max(startup):.3f}")
    print(f"{'operation':30} {'rate':>8} {'median':>10} {'spread (min-max)':>21} "
          f"{'wire limit':>11} {'ratio':>7} {'goal':>6}")
    medians = {}
    for what, rate, times, limit, target in rows:
        median = statistics.median(times)
        medians[(what, rate)] = median
        ratio = median / limit
        verdict = "(no goal)" if target is None else ("met" if ratio <= target else "NOT MET")
        target_text = "-" if target is None else f"{target:.2f}x"
        print(f"{what:30} {rate:8} {median:10.3f} {min(times):10.3f}-{max(times):<10.3f} "
              f"{limit:11.3f} {ratio:6.2f}x {target_text:>6}  {verdict}")
    for rate in RATES:
        bare = medians.get(("python bare loop: memory read", rate))
        if bare:
            print(f"  module / bare loop at {rate}: "
                  f"{medians[('python: memory read', rate)] / bare:.2f}")


if __name__ == "__main__":
    main()
