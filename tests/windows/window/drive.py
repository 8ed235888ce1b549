# Drives the real Varnello window from outside, as an operator would: on a virtual X display of its
# own, with clicks, typing and keys through xdotool, the caption (the status line) read with
# xprop, message boxes and file dialogs found by their captions, and the simulator's frame log.
#
# Two programs can be driven, which show the same client area at the same coordinates:
#   - "windows": varnello.exe under Wine (tests/windows/wine.sh), either beside a varnello-sim
#     through tests/windows/run_with_sim.sh, or with --simulate (the servo inside, COM999);
#   - "linux": the Qt window of the Linux build, for trying the scenarios where no Windows build
#     is at hand (VARNELLO_PORTS names the simulator's link as COM99).
# Under Xvfb without a window manager each top-level window's X window is exactly its client area
# (Wine and Qt both), so a control's place in Form1Layout.cpp is where the pointer goes.
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BASE_TITLE = "Varnello for QLX3.0 V1.5"
FORM_SIZE = (498, 313)
HERE = os.path.dirname(os.path.abspath(__file__))
WINDOWS_TESTS = os.path.dirname(HERE)  # tests/windows, with wine.sh and run_with_sim.sh


class Skip(Exception):
    """A tool the test needs is not installed: CTest reports the test as skipped."""


class Failure(AssertionError):
    pass


def caption_with(tag):
    return BASE_TITLE + " [" + tag + "]"


def require_tools(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            raise Skip(tool + " is not installed")


def wait_for(condition, deadline_s, what):
    """Polls `condition` until it gives something true, or fails naming `what` at the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %.1f s waiting for %s" % (deadline_s, what))
        time.sleep(0.05)


# ---- Where each control is, in the form's client coordinates (window/form/Form1Layout.cpp).
def _layout():
    places = {}
    panels = {
        "CommPanel": (0, 0, 249, 97),
        "Panel3": (0, 97, 249, 24),
        "QLXPanel": (0, 121, 249, 192),
        "MovePanel": (249, 0, 249, 121),
        "Panel1": (249, 121, 249, 192),
    }
    places.update(panels)

    def put(panel, name, x, y, w, h):
        px, py = panels[panel][:2]
        places[name] = (px + x, py + y, w, h)

    put("CommPanel", "CommPort", 64, 4, 180, 21)
    put("CommPanel", "WRID_BTN", 64, 27, 56, 21)
    put("CommPanel", "IdNumber", 124, 27, 120, 21)
    put("CommPanel", "RATE_BTN", 64, 50, 56, 21)
    put("CommPanel", "CommRate", 124, 50, 120, 21)
    put("CommPanel", "VER_BTN", 64, 73, 56, 21)
    put("CommPanel", "VER_E", 124, 73, 120, 21)
    put("Panel3", "OFFSET_DEC", 120, 2, 24, 20)
    put("Panel3", "OFFSET_E", 146, 2, 66, 20)
    put("Panel3", "OFFSET_INC", 214, 2, 24, 20)
    for i, (edit, bar) in enumerate([("STR1_E", "STR1"), ("SPD1_E", "SPD1"), ("TMP_E", "TMP"),
                                     ("CUR_E", "CUR"), ("PUNCH_E", "PUNCH"),
                                     ("DBAND_E", "DBAND"), ("DUMP_E", "DUMP"), ("SAF_E", "SAF")]):
        y = 4 + 23 * i
        put("QLXPanel", edit, 96, y, 48, 20)
        put("QLXPanel", bar, 148, y + 2, 96, 16)
    put("MovePanel", "Move_E", 96, 6, 48, 20)
    put("MovePanel", "Move", 148, 8, 96, 16)
    put("MovePanel", "AGL_E", 96, 34, 48, 20)
    put("MovePanel", "Free", 148, 34, 96, 20)
    put("MovePanel", "Stretch_E", 96, 62, 48, 20)
    put("MovePanel", "Stretch", 148, 64, 96, 16)
    put("MovePanel", "Speed_E", 96, 90, 48, 20)
    put("MovePanel", "Speed", 148, 92, 96, 16)
    for pair, y in (("RCV", 4), ("KRKR", 26), ("SLAVE", 48)):
        put("Panel1", pair + "_ON", 96, y, 56, 20)
        put("Panel1", pair + "_OFF", 96 + 64, y, 60, 20)
    put("Panel1", "UPLIM_E", 96, 72, 48, 20)
    put("Panel1", "UPLIM", 148, 74, 96, 16)
    put("Panel1", "UPLIM_A", 96, 93, 48, 20)
    put("Panel1", "LWLIM_E", 96, 114, 48, 20)
    put("Panel1", "LWLIM", 148, 116, 96, 16)
    put("Panel1", "LWLIM_A", 96, 135, 48, 20)
    for name, x in (("PROGRAM_BTN", 8), ("READ_BTN", 48), ("OpenBtn", 122), ("SaveBtn", 162),
                    ("EXIT_BTN", 202)):
        put("Panel1", name, x, 158, 38, 30)
    return places


PLACES = _layout()

# Check boxes and radio buttons are clicked on their box, which sits at their left edge; a click
# on the blank right of a short caption does not reach every toolkit's button.
_BOXED = re.compile(r"^(Free|\w+_ON|\w+_OFF)$")


def click_point(name):
    x, y, w, h = PLACES[name]
    if _BOXED.match(name):
        return x + 7, y + h // 2
    return x + w // 2, y + h // 2


# ---- The X display and the tools on it.
class Display:
    """An Xvfb of its own on a free display number (-displayfd picks it)."""

    def __init__(self, size="1024x768x24"):
        require_tools("Xvfb", "xdotool", "xprop")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        end = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.close()
            raise Failure("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, timeout=30)
        if check and result.returncode != 0:
            raise Failure("%s failed: %s" %
                          (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")

    def windows_named(self, pattern):
        """The visible top-level windows whose name matches the regular expression."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", pattern, check=False)
        return [int(line) for line in out.split()]

    def all_visible(self):
        """Every visible window, named or not (a dropped list has no name)."""
        out = self.run("xdotool", "search", "--onlyvisible", "--class", "", check=False)
        return {int(line) for line in out.split()}

    def name_of(self, wid):
        out = self.run("xprop", "-id", str(wid), "-notype", "_NET_WM_NAME", check=False)
        match = re.search(r'= "(.*)"\s*$', out, re.S)
        if not match:
            return None
        return _unescape_xprop(match.group(1))

    def size_of(self, wid):
        place = self.place_of(wid)
        return place[2:] if place else None

    def place_of(self, wid):
        """(left, top, width, height) on the screen, or None for a window that has gone."""
        out = self.run("xdotool", "getwindowgeometry", str(wid), check=False)
        match = re.search(r"Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+)", out, re.S)
        return tuple(int(n) for n in match.groups()) if match else None

    def click(self, wid, x, y, button=1, repeat=1):
        args = ["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click"]
        if repeat > 1:
            args += ["--repeat", str(repeat), "--delay", "60"]
        self.run(*(args + [str(button)]))

    def point_at(self, wid, x, y):
        self.run("xdotool", "mousemove", "--window", str(wid), str(x), str(y))

    def button(self, down, button=1):
        """The mouse button pressed or released where the pointer is."""
        self.run("xdotool", "mousedown" if down else "mouseup", str(button))

    def type(self, text):
        self.run("xdotool", "type", "--delay", "30", text)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "40", *keys)

    def photograph(self, wid, png):
        """The window's picture as PNG (xwd through ImageMagick)."""
        require_tools("xwd", "convert")
        xwd = subprocess.run(["xwd", "-silent", "-id", str(wid)], env=self.env,
                             capture_output=True, timeout=30, check=True).stdout
        subprocess.run(["convert", "xwd:-", "png:" + png], input=xwd, check=True, timeout=30)


def _unescape_xprop(text):
    """xprop's quoted form: backslash escapes, and octal bytes where the locale cannot show them."""
    raw = bytearray()
    i = 0
    data = text.encode("utf-8")
    while i < len(data):
        c = data[i]
        if c == 0x5C and i + 1 < len(data):  # backslash
            octal = re.match(rb"[0-7]{3}", data[i + 1:i + 4])
            if octal:
                raw.append(int(octal.group(0), 8))
                i += 4
                continue
            raw.append(data[i + 1])
            i += 2
            continue
        raw.append(c)
        i += 1
    return raw.decode("utf-8", errors="replace")


# ---- The simulator's frame log.
class Frame:
    def __init__(self, line):
        parts = line.split()
        self.seconds = float(parts[0])
        self.kind = parts[1]  # pc, dev or noise
        self.rate = int(parts[2])
        self.data = bytes(int(b, 16) for b in parts[3:])

    def __repr__(self):
        return "%s %d %s" % (self.kind, self.rate, self.data.hex(" ").upper())


def read_log(path):
    try:
        with open(path) as log:
            return [Frame(line) for line in log if line.strip()]
    except FileNotFoundError:
        return []


# ---- The program.
class Window:
    """One run of the program, in a fresh working folder holding a copy of it (so that the
    settings file it keeps beside itself is a fresh one), on `display`.

    kind: "windows" (varnello.exe under Wine) or "linux" (the Qt window).
    sim: None (the program alone, e.g. with --simulate) or the Linux varnello-sim to run beside it,
    with sim_args for it.
    """

    def __init__(self, display, kind, program, args=(), sim=None, sim_args=(), prefix=None,
                 work=None, keep=False, texts_program=None):
        self.display = display
        self.kind = kind
        self.prefix = prefix
        self.texts_program = texts_program
        self.keep = keep
        self.work = work or tempfile.mkdtemp(prefix="varnello-e2e-")
        os.makedirs(self.work, exist_ok=True)
        self.sim_log = os.path.join(self.work, "sim.log") if sim else None
        self.port = None  # the simulator's COM name, once the program runs
        self.wid = None
        self._sim_process = None
        env = dict(display.env)
        env.pop("VARNELLO_PORTS", None)
        env["VARNELLO_LANG"] = ""
        if kind == "windows":
            self._start_windows(env, program, list(args), sim, list(sim_args), prefix)
        else:
            self._start_linux(env, program, list(args), sim, list(sim_args))
        self.wid = self._wait_for_form()

    def _start_windows(self, env, program, args, sim, sim_args, prefix):
        exe = os.path.join(self.work, "varnello.exe")
        shutil.copy(program, exe)
        if prefix:
            env["VARNELLO_WINEPREFIX"] = prefix
        if sim is None:
            command = [os.path.join(WINDOWS_TESTS, "wine.sh"), prefix, exe] + args
        else:
            # Wine lists in its serial-port key only the ports it maps when its server starts,
            # not the one run_with_sim.sh links meanwhile; VARNELLO_PORTS names it for the
            # program, and com.txt tells this driver its number.
            env["VARNELLO_SIM_LOG"] = self.sim_log
            line = ("set VARNELLO_PORTS=%VARNELLO_TEST_COM%=\\\\.\\%VARNELLO_TEST_COM%"
                    "&& echo %VARNELLO_TEST_COM%>com.txt&& varnello.exe " + " ".join(args))
            command = [os.path.join(WINDOWS_TESTS, "run_with_sim.sh"), "--sim", sim]
            if prefix:
                command += ["--prefix", prefix]
            for arg in sim_args:
                command += ["--sim-arg", arg]
            command += ["--", "cmd", "/c", line]
        self.process = subprocess.Popen(command, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=open(os.path.join(self.work, "program.out"), "wb"),
                                        stderr=subprocess.STDOUT, start_new_session=True)
        if sim is not None:
            com = os.path.join(self.work, "com.txt")
            wait_for(lambda: os.path.exists(com) and open(com).read().strip(), 60,
                     "run_with_sim.sh to map the port")
            self.port = open(com).read().strip()

    def _start_linux(self, env, program, args, sim, sim_args):
        exe = os.path.join(self.work, "varnello")
        shutil.copy(program, exe)
        if sim is not None:
            link = os.path.join(self.work, "tty")
            self._sim_process = subprocess.Popen(
                [sim, "--link", link, "--log", self.sim_log] + sim_args, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL)
            ready = self._sim_process.stdout.readline().decode()
            if not ready.startswith("varnello-sim: ready:"):
                raise Failure("varnello-sim did not start")
            env["VARNELLO_PORTS"] = "COM99=" + link
            self.port = "COM99"
        env.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen([exe] + args, cwd=self.work, env=env,
                                        stdin=subprocess.DEVNULL,
                                        stdout=open(os.path.join(self.work, "program.out"), "wb"),
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def _wait_for_form(self):
        def found():
            if self.process.poll() is not None:
                raise Failure("the program ended (status %s) before its window showed: %s" %
                              (self.process.returncode, self.output()))
            for wid in self.display.windows_named("^" + re.escape(BASE_TITLE + " [")):
                if self.display.size_of(wid) == FORM_SIZE:
                    return wid
            return None
        return wait_for(found, 60, "the form's window (498x313, captioned with the status line)")

    def output(self):
        try:
            return open(os.path.join(self.work, "program.out"), errors="replace").read()
        except OSError:
            return ""

    # ---- Input.
    def click(self, target, y=None, repeat=1):
        """Clicks a control by name, or a point (x, y) of the form's client area."""
        x, y = click_point(target) if y is None else (target, y)
        self.display.click(self.wid, x, y, repeat=repeat)

    def press_on(self, target, dx=0):
        """Presses the left button on a control by name (dx pixels right of its middle) and
        holds it."""
        x, y = click_point(target)
        self.display.point_at(self.wid, x + dx, y)
        self.display.button(True)

    def move_pointer(self, target, dx):
        """Moves the pointer, a button held or not, to dx pixels right of a control's middle."""
        x, y = click_point(target)
        self.display.point_at(self.wid, x + dx, y)

    def release(self):
        self.display.button(False)

    def type(self, text):
        self.display.type(text)

    def key(self, *keys):
        self.display.key(*keys)

    def enter_text(self, edit, text, confirm="Return"):
        """Puts the pointer in an edit box, replaces its whole text and presses `confirm`. Where
        the box's text can be read, the typing is seen in it before `confirm` goes."""
        for attempt in range(1, 4):
            self.click(edit)
            self.key("End", "shift+Home")
            self.type(text)
            if self.kind != "windows" or not self.texts_program:
                break
            try:
                self.wait_text(edit, text, 3)
                break
            except Failure as failure:
                # As with a list that does not drop (below): input now and then lost on the way.
                if attempt == 3:
                    raise
                sys.stderr.write("drive: typing %r into %s, attempt %d: %s; typing again\n" %
                                 (text, edit, attempt, failure))
        if confirm:
            self.key(confirm)

    def choose(self, listname, position):
        """Drops a list down, goes to its first ("Home") or last ("End") row and takes it; the
        toolkit then reports the close-up, as when the operator picks a row."""
        self._drop_and_take(listname, [position, "Return"])

    def choose_row(self, listname, row):
        """Drops a list down and takes its row `row` (counted from 0)."""
        self._drop_and_take(listname, ["Home"] + ["Down"] * row + ["Return"])

    def _drop_and_take(self, listname, keys):
        # The dropped list is a window of its own: the keys go to it once it shows, and the
        # choice is made when it has gone.
        before = self.display.all_visible()
        # Each drop-down at another point of the list than the one before: a second click at the
        # same point soon after the first would be a double click, which does not drop the list.
        x, y = click_point(listname)
        form = self.display.place_of(self.wid)
        left, width = form[0] + PLACES[listname][0], PLACES[listname][2]

        def list_shows():
            # A window that shows meanwhile elsewhere (a tooltip) is not the list: the list lines
            # up with the box's left edge and is at least as wide.
            places = {wid: self.display.place_of(wid)
                      for wid in self.display.all_visible() - before}
            return {wid for wid, place in places.items()
                    if place and abs(place[0] - left) <= 4 and place[2] >= width - 4}

        dropped = None
        for attempt in range(1, 4):
            self._drops = getattr(self, "_drops", 0) + 1
            self.click(x + (-16 if self._drops % 2 else 16), y)
            try:
                dropped = wait_for(list_shows, 10, "the list %s to drop down" % listname)
                break
            except Failure:
                # Under Xvfb without a window manager, input now and then seems not to reach
                # Wine: once in CI no list dropped within 10 s, and with two displays driven side
                # by side typed digits went missing. A click can also come late: in a fresh root's
                # full parallel run, a second click 4 s after the first closed a list that had
                # dropped meanwhile, choosing "what number". Only after 10 s without a list is a
                # second click taken to be safe; the line on standard error tells a lost click from
                # a list that never drops.
                if attempt == 3:
                    raise
                others = [self.display.place_of(wid)
                          for wid in self.display.all_visible() - before]
                sys.stderr.write("drive: click %d on %s dropped no list (caption %r, other new "
                                 "windows at %s); clicking again\n" %
                                 (attempt, listname, self.caption(), others))
        self.key(*keys)
        wait_for(lambda: not (self.display.all_visible() & dropped), 10,
                 "the list %s to close" % listname)

    # ---- The status line.
    def caption(self):
        return self.display.name_of(self.wid)

    def wait_caption(self, expected, deadline_s=15):
        """Waits for the caption to be exactly `expected` (a text, or a tag in brackets)."""
        want = expected if expected.startswith(BASE_TITLE) else caption_with(expected)
        seen = []

        def shows():
            now = self.caption()
            if not seen or seen[-1] != now:
                seen.append(now)
            return now == want
        try:
            wait_for(shows, deadline_s, "the caption %r" % want)
        except Failure as failure:
            raise Failure("%s; it showed %s" % (failure, seen)) from None

    def wait_caption_not(self, transient, deadline_s=15):
        """Waits until the caption is something other than `transient` (e.g. "[com]")."""
        return wait_for(lambda: (lambda c: c if c not in transient else None)(self.caption()),
                        deadline_s, "the caption to leave %r" % (transient,))

    # ---- What the controls show (the Windows program only: window_texts.exe reads it).
    def window_texts(self, caption=None):
        """The caption of the form (or of the top-level window captioned `caption`) and every
        child window in it: (class, (left, top, width, height) in its client area, text).
        None when no such window is there."""
        if self.kind != "windows" or not self.texts_program:
            raise Failure("reading a control's text needs the Windows program and window_texts")
        result = subprocess.run(
            [os.path.join(WINDOWS_TESTS, "wine.sh"), self.prefix, self.texts_program,
             caption if caption else "--form"], env=self.display.env, capture_output=True,
            timeout=60)
        if result.returncode == 1:
            return None
        if result.returncode != 0:
            raise Failure("window_texts failed: %s" % result.stderr.decode(errors="replace"))
        lines = result.stdout.decode("utf-8", errors="replace").splitlines()
        children = []
        for line in lines[1:]:
            kind, place, text = (line.split("\t") + ["", ""])[:3]
            children.append((kind, tuple(int(n) for n in place.split()), text))
        return lines[0], children

    def text_of(self, name):
        """The text of the form's control `name` now: that of the smallest child window at the
        control's place (not the panel under it)."""
        x, y = click_point(name)
        _, children = self.window_texts()
        hits = [(w * h, kind, text) for kind, (left, top, w, h), text in children
                if left <= x < left + w and top <= y < top + h]
        if not hits:
            raise Failure("no child window at %s's place" % name)
        return min(hits)[2]

    def wait_text(self, name, expected, deadline_s=10):
        seen = []

        def shows():
            now = self.text_of(name)
            seen.append(now)
            return now == expected
        try:
            wait_for(shows, deadline_s, "%s to show %r" % (name, expected))
        except Failure as failure:
            raise Failure("%s; it showed %s" % (failure, sorted(set(seen)))) from None

    # ---- Boxes and dialogs: top-level windows of their own.
    def wait_box(self, caption_pattern, deadline_s=15):
        """Waits for a visible window other than the form whose caption matches the regular
        expression; returns its X window."""
        def found():
            for wid in self.display.windows_named(caption_pattern):
                if wid != self.wid:
                    return wid
            return None
        return wait_for(found, deadline_s, "a window captioned %r" % caption_pattern)

    def boxes(self):
        """Every visible window of the display other than the form: (X window, caption)."""
        return [(w, self.display.name_of(w)) for w in self.display.windows_named(".")
                if w != self.wid]

    def press(self, box, *keys):
        """Sends keys to a box (its default button: "Return") and waits until it has gone."""
        self.display.point_at(box, 4, 4)
        self.key(*keys)
        wait_for(lambda: box not in self.display.windows_named("."), 15, "the box to close")

    def box_size(self, box):
        return self.display.size_of(box)

    # ---- The simulator.
    def frames(self, kind="pc"):
        return [f for f in read_log(self.sim_log) if kind is None or f.kind == kind]

    def frames_since(self, count, kind="pc"):
        return self.frames(kind)[count:]

    # ---- The end.
    def wait_exit(self, deadline_s=30):
        wait_for(lambda: self.process.poll() is not None, deadline_s, "the program to end")
        return self.process.returncode

    def close(self):
        """Ends the program if it still runs (its own process group only), and the simulator."""
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        if self._sim_process and self._sim_process.poll() is None:
            self._sim_process.terminate()
            self._sim_process.wait(10)
        if not self.keep:
            shutil.rmtree(self.work, ignore_errors=True)
