#!/usr/bin/env python3
# The window's scenarios end to end, driven from outside through the X display (drive.py): each
# group starts the program afresh, picks the port in its list, works the controls as an operator
# does and checks the exact caption after each step, the frames the servo received (in the
# simulator's log) and the files written. Against varnello-sim every frame is checked; with
# --simulate (the servo inside the program, COM999) what the window shows stands in for the log.
#
#   scenarios.py --kind windows|linux --program PATH [--sim PATH | --simulate] [--prefix DIR]
#                [--cli PATH] [--texts window_texts.exe] [GROUP...]
#
# Exit status: 0 when every group passed, 1 when one failed, 77 (a skip to CTest) when a tool it
# needs is missing (Xvfb, xdotool, xprop, or the simulator it was told to use).
import argparse
import os
import re
import stat
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
from drive import BASE_TITLE, Failure, caption_with, wait_for  # noqa: E402

WRITE_REFUSAL = "^注意：書き込こみ不可$"
SLAVE_MESSAGE_CAPTION = "^090521$"  # the application title with -V


class NotApplicable(Exception):
    """The group cannot run against this servo."""


class Context:
    def __init__(self, options, display):
        self.options = options
        self.display = display
        self.simulate = options.simulate

    def start(self, args=(), sim_args=()):
        args = list(args) + (["--simulate"] if self.simulate else [])
        return drive.Window(self.display, self.options.kind, self.options.program, args,
                            sim=None if self.simulate else self.options.sim, sim_args=sim_args,
                            prefix=self.options.prefix, keep=self.options.keep,
                            texts_program=self.options.texts)

    @property
    def port(self):
        return "COM999" if self.simulate else None


def check(condition, message):
    if not condition:
        raise Failure(message)


def hexes(data):
    return data.hex(" ").upper()


def shows(w, name, expected):
    """The control `name` shows `expected` (where the window's texts can be read: the Windows
    program with window_texts)."""
    if w.texts_program:
        w.wait_text(name, expected)


def box_says(w, box, *parts):
    """The box (an X window) holds each of `parts` in its texts (where they can be read)."""
    if not w.texts_program:
        return
    found = w.window_texts(w.display.name_of(box))
    check(found is not None, "window_texts did not find the box %r" % w.display.name_of(box))
    text = " ".join(t for _, _, t in found[1])
    for part in parts:
        check(part in text, "the box %r says %r, not %r" % (found[0], text, part))


def open_port(w, ctx):
    """Picks the servo's port, the last row of the port list, and waits for its caption."""
    port = "COM999" if ctx.simulate else w.port
    w.choose("CommPort", "End")
    w.wait_caption("%s OK" % port)


def settle(w):
    """Waits until no exchange runs: the caption is no longer "[com]"."""
    return w.wait_caption_not([caption_with("com")])


def frames_of(w, since):
    """The frames the servo took in since the count `since`, as upper-case hex texts."""
    return [hexes(f.data) for f in w.frames_since(since)]


def expect_frames(w, ctx, since, expected, what):
    """Against the simulator: the frames after `since` are exactly `expected` (hex texts, a
    trailing "..." in one matching any rest of that frame)."""
    if ctx.simulate:
        return
    got = frames_of(w, since)

    def matches(pattern, frame):
        return frame.startswith(pattern[:-3].rstrip()) if pattern.endswith("...") else \
            frame == pattern
    ok = len(got) == len(expected) and all(matches(p, f) for p, f in zip(expected, got))
    check(ok, "%s: the servo received %s, expected %s" % (what, got, expected))


def mark(w, ctx):
    return 0 if ctx.simulate else len(w.frames())


def image_of_write(w, since):
    """The 58-nibble image of the one memory write among the frames after `since`."""
    writes = [f.data for f in w.frames_since(since) if (f.data[0] & 0xE0) == 0xC0 and
              len(f.data) == 60]
    check(len(writes) == 1, "expected one memory write, the servo received %d" % len(writes))
    return writes[0][2:]


def detect(w, ctx):
    """ "what number" in the ID list: the servo is found (ID 1 at 115200 bit/s)."""
    since = mark(w, ctx)
    w.choose("IdNumber", "Home")
    w.wait_caption("ID>READ OK", 20)
    shows(w, "IdNumber", "1")
    shows(w, "CommRate", "115200")
    shows(w, "VER_E", "18")  # the simulated servo's version
    if not ctx.simulate:
        got = frames_of(w, since)
        check(got and got[0] == "E0 00 00 00", "detection began with %s, not the ID read" % got[:1])
        for needed in ("A1 00", "81 00 00", "A1 01", "A1 02"):
            check(needed in got, "detection did not send %s: %s" % (needed, got))
        check(all(f.rate == 115200 for f in w.frames_since(since, None) if f.kind == "pc"),
              "detection answered at a rate other than 115200")


# ---- The groups. Each takes the context and returns nothing; a Failure says what went wrong.

def group_detect_read_program(ctx):
    w = ctx.start()
    try:
        open_port(w, ctx)
        # No ID chosen: READ only prompts, and sends nothing.
        since = mark(w, ctx)
        w.click("READ_BTN")
        w.wait_caption("ＩＤを選択してください")
        expect_frames(w, ctx, since, [], "READ without an ID")

        detect(w, ctx)

        since = mark(w, ctx)
        w.click("READ_BTN")
        w.wait_caption("QLX>READ OK")
        expect_frames(w, ctx, since, ["A1 00", "81 00 00", "A1 01", "A1 02"], "READ")

        # PROGRAM writes the edited set into a fresh read and reads it back. The punch typed and
        # not yet committed goes with it (PROGRAM commits the typing first).
        w.enter_text("PUNCH_E", "9", confirm=None)
        since = mark(w, ctx)
        w.click("PROGRAM_BTN")
        w.wait_caption("QLX>WRITE OK", 20)
        expect_frames(w, ctx, since, ["A1 00", "C1 00 ..."], "PROGRAM")
        if not ctx.simulate:
            # The image written is the one just read, changed only in the punch's nibbles.
            read = [f for f in w.frames("dev") if len(f.data) == 60][-1].data[2:]
            image = image_of_write(w, since)
            changed = [i for i in range(58) if read[i] != image[i]]
            check(0 < len(changed) <= 2, "PROGRAM changed the nibbles %s of the image read" %
                  changed)
        # What the servo now holds comes back in a fresh READ, and SAVE shows it in the file.
        w.click("READ_BTN")
        w.wait_caption("QLX>READ OK")
        shows(w, "PUNCH_E", "9")
        saved = save_as(w, "after-program")
        check(b"PUNCH=9\r\n" in saved, "the servo did not keep the punch written: %r" % saved)
        w.click("EXIT_BTN")
        check(w.wait_exit() == 0, "the program did not end cleanly")
    finally:
        w.close()


def group_guard_refusal(ctx):
    if ctx.simulate:
        raise NotApplicable("needs the simulator's bad-guards fault: against varnello-sim only")
    w = ctx.start(sim_args=["--fault", "bad-guards"])
    try:
        open_port(w, ctx)
        # An ID picked by hand sends nothing.
        since = mark(w, ctx)
        w.choose_row("IdNumber", 2)  # "1"
        time.sleep(0.3)
        expect_frames(w, ctx, since, [], "choosing ID 1")
        w.click("PROGRAM_BTN")
        box = w.wait_box(WRITE_REFUSAL)
        box_says(w, box, "機器の接続が正しくない可能性があります。",
                 "・同じＩＤの機器が複数接続されていませんか？",
                 "・対象外の機器が接続されていませんか？")
        check(w.caption() != caption_with("QLX>WRITE NG"), "the NG text came before the warning")
        w.press(box, "Return")
        w.wait_caption("QLX>WRITE NG")
        expect_frames(w, ctx, since, ["A1 00"], "PROGRAM over bad guard words")
    finally:
        w.close()


def group_id_rate_version_offset(ctx):
    w = ctx.start()
    try:
        open_port(w, ctx)
        detect(w, ctx)

        # ID WRITE: the ID chosen in the list ("2") goes to the servo.
        since = mark(w, ctx)
        w.choose_row("IdNumber", 3)
        w.click("WRID_BTN")
        w.wait_caption("ID>WRITE OK", 20)
        expect_frames(w, ctx, since, ["E2 01 01 01"], "ID WRITE")

        since = mark(w, ctx)
        w.click("VER_BTN")
        w.wait_caption("VER>READ OK")
        expect_frames(w, ctx, since, ["A2 00"], "VER READ")

        # The offset steps: each a fresh read and a write of the image with the offset moved.
        offset = None
        for button, step in (("OFFSET_INC", +1), ("OFFSET_DEC", -1), ("OFFSET_DEC", -1)):
            since = mark(w, ctx)
            before = w.text_of("OFFSET_E") if w.texts_program else None
            w.click(button)
            w.wait_caption("OFFSET>WRITE OK", 20)
            if before is not None:
                shows(w, "OFFSET_E", str(int(before) + step))
            expect_frames(w, ctx, since, ["A2 00", "C2 00 ..."], button)
            if not ctx.simulate:
                image = image_of_write(w, since)
                written = image[54] * 16 + image[55]
                if offset is not None:
                    check(written == offset + step,
                          "%s wrote the offset %d after %d" % (button, written, offset))
                offset = written
        # A typed offset beyond the range is written clamped.
        since = mark(w, ctx)
        w.enter_text("OFFSET_E", "300")
        w.wait_caption("OK", 20)
        shows(w, "OFFSET_E", "250")
        if not ctx.simulate:
            image = image_of_write(w, since)
            check(image[54] * 16 + image[55] == 250, "a typed 300 was not written as 250")

        rate_write(w, ctx)
    finally:
        w.close()


def rate_write(w, ctx):
    """RATE WRITE of 625000: the servo is found at 115200 and the image written there with the
    rate code 1. Wine refuses 625000 on a pseudo-terminal, so the next exchange's rate setting
    fails with the error report; the servo inside the program takes it."""
    since = mark(w, ctx)
    w.choose_row("CommRate", 1)
    w.click("RATE_BTN")
    w.wait_caption("RATE>WRITE OK", 20)
    if not ctx.simulate:
        image = image_of_write(w, since)
        check(image[26] * 16 + image[27] == 1, "RATE WRITE wrote the rate code %d, not 1" %
              (image[26] * 16 + image[27]))
        check(all(f.rate == 115200 for f in w.frames_since(since)),
              "RATE WRITE reached the servo at another rate than its own")
    w.click("VER_BTN")
    if ctx.simulate or ctx.options.kind == "linux":
        w.wait_caption("VER>READ OK")
        shows(w, "VER_E", "18")
        return
    report = w.wait_box("^" + re.escape(BASE_TITLE) + "$")
    # The serial component's own text.
    box_says(w, report, "通信速度の設定でエラーが発生しました.")
    w.press(report, "Return")
    check(w.caption() != caption_with("VER>READ OK"), "a version read at a refused rate")


def group_live_motion(ctx):
    w = ctx.start()
    try:
        open_port(w, ctx)
        detect(w, ctx)
        cases = [  # box, text, the frame it sends, what another box then shows
            ("Move_E", "9000", "81 46 28", ("AGL_E", "51°")),  # 9000 = 70 * 128 + 40
            # 30° is the bar's 750 + RoundOff(30 / 0.3375) = 839, sent as 8390 = 65 * 128 + 70
            ("AGL_E", "30", "81 41 46", ("Move_E", "8390")),
            ("Stretch_E", "50", "C1 01 32", ("Stretch_E", "50")),
            ("Speed_E", "40", "C1 02 28", ("Speed_E", "40")),
        ]
        for box, text, frame, (other, shown) in cases:
            if ctx.simulate:  # the exchange shows as the caption going back to the base title
                w.click("VER_BTN")
                w.wait_caption("VER>READ OK")
            since = mark(w, ctx)
            w.enter_text(box, text)
            if ctx.simulate:
                w.wait_caption(BASE_TITLE)
            else:
                wait_for(lambda: frames_of(w, since), 10, "the frame of %s" % box)
                settle(w)
                expect_frames(w, ctx, since, [frame], "%s %s" % (box, text))
            shows(w, other, shown)

        # FREE polls every 100 ms, each poll an exchange that leaves the bare base title.
        w.click("VER_BTN")
        w.wait_caption("VER>READ OK")
        free_polls(w, ctx)
        # A port choice unticks FREE: polling stops with the port closed.
        w.choose("CommPort", "Home")
        w.wait_caption("COM OFF")
        still(w, ctx, caption_with("COM OFF"))
        open_port(w, ctx)
        w.choose_row("IdNumber", 2)
        free_polls(w, ctx)
        # EXIT while FREE polls: the program ends and the settings file keeps the port.
        w.click("EXIT_BTN")
        check(w.wait_exit() == 0, "the program did not end cleanly")
        ini = open(os.path.join(w.work, "Varnello.ini"), "rb").read()
        # The servo inside is kept apart from the real choice, which a start without it reads.
        kept = b"CommPortSimulated=1" if ctx.simulate else b"CommPort="
        check(b"[Zepmor]" in ini and kept in ini, "no port in the settings file: %r" % ini)
    finally:
        w.close()


def position_of(frame):
    """The position a position frame (address 0x80 + ID, two 7-bit halves) carries."""
    return frame.data[1] * 128 + frame.data[2]


def group_move_thumb(ctx):
    w = ctx.start()
    try:
        open_port(w, ctx)
        detect(w, ctx)
        w.click("READ_BTN")
        w.wait_caption("QLX>READ OK")
        shows(w, "Move_E", "7500")  # the simulated servo's output stands at 7500
        # The thumb of a bar at 750 of 350..1150 sits in the bar's middle. Pressed and let go
        # without moving: nothing goes out at the press, the position it stood at at the release.
        since = mark(w, ctx)
        w.press_on("Move")
        time.sleep(0.5)
        expect_frames(w, ctx, since, [], "the thumb pressed")
        shows(w, "Move_E", "7500")
        w.release()
        if not ctx.simulate:
            wait_for(lambda: frames_of(w, since), 10, "the frame of the release")
        settle(w)
        time.sleep(0.3)
        expect_frames(w, ctx, since, ["81 3A 4C"], "the thumb let go where it was")  # 7500
        shows(w, "Move_E", "7500")

        # Dragged to the right: the positions follow the thumb, the last one is where it stays.
        since = mark(w, ctx)
        w.press_on("Move")
        for dx in (3, 6, 9, 12):
            w.move_pointer("Move", dx)
            time.sleep(0.1)
        w.release()
        settle(w)
        time.sleep(0.3)
        if ctx.simulate:
            wait_for(lambda: w.text_of("Move_E") not in ("7500", ""), 10, "Move_E to follow")
            return
        sent = [position_of(f) for f in w.frames_since(since)]
        check(len(sent) >= 2 and all(p > 7500 for p in sent),
              "the drag sent the positions %s" % sent)
        check(sent == sorted(sent), "the drag went back and forth: %s" % sent)
        shows(w, "Move_E", str(sent[-1]))
    finally:
        w.close()


def free_polls(w, ctx):
    """Ticks FREE and sees at least three polls (the position request with the value 0)."""
    since = mark(w, ctx)
    w.click("Free")
    if ctx.simulate:
        w.wait_caption(BASE_TITLE, 10)
        return
    wait_for(lambda: frames_of(w, since).count("81 00 00") >= 3, 10, "three FREE polls")
    polls = [f.seconds for f in w.frames_since(since) if hexes(f.data) == "81 00 00"]
    # On average no faster than every 100 ms (a late tick may come close before the next one).
    mean = (polls[-1] - polls[0]) / (len(polls) - 1)
    check(mean > 0.08, "FREE polled every %.3f s, not every 100 ms" % mean)


def still(w, ctx, caption):
    """Nothing more goes out, and the caption stays: watched for half a second (long enough for
    several 100 ms polls)."""
    since = mark(w, ctx)
    end = time.monotonic() + 0.5
    while time.monotonic() < end:
        check(w.caption() == caption, "the caption changed to %r" % w.caption())
        time.sleep(0.05)
    expect_frames(w, ctx, since, [], "with FREE stopped")


# ---- SAVE and OPEN through the toolkit's own file dialogs.
KEYS = ("STR", "SPD", "TMP", "CUR", "PUNCH", "DBAND", "DUMP", "SAF", "REVERSE", "KRKR", "SLAVE",
        "LIM_L", "LIM_R")


def vxr(values):
    lines = ["[Varnello]"] + ["%s=%s" % (k, values[k]) for k in KEYS] + [""]
    return ("\r\n".join(lines) + "\r\n").encode()


def file_dialog(w, button):
    before = {wid for wid, _ in w.boxes()}
    w.click(button)
    return wait_for(lambda: next((wid for wid, _ in w.boxes() if wid not in before), None), 15,
                    "the file dialog of %s" % button)


def choose_file(w, button, name):
    """Opens the dialog of `button` and types `name` into its file name box, which has the
    focus, then Enter."""
    dialog = file_dialog(w, button)
    w.display.point_at(dialog, 4, 4)
    w.key("ctrl+a")
    w.type(name)
    w.key("Return")
    return dialog


def question_over(w, dialog, deadline_s=15):
    """After Enter in a file dialog: the question it asks (a window of its own), or None when
    the dialog has closed without one."""
    def outcome():
        if dialog not in w.display.windows_named("."):
            return ("closed",)
        asked = [(wid, name) for wid, name in w.boxes() if wid != dialog]
        return ("asked", asked[0]) if asked else None
    result = wait_for(outcome, deadline_s, "the file dialog to close or ask")
    if result[0] == "closed":
        return None
    print("  the file dialog asks, in a box captioned %r" % result[1][1])
    return result[1][0]


def answer(w, question, yes):
    w.press(question, "alt+y" if yes else "alt+n")


def content(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def save_as(w, name, expect_box=None):
    """SAVE under the first filter: the name gets ".VXR". The questions it asks (whether to
    create the file, whether to replace it) are answered Yes, until the file holds something new;
    returns that. With `expect_box` (a caption pattern) returns instead the box that the save
    shows."""
    path = os.path.join(w.work, name + ".VXR")
    before = content(path)
    dialog = choose_file(w, "SaveBtn", name)

    def step():
        boxes = [(wid, caption) for wid, caption in w.boxes() if wid != dialog]
        if boxes:
            return ("box",) + boxes[0]
        now = content(path)
        if dialog not in w.display.windows_named(".") and now is not None and now != before:
            return ("written", now)
        return None
    while True:
        outcome = wait_for(step, 15, "the save of %s.VXR" % name)
        if outcome[0] == "written":
            return outcome[1]
        _, box, caption = outcome
        if expect_box and re.search(expect_box, caption or ""):
            return box
        print("  the save asks, in a box captioned %r" % caption)
        answer(w, box, True)


def group_files(ctx):
    w = ctx.start()
    try:
        open_port(w, ctx)
        # OPEN sets every field; SAVE then writes exactly those values.
        values = dict(STR=77, SPD=33, TMP=140, CUR=90, PUNCH=7, DBAND=4, DUMP=200, SAF=120,
                      REVERSE=1, KRKR=0, SLAVE=1, LIM_L=11000, LIM_R=4000)
        with open(os.path.join(w.work, "in.VXR"), "wb") as f:
            f.write(vxr(values))
        dialog = choose_file(w, "OpenBtn", "in.VXR")
        check(question_over(w, dialog) is None, "OPEN of an existing file asked a question")
        check(w.caption() == caption_with("%s OK" % (ctx.port or w.port)),
              "OPEN changed the caption to %r" % w.caption())
        for name, shown in (("STR1_E", "77"), ("SAF_E", "120"), ("UPLIM_E", "11000"),
                            ("LWLIM_E", "4000")):
            shows(w, name, shown)
        saved = save_as(w, "abc")
        check(saved == vxr(values), "abc.VXR holds %r, expected %r" % (saved, vxr(values)))

        # A file that holds none of the keys as a number loads nothing and says so.
        with open(os.path.join(w.work, "notes.VXR"), "wb") as f:
            f.write(b"[Varnello]\r\nSTR=abc\r\n[Other]\r\nSPD=5\r\n")
        dialog = choose_file(w, "OpenBtn", "notes.VXR")
        check(question_over(w, dialog) is None, "OPEN of an existing file asked a question")
        box = w.wait_box("^(警告|Warning)$")
        box_says(w, box, "notes.VXR")
        w.press(box, "Return")
        saved = save_as(w, "after-notes")
        check(saved == vxr(values), "a file of no values changed the fields: %r" % saved)

        # Saving "abc" again, with abc.VXR there: the question names it; No keeps the file.
        path = os.path.join(w.work, "abc.VXR")
        with open(path, "wb") as f:
            f.write(b"[Other]\r\nKEEP=1\r\n")
        dialog = choose_file(w, "SaveBtn", "abc")
        question = question_over(w, dialog)
        check(question is not None, "no question before replacing abc.VXR")
        answer(w, question, False)
        if dialog in w.display.windows_named("."):  # No goes back to the dialog: cancel it
            w.press(dialog, "Escape")
        check(open(path, "rb").read() == b"[Other]\r\nKEEP=1\r\n", "No did not keep abc.VXR")
        # Yes replaces it: the question was the one about abc.VXR.
        saved = save_as(w, "abc")
        check(saved == vxr(values), "Yes did not replace abc.VXR: %r" % saved)

        # READ of a servo as it comes: the file equals varnello-cli's read of the same servo.
        if ctx.options.cli:
            expected = os.path.join(w.work, "expected.VXR")
            subprocess.run([ctx.options.cli, "--simulate", "read", "-o", expected], check=True,
                           capture_output=True, timeout=30)
            detect(w, ctx)
            w.click("READ_BTN")
            w.wait_caption("QLX>READ OK")
            saved = save_as(w, "servo")
            check(saved == open(expected, "rb").read(),
                  "servo.VXR %r differs from varnello-cli's %r" %
                  (saved, open(expected, "rb").read()))
    finally:
        w.close()


def group_boxes(ctx):
    # -V: the plain message box is captioned "090521", apart from the form.
    w = ctx.start(args=["-V"])
    try:
        open_port(w, ctx)
        detect(w, ctx)
        # PROGRAM with SLAVE ON makes the servo a slave; its detection then says so in a box.
        w.click("SLAVE_ON")
        w.click("PROGRAM_BTN")
        w.wait_caption("QLX>WRITE OK", 20)
        since = mark(w, ctx)
        w.choose("IdNumber", "Home")
        box = w.wait_box(SLAVE_MESSAGE_CAPTION, 20)
        box_says(w, box, "スレーブなので、ストレッチ・スピード・ポジションは読み取っていません")
        check(w.caption() == caption_with("ID>READ OK"),
              "the slave message came with the caption %r" % w.caption())
        w.press(box, "Return")
        if not ctx.simulate:
            check("81 00 00" not in frames_of(w, since), "a slave's position was read")

        # A save to a read-only file: the error box, and the file as it was.
        path = os.path.join(w.work, "locked.VXR")
        with open(path, "wb") as f:
            f.write(b"[Varnello]\r\nSTR=1\r\n")
        os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        box = save_as(w, "locked", expect_box="^(エラー|Error)$")
        box_says(w, box, "指定の場所には保存できません")
        w.press(box, "Return")
        check(open(path, "rb").read() == b"[Varnello]\r\nSTR=1\r\n", "locked.VXR was changed")
    finally:
        w.close()


def group_without_id(ctx):
    """With "what number" chosen, every operation on an ID only prompts for one, sending nothing."""
    w = ctx.start()
    try:
        open_port(w, ctx)
        since = mark(w, ctx)
        actions = [  # what the operator does
            ("READ", lambda: w.click("READ_BTN")),
            ("PROGRAM", lambda: w.click("PROGRAM_BTN")),
            ("ID WRITE", lambda: w.click("WRID_BTN")),
            ("VER READ", lambda: w.click("VER_BTN")),
            ("offset >", lambda: w.click("OFFSET_INC")),
            ("offset <", lambda: w.click("OFFSET_DEC")),
            ("a key in the offset box", lambda: w.enter_text("OFFSET_E", "5", confirm=None)),
            ("Enter in the offset box", lambda: w.enter_text("OFFSET_E", "230")),
            ("FREE", lambda: w.click("Free")),
            ("MOVE", lambda: w.enter_text("Move_E", "9000")),
        ]
        for what, act in actions:
            try:
                open_port(w, ctx)  # the port's own caption first, so that the prompt shows anew
                act()
                w.wait_caption("ＩＤを選択してください", 10)
            except Failure as failure:
                raise Failure("%s without an ID: %s" % (what, failure)) from None
        expect_frames(w, ctx, since, [], "operations without an ID")
    finally:
        w.close()


GROUPS = {
    "detect_read_program": group_detect_read_program,
    "guard_refusal": group_guard_refusal,
    "id_rate_version_offset": group_id_rate_version_offset,
    "live_motion": group_live_motion,
    "move_thumb": group_move_thumb,
    "files": group_files,
    "boxes": group_boxes,
    "without_id": group_without_id,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kind", choices=("windows", "linux"), required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--sim", help="varnello-sim of the Linux build")
    parser.add_argument("--simulate", action="store_true", help="the servo inside the program")
    parser.add_argument("--prefix", help="the Wine prefix")
    parser.add_argument("--cli", help="the Linux varnello-cli, for the file of a fresh servo")
    parser.add_argument("--texts", help="window_texts.exe, to read what the controls show")
    parser.add_argument("--keep", action="store_true", help="keep each run's working folder")
    parser.add_argument("groups", nargs="*", default=list(GROUPS))
    options = parser.parse_args()
    if options.kind == "windows" and not options.prefix:
        parser.error("--prefix is needed for the Windows program")
    if not options.simulate and not (options.sim and os.access(options.sim, os.X_OK)):
        print("SKIP: no varnello-sim at %s" % options.sim)
        return 77
    if options.cli and not os.access(options.cli, os.X_OK):
        print("note: no varnello-cli at %s: the file of a fresh servo is not compared" %
              options.cli)
        options.cli = None
    if not os.path.exists(options.program):
        print("FAIL: no program at %s" % options.program)
        return 1
    try:
        display = drive.Display()
    except drive.Skip as skip:
        print("SKIP: %s" % skip)
        return 77
    failed = []
    try:
        ctx = Context(options, display)
        for name in options.groups:
            start = time.monotonic()
            try:
                GROUPS[name](ctx)
                print("PASS %s (%.1f s)" % (name, time.monotonic() - start), flush=True)
            except NotApplicable as reason:
                print("SKIP %s: %s" % (name, reason), flush=True)
            except Exception:  # a failing group is reported and the others still run
                failed.append(name)
                print("FAIL %s (%.1f s)" % (name, time.monotonic() - start), flush=True)
                traceback.print_exc(file=sys.stdout)
    finally:
        display.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
