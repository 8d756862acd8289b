#!/usr/bin/python3
"""The notice box on a scaled display (LogPixels 144, 150 %) and at 96 DPI: laid out for the
display's DPI, as large on screen as its X window, its text as sharp as when drawn natively.

Only a Wine that stretches the windows of DPI-unaware programs, as Windows does (Wine 10), can
catch a program that declares no awareness: Wine 8 treats every process as per-monitor aware, so
there these checks pass with or without the program's awareness call. Run with --wine-dir for
Wine 10; without it, it checks that Wine 8 shows the box as before."""

import argparse
import os
import re
import signal
import subprocess
import sys
import unittest

from PIL import Image

from test_notice_box import CAPTION, IDOK, NOTICES, noon
from wine_session import (WARSAW, Config, Deadline, add_session_arguments, configure, started_session, stop,
                          tail)

# A long text, one with most Polish letters, and a short one: the same as at 96 DPI.
DATES = [(8, 17), (11, 17), (10, 8)]
SCALES = [96, 144]  # LogPixels: 100 % and 150 %

# Sharpness of text: among the pixels of the text's rectangle darker than the background
# ("ink"), the share that is near black. Crisp text is mostly solid strokes; text stretched by
# 1.5 has grey, interpolated edges.
INK = 200
NEAR_BLACK = 64
# The share for each date's text drawn natively, by a Wine that never stretches (Wine 8), at 96
# and at 144 DPI. Measured here (2-core VM): Wine 10's per-monitor-aware box gave the same figures
# to the third decimal (its text is pixel-identical), its stretched box 0.17 to 0.19 at 144.
NATIVE = {
    96: {(8, 17): 1.0, (11, 17): 1.0, (10, 8): 1.0},
    144: {(8, 17): 0.386, (11, 17): 0.389, (10, 8): 0.404},
}
# Room for another build of the same fonts; the stretched text is 0.2 below.
SHARPNESS_TOLERANCE = 0.05

SCALE = float(os.environ.get("WINE_TEST_TIME_SCALE", "1"))
CASE_LIMIT = 120 * SCALE
BOX_LIMIT = 60 * SCALE

SESSIONS = {}


def setUpModule():
    for log_pixels in SCALES:
        log_dir = os.path.join(Config.log_dir, str(log_pixels)) if Config.log_dir else None
        cfg = type("Config", (Config,), {"log_dir": log_dir})
        try:
            SESSIONS[log_pixels] = started_session(cfg, log_pixels=log_pixels)
        except BaseException:
            tearDownModule()
            raise


def tearDownModule():
    for session in SESSIONS.values():
        session.stop()
    SESSIONS.clear()


def sharpness(picture, rect):
    """The share of near-black pixels among the ink pixels of `rect` in `picture`."""
    pixels = list(Image.open(picture).convert("L").crop(tuple(rect)).getdata())
    ink = [p for p in pixels if p < INK]
    return sum(p < NEAR_BLACK for p in ink) / len(ink) if ink else 0.0


def x_window_size(display, title):
    """Width and height of the X windows named `title` on `display`, as [w, h] pairs."""
    tree = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True, text=True,
                          check=True, timeout=60).stdout
    return [[int(w), int(h)] for w, h in re.findall(r'^\s*0x[0-9a-f]+ "' + re.escape(title) + r'":.*?\s(\d+)x(\d+)[+-]',
                                                    tree, re.MULTILINE)]


class HighDpiTest(unittest.TestCase):
    maxDiff = None

    def test_boxes_at_each_scale(self):
        for log_pixels in SCALES:
            session = SESSIONS[log_pixels]
            for month, day in DATES:
                with self.subTest(log_pixels=log_pixels, date=f"{month:02d}-{day:02d}"):
                    self.check_box(session, log_pixels, (month, day))

    def check_box(self, session, log_pixels, date):
        deadline = Deadline(CASE_LIMIT, f"{date} at {log_pixels}")
        proc, log = session.start_program(noon(2027, *date), WARSAW)
        try:
            reply, _ = session.box_reader(["wait", "--timeout", str(int(BOX_LIMIT)), "--settle", "1500"],
                                          deadline.left(BOX_LIMIT + 60))
            self.assertFalse(reply["timed_out"], f"no box{tail(log)}")
            box = reply["boxes"][0]
            self.assertEqual((box["caption"], box["text"]), (CAPTION, NOTICES[date]))
            seen, _ = session.box_reader(["dpi", "--hwnd", str(box["hwnd"])], deadline.left(60))
            picture = session.root / f"box-{log_pixels}-{date[0]}-{date[1]}.png"
            subprocess.run(["import", "-display", session.display, "-window", "root", str(picture)],
                           check=True, timeout=60)
            share = sharpness(picture, seen["text_rect"])
            x_sizes = x_window_size(session.display, CAPTION)
            left, top, right, bottom = seen["client_rect"]
            print(f"LogPixels {log_pixels}, {date}: DPI {seen['dpi']}, window {box['rect']} to an unaware reader, "
                  f"{seen['rect']} to an aware one, client area {right - left}x{bottom - top}, X window {x_sizes}, "
                  f"sharpness {share:.3f}", file=sys.stderr)
            pressed, _ = session.box_reader(["press", "--hwnd", str(box["hwnd"]), "--command", str(IDOK)],
                                            deadline.left(60))
            self.assertTrue(pressed["pressed"] and pressed["gone"], pressed)
            self.assertEqual(proc.wait(deadline.left(30)), 0, f"exit status after OK{tail(log)}")

            self.assertEqual(seen["dpi"], log_pixels, "the box is not laid out for the display's DPI")
            self.assertIn([right - left, bottom - top], x_sizes,
                          "the box's client area on screen is not its X window's size")
            native = NATIVE[log_pixels][date]
            self.assertAlmostEqual(share, native, delta=SHARPNESS_TOLERANCE,
                                   msg=f"the text is not drawn as sharp as natively ({native:.3f} near black)")
        finally:
            stop(proc)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True)
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    configure(opts, exe=opts.exe)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
