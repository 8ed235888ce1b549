#!/usr/bin/env python3
"""varnello-cli's memory read beside a plain Python script doing the same read.

Starts varnello-sim on a pseudo-terminal, then runs, RUNS times each, in turn:
  varnello-cli --port LINK --id 1 read
  python3 read_memory.py LINK           (needs Debian's python3-serial)
and prints the median wall time and CPU time (user + system of the child) of each, and the ratio
of the medians (cli / script). Usage: cli_read_bench.py VARNELLO_CLI VARNELLO_SIM [RUNS]
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command):
    """Wall and CPU seconds of one run of `command`, which must succeed."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.decode()}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli, sim = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    try:
        import serial  # noqa: F401  (the script's one dependency)
    except ImportError:
        sys.exit("this benchmark needs python3-serial (apt-get install python3-serial)")
    folder = tempfile.mkdtemp(prefix="varnello-bench-")
    link = os.path.join(folder, "servo")
    server = subprocess.Popen([sim, "--link", link, "--id", "1"], stdout=subprocess.PIPE, text=True)
    try:
        if "ready" not in server.stdout.readline():
            sys.exit("varnello-sim did not start")
        ways = {
            "varnello-cli read": [cli, "--port", link, "--id", "1", "read"],
            "python3 script": [sys.executable, os.path.join(HERE, "read_memory.py"), link],
        }
        figures = {name: [] for name in ways}
        for _ in range(runs):  # interleaved, so that both see the same machine
            for name, command in ways.items():
                figures[name].append(timed(command))
        medians = {}
        print(f"memory read of ID 1 on varnello-sim's pseudo-terminal, {runs} runs each (median)")
        for name, samples in figures.items():
            wall = statistics.median(s[0] for s in samples)
            cpu = statistics.median(s[1] for s in samples)
            medians[name] = wall
            print(f"  {name:18}  wall {wall * 1000:8.1f} ms   CPU {cpu * 1000:8.1f} ms")
        ratio = medians["varnello-cli read"] / medians["python3 script"]
        print(f"  ratio cli / script (wall): {ratio:.2f}")
    finally:
        server.terminate()
        server.wait()
        try:
            os.rmdir(folder)
        except OSError:
            pass


if __name__ == "__main__":
    main()
