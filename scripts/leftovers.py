#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs a command, then fails if a varnello-sim or varnello-cli that it started is still running.

Usage: scripts/leftovers.py COMMAND [ARGUMENTS...]

A test must end every process it starts, on every way out. This program makes itself the child
subreaper of the command (prctl PR_SET_CHILD_SUBREAPER): a process whose parent ends while it runs
(a simulator started inside "$(...)", whose subshell is gone at once) is handed to this program
instead of to init. So when the command has ended, the processes below this one are exactly the
command's own, lost or not, and nobody else's. Those that are varnello-sim or varnello-cli are
listed on standard error and ended (SIGTERM, then SIGKILL); the exit status is then 1, unless the
command failed, whose status it keeps. Otherwise the exit status is the command's own.
"""

import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
WATCHED = ("varnello-sim", "varnello-cli")  # also "varnello-cli.exe" under Wine
STOP_TIMEOUT = 5.0


def processes():
    """Every process as pid -> (parent pid, state, name), read from /proc."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue  # ended meanwhile
        # The name stands in parentheses and may hold blanks and parentheses itself.
        name = text[text.index("(") + 1 : text.rindex(")")]
        state, parent = text[text.rindex(")") + 2 :].split()[:2]
        table[int(entry)] = (int(parent), state, name)
    return table


def descendants(root):
    table = processes()
    below, todo = [], [root]
    while todo:
        parent = todo.pop()
        children = [pid for pid, (ppid, _, _) in table.items() if ppid == parent]
        below += [(pid, table[pid]) for pid in children]
        todo += children
    return below


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def reap():
    """Collects the ends of the children this program was handed, so none stays a zombie."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def leftovers():
    return [
        pid
        for pid, (_, state, name) in descendants(os.getpid())
        if state != "Z" and name.startswith(WATCHED)
    ]


def end(pids):
    for pid in pids:
        os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + STOP_TIMEOUT
    while time.monotonic() < deadline and set(pids) & set(leftovers()):
        reap()
        time.sleep(0.05)
    for pid in set(pids) & set(leftovers()):
        print(f"leftovers.py: process {pid} did not end on SIGTERM; killed", file=sys.stderr)
        os.kill(pid, signal.SIGKILL)
    reap()


def main():
    if len(sys.argv) < 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"leftovers.py: cannot become a subreaper: {os.strerror(ctypes.get_errno())}",
              file=sys.stderr)
        return 2
    command = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ)
    # A stop asked of this program goes to the command, which ends its tests; the check follows.
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda received, _: os.kill(command, received))
    while True:
        pid, raw = os.wait()
        if pid == command:
            break
    status = os.waitstatus_to_exitcode(raw)
    status = status if status >= 0 else 128 - status
    reap()
    left = leftovers()
    if not left:
        return status
    for pid in left:
        print(f"leftovers.py: still running after the command: {pid} {command_line(pid)}",
              file=sys.stderr)
    end(left)
    return status or 1


if __name__ == "__main__":
    sys.exit(main())
