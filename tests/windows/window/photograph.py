#!/usr/bin/env python3
# Photographs the Windows window for the README: varnello.exe with --simulate under Wine, in a
# Wine virtual desktop on a virtual X display, so that Wine draws the window's own frame and
# caption (the status line) as Windows would; the servo inside is detected and READ, so that the
# fields hold its values. The picture is the window with its frame, cut out of the desktop.
#
#   photograph.py --program varnello.exe --prefix DIR --out PNG [--lang ja|en]
import argparse
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
from drive import FORM_SIZE, Failure, click_point, wait_for  # noqa: E402

DESKTOP = (800, 560)


class DesktopShot:
    def __init__(self, display, desktop):
        self.display = display
        self.desktop = desktop

    def picture(self):
        """The desktop's picture as PNG bytes."""
        xwd = subprocess.run(["xwd", "-silent", "-id", str(self.desktop)], env=self.display.env,
                             capture_output=True, timeout=30, check=True).stdout
        return subprocess.run(["convert", "xwd:-", "png:-"], input=xwd, capture_output=True,
                              timeout=30, check=True).stdout

    def window_rect(self, png):
        """The bounding box of what is not the desktop's background: the window with its frame."""
        out = subprocess.run(["convert", "png:-", "-trim", "info:-"], input=png,
                             capture_output=True, timeout=30, check=True).stdout.decode()
        match = re.search(r" (\d+)x(\d+) \d+x\d+\+(\d+)\+(\d+)", out)
        if not match:
            return None
        w, h, x, y = map(int, match.groups())
        return x, y, w, h

    def settled(self, before=None):
        """Waits until the picture differs from `before` and then holds still for two looks;
        returns it."""
        last = [None]

        def still():
            png = self.picture()
            digest = hashlib.sha1(png).digest()
            if digest == last[0] and digest != before:
                return png
            last[0] = digest
            return None
        png = wait_for(still, 20, "the window to change and settle")
        return png, hashlib.sha1(png).digest()


def photograph(options):
    drive.require_tools("xwd", "convert")
    display = drive.Display("%dx%dx24" % (DESKTOP[0] + 224, DESKTOP[1] + 208))
    work = tempfile.mkdtemp(prefix="varnello-photo-")
    process = None
    try:
        exe = os.path.join(work, "varnello.exe")
        shutil.copy(options.program, exe)
        args = ["--simulate"] + (["--lang", options.lang] if options.lang else [])
        env = dict(display.env, VARNELLO_LANG="")
        env.pop("VARNELLO_PORTS", None)
        process = subprocess.Popen(
            [os.path.join(drive.WINDOWS_TESTS, "wine.sh"), options.prefix, "explorer",
             "/desktop=varnello,%dx%d" % DESKTOP, exe] + args,
            cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        desktop = wait_for(lambda: next(
            (w for w in display.windows_named("Wine desktop") if display.size_of(w) == DESKTOP),
            None), 60, "Wine's virtual desktop")
        shot = DesktopShot(display, desktop)

        def framed():
            rect = shot.window_rect(shot.picture())
            return rect if rect and rect[2] >= FORM_SIZE[0] and rect[3] >= FORM_SIZE[1] else None
        x, y, w, h = wait_for(framed, 60, "the window in the desktop")
        border = (w - FORM_SIZE[0]) // 2  # the frame is as wide left, right and below
        client = (x + border, y + h - border - FORM_SIZE[1])

        def click(name):
            cx, cy = click_point(name)
            display.click(desktop, client[0] + cx, client[1] + cy)

        # The servo inside, COM999, the last row of the port list; then "what number"; then READ.
        png, digest = shot.settled()
        for name, keys in (("CommPort", ["End", "Return"]), ("IdNumber", ["Home", "Return"]),
                           ("READ_BTN", [])):
            click(name)
            if keys:
                display.key(*keys)
            png, digest = shot.settled(digest)
        display.point_at(desktop, DESKTOP[0] - 2, DESKTOP[1] - 2)  # no hover mark on any control
        png, digest = shot.settled()
        # -strip: no time in the file, so the same window gives the same bytes.
        subprocess.run(["convert", "png:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                        "-strip", "png:" + options.out], input=png, check=True, timeout=30)
        print("%s: %dx%d" % (options.out, w, h))
    finally:
        if process and process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(15)
        display.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--lang")
    options = parser.parse_args()
    try:
        photograph(options)
    except drive.Skip as skip:
        print("screenshot: %s" % skip, file=sys.stderr)
        return 1
    except Failure as failure:
        print("screenshot: %s" % failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
