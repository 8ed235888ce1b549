#!/usr/bin/env python3
# Interleaving stress of the real window from outside: a slow varnello-sim servo (each answer
# late by --answer-delay), and the window driven at random with a fixed seed by clicks, Enters in
# the live boxes and FREE, so that most input lands while another exchange waits for its reply.
# Afterwards the servo's frame log shows:
# - no frame went out while another exchange still waited for its answer (every frame the servo
#   took in is answered before the next one comes);
# - every click and Enter that sends ran once, also the ones that came during an exchange and
#   were held back: the frames of each kind are exactly those of the actions given (a FREE tick
#   that finds an exchange waiting is refused by design, so the polls are not counted);
# - the window ends at rest: its caption is an operation's own text, not "[com]".
#
#   stress.py --kind windows|linux --program PATH --sim PATH [--prefix DIR] [--rounds N]
#             [--seed N] [--answer-delay MS]
import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
from drive import Failure, caption_with, wait_for  # noqa: E402

# What each action sends to servo ID 1 (hex texts; "P" is a move, "*" any value). READ's position
# read is a FREE poll's frame, so it is not counted.
ACTIONS = {
    "VER_BTN": ["A1 00"],
    "READ_BTN": ["A1 00", "A1 01", "A1 02"],
    "Stretch_E": ["C1 01 *"],
    "Speed_E": ["C1 02 *"],
    "Move_E": ["81 P"],
    "Free": [],
}


def kind_of(frame):
    """The kind of a frame as ACTIONS names it."""
    text = frame.data.hex(" ").upper()
    if text.startswith("C1 01 ") and len(frame.data) == 3:
        return "C1 01 *"
    if text.startswith("C1 02 ") and len(frame.data) == 3:
        return "C1 02 *"
    if text.startswith("81 ") and text != "81 00 00":
        return "81 P"
    return text


def run(options, display):
    w = drive.Window(display, options.kind, options.program, sim=options.sim,
                     sim_args=["--answer-delay", str(options.answer_delay)],
                     prefix=options.prefix)
    try:
        w.choose("CommPort", "End")
        w.wait_caption("%s OK" % w.port)
        w.choose_row("IdNumber", 2)  # ID 1, chosen by hand: nothing is sent
        rng = random.Random(options.seed)
        given = {name: 0 for name in ACTIONS}
        start = time.monotonic()
        during = 0  # actions given while the caption showed an exchange under way
        for _ in range(options.rounds):
            name = rng.choice(list(ACTIONS))
            given[name] += 1
            during += w.caption() == caption_with("com")
            if name.endswith("_E"):
                value = rng.randint(3600, 11400) if name == "Move_E" else rng.randint(1, 127)
                w.enter_text(name, str(value))
            else:
                w.click(name)
        driven = time.monotonic() - start
        # The held-back actions run one after another once their exchanges end.
        expected = {}
        for name, count in given.items():
            for kind in ACTIONS[name]:
                expected[kind] = expected.get(kind, 0) + count

        def counted():
            seen = {}
            for frame in w.frames():
                seen[kind_of(frame)] = seen.get(kind_of(frame), 0) + 1
            return seen

        def drained():
            seen = counted()
            return all(seen.get(k, 0) >= n for k, n in expected.items()) and seen
        wait_for(drained, 60, "every action's frames (given %s)" % given)
        wait_for(lambda: w.caption() != caption_with("com"), 15, "the last exchange to end")
        seen = counted()
        log = w.frames(None)
        problems = []
        for kind, n in expected.items():
            if seen.get(kind, 0) != n:
                problems.append("%s: %d frames for %d actions" % (kind, seen.get(kind, 0), n))
        unknown = set(seen) - set(expected) - {"81 00 00"}
        if unknown:
            problems.append("frames of no action: %s" % sorted(unknown))
        # Each frame the servo took in is answered before the next one (the servo answers every
        # frame it frames at its rate, so two frames in a row mean one went out during a wait).
        overlaps = sum(1 for a, b in zip(log, log[1:]) if a.kind == "pc" and b.kind == "pc")
        if overlaps:
            problems.append("%d frames sent while an exchange waited" % overlaps)
        noise = [f for f in log if f.kind == "noise"]
        if noise:
            problems.append("%d noise records, the first %r" % (len(noise), noise[0]))
        if w.caption() == caption_with("com"):
            problems.append("the caption stayed at [com]")
        if during == 0:
            problems.append("no action met an exchange under way: nothing interleaved")
        print("seed %d, %d rounds in %.1f s: given %s, %d during an exchange; frames %d "
              "(answers %d), polls %d" %
              (options.seed, options.rounds, driven, given, during,
               sum(1 for f in log if f.kind == "pc"), sum(1 for f in log if f.kind == "dev"),
               seen.get("81 00 00", 0)))
        if problems:
            raise Failure("; ".join(problems))
        w.click("EXIT_BTN")
        if w.wait_exit() != 0:
            raise Failure("the program did not end cleanly")
    finally:
        w.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kind", choices=("windows", "linux"), required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--prefix")
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--answer-delay", type=int, default=40)
    options = parser.parse_args()
    if not os.access(options.sim, os.X_OK):
        print("SKIP: no varnello-sim at %s" % options.sim)
        return 77
    try:
        display = drive.Display()
    except drive.Skip as skip:
        print("SKIP: %s" % skip)
        return 77
    try:
        run(options, display)
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        display.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
