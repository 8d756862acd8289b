#!/usr/bin/python3
"""End-to-end tests of Vevedozaduzud.exe under Wine on a virtual X display in a Polish locale."""

import argparse
import datetime as dt
import os
import re
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

from wine_session import WARSAW, Config, Deadline, WineSession, find_wine, stop, tail

CAPTION = "Vevedozaduzud by v_u (2006)"
IMAGE = "Vevedozaduzud.exe"
IDOK = 1

METEORS = ".::RÓJ METEORÓW::.\n\n"
ANNIVERSARY = ".::ROCZNICA::.\n\n"
QUADRANTIDS = METEORS + "Maksimum: Rój Kwadrantyd (max. 50/h)"

# The 17 July header above a meteor line and 21 October's missing ")" are as intended.
NOTICES = {
    (1, 2): ANNIVERSARY + "W 1959 roku pierwszy próbnik księżycowy - Łuna 1 - minął Księżyc",
    (1, 3): QUADRANTIDS,
    (1, 4): QUADRANTIDS,
    (4, 25): METEORS + "Bolidy roju Liryd (max. 10/h)",
    (7, 17): ANNIVERSARY + "Maksimum: Rój Alfa Cygnid (max. 3/h)",
    (8, 17): METEORS + "Maksimum: Rój Kappa Cygnid (max. 3/h)\n\n" + ANNIVERSARY
    + "W 1970 roku Wenus 7 jako pierwsza wylądowała na powierzchni Wenus i przekazała stamtąd sygnały",
    (10, 21): METEORS + "Maksimum: Rój Orionid (max. 20/h",
    (11, 17): METEORS + "Maksimum: Rój Leonid (max. >100/h!)\n\n" + ANNIVERSARY
    + "W 1970 roku Łunochod 1 wylądował razem z Łuną 17 na powierzchni Księżyca",
    (12, 14): METEORS + "Maksimum: Rój Geminid (max. 120/h!!!)",
    (12, 22): METEORS + "Maksimum: Rój Ursyd (max. 10/h)",
}

def utc(text):
    return dt.datetime.fromisoformat(text).replace(tzinfo=dt.timezone.utc)


def noon(year, month, day):
    # Noon UTC is the same calendar day in Warsaw all year round.
    return dt.datetime(year, month, day, 12, 0, tzinfo=dt.timezone.utc)


# One row per case: name, instant the program sees, TZ, command-line arguments, expected text
# (None: no box, and the process ends by itself).
CASES = [
    *[(f"notice {m:02d}-{d:02d}", noon(2027, m, d), WARSAW, (), NOTICES[(m, d)])
      for (m, d) in [(1, 2), (1, 3), (1, 4), (4, 25), (7, 17), (8, 17), (10, 21), (11, 17), (12, 22)]],
    ("quiet 01-01", noon(2027, 1, 1), WARSAW, (), None),
    ("quiet leap day 2028-02-29", noon(2028, 2, 29), WARSAW, (), None),
    ("quiet 12-31", noon(2027, 12, 31), WARSAW, (), None),
    ("Warsaw past midnight is 14 December", utc("2027-12-13T23:30:00"), WARSAW, (), NOTICES[(12, 14)]),
    ("the same instant in UTC is 13 December", utc("2027-12-13T23:30:00"), "UTC", (), None),
    ("arguments ignored on a notice date", noon(2027, 11, 17), WARSAW, ("/?", "--help", "x", "y"), NOTICES[(11, 17)]),
    ("arguments ignored on a quiet date", noon(2027, 1, 1), WARSAW, ("/?", "--help", "x", "y"), None),
]

# Generous limits: under qemu user emulation a Wine process takes seconds to start.
SCALE = float(os.environ.get("WINE_TEST_TIME_SCALE", "1"))
CASE_LIMIT = 120 * SCALE      # whole case
BOX_LIMIT = 60 * SCALE        # program start until its box is up
EXIT_LIMIT = 30 * SCALE       # OK pressed, or quiet date, until the process has ended
QUIET_WATCH = 8 * SCALE       # how long a quiet date is watched for a box
SETTLE_MS = 1500              # a box must still be there (and alone) this long after it appeared

# Wine's +loaddll and +uxtheme logs of a box drawn by the common controls 6.
SIDE_BY_SIDE_COMCTL32 = (r'Loaded L"C:\\\\windows\\\\winsxs\\\\'
                         r'x86_microsoft\.windows\.common-controls_6595b64144ccf1df_6\.0\.[^"]*\\\\comctl32\.dll"')
BUTTON_THEME = r'open_theme_data \(0*{:X},L"Button",'  # for the window handle given
ABSENT_FACE = "Vevedozaduzud No Such Face"


SESSION = None


def setUpModule():
    global SESSION
    SESSION = WineSession(Config)
    try:
        SESSION.start()
    except BaseException:
        SESSION.stop(keep_logs=True)
        SESSION = None
        raise
    # Everything below depends on the Polish ANSI code page: stop here if Wine did not pick it.
    if SESSION.acp != 1250:
        acp = SESSION.acp
        SESSION.stop(keep_logs=True)
        SESSION = None
        raise RuntimeError(f"Wine's ANSI code page is {acp}, not 1250: is pl_PL.UTF-8 generated?")


def tearDownModule():
    if SESSION is not None:
        SESSION.stop()


class NoticeBoxTest(unittest.TestCase):
    maxDiff = None

    def assert_notice_box(self, box, text, log):
        self.assertEqual(box["image"], IMAGE, f"box of another program{tail(log)}")
        self.assertEqual(box["caption"], CAPTION)
        self.assertEqual(box["text"], text)
        visible = [(b["id"], b["text"]) for b in box["buttons"] if b["visible"]]
        self.assertEqual(visible, [(IDOK, "OK")])
        self.assertFalse(box["icon"], "MB_OK alone shows no icon")
        self.assertEqual(box["owner"], 0, "the box has no owner window")
        self.assertFalse(box["topmost"], "MB_OK alone is not topmost")

    def acknowledge(self, box, proc, deadline, log):
        reply, _ = SESSION.box_reader(["press", "--hwnd", str(box["hwnd"]), "--timeout", "20"],
                                      deadline.left(60))
        self.assertTrue(reply["pressed"] and reply["gone"], f"OK did not close the box: {reply}")
        self.assert_exits_with_zero(proc, deadline, log, "after OK")

    def assert_exits_with_zero(self, proc, deadline, log, when):
        try:
            rc = proc.wait(deadline.left(EXIT_LIMIT))
        except subprocess.TimeoutExpired:
            self.fail(f"still running {EXIT_LIMIT:.0f} s {when}{tail(log)}")
        self.assertEqual(rc, 0, f"exit status {when}{tail(log)}")

    def run_notice(self, instant, tz, args, text, deadline):
        proc, log = SESSION.start_program(instant, tz, args)
        try:
            reply, _ = SESSION.box_reader(
                ["wait", "--timeout", str(int(BOX_LIMIT)), "--settle", str(SETTLE_MS)], deadline.left(BOX_LIMIT + 60))
            self.assertFalse(reply["timed_out"], f"no box within {BOX_LIMIT:.0f} s{tail(log)}")
            self.assertEqual(len(reply["boxes"]), 1, f"exactly one box: {reply['boxes']}")
            box = reply["boxes"][0]
            self.assert_notice_box(box, text, log)
            # The box has been up for SETTLE_MS: the program must still be waiting on it.
            self.assertIsNone(proc.poll(), "the program ended while its box was still open")
            self.acknowledge(box, proc, deadline, log)
        finally:
            stop(proc)

    def run_quiet(self, instant, tz, args, deadline):
        proc, log = SESSION.start_program(instant, tz, args)
        try:
            watch, out = SESSION.box_reader_start(["wait", "--timeout", str(int(QUIET_WATCH))])
            reply, _ = SESSION.box_reader_finish(watch, out, deadline.left(QUIET_WATCH + 60))
            self.assertEqual(reply["boxes"], [], "a box appeared on a date without a notice")
            self.assert_exits_with_zero(proc, deadline, log, "on a date without a notice")
        finally:
            stop(proc)

    def test_dates(self):
        for name, instant, tz, args, text in CASES:
            with self.subTest(name, instant=instant.isoformat(), tz=tz, args=args):
                deadline = Deadline(CASE_LIMIT, name)
                if text is None:
                    self.run_quiet(instant, tz, args, deadline)
                else:
                    self.run_notice(instant, tz, args, text, deadline)

    def test_two_starts_show_independent_boxes(self):
        deadline = Deadline(CASE_LIMIT * 2, "two starts")
        instant = noon(2027, 4, 25)
        first, first_log = SESSION.start_program(instant, WARSAW)
        second, second_log = SESSION.start_program(instant, WARSAW)
        procs = [first, second]
        try:
            reply, _ = SESSION.box_reader(
                ["wait", "--count", "2", "--timeout", str(int(BOX_LIMIT)), "--settle", str(SETTLE_MS)],
                deadline.left(BOX_LIMIT + 60))
            boxes = reply["boxes"]
            self.assertEqual(len(boxes), 2, f"two boxes expected: {boxes}")
            for box in boxes:
                self.assert_notice_box(box, NOTICES[(4, 25)], first_log)
            self.assertNotEqual(boxes[0]["pid"], boxes[1]["pid"], "both boxes belong to one process")

            reply, _ = SESSION.box_reader(["press", "--hwnd", str(boxes[0]["hwnd"]), "--timeout", "20"],
                                          deadline.left(60))
            self.assertTrue(reply["pressed"] and reply["gone"], reply)
            ended = self.wait_for_one_exit(procs, deadline)
            self.assertEqual(ended.returncode, 0)
            survivor = second if ended is first else first
            self.assertIsNone(survivor.poll(), "closing one box ended both programs")

            reply, _ = SESSION.box_reader(["list"], deadline.left(60))
            self.assertEqual([b["hwnd"] for b in reply["boxes"]], [boxes[1]["hwnd"]],
                             "the other box must still be open, and alone")
            self.acknowledge(boxes[1], survivor, deadline, second_log)
        finally:
            for proc in procs:
                stop(proc)

    @staticmethod
    def wait_for_one_exit(procs, deadline):
        end = time.monotonic() + deadline.left(EXIT_LIMIT)
        while time.monotonic() < end:
            for proc in procs:
                if proc.poll() is not None:
                    return proc
            time.sleep(0.1)
        raise AssertionError(f"no process ended within {EXIT_LIMIT:.0f} s of its OK")

    def common_controls_signs(self, exe, deadline):
        """What one run of `exe` on a notice date shows of the controls its box is drawn with:
        {sign: seen}, seen None where the machine cannot ask."""
        proc, log = SESSION.start_program(noon(2027, 4, 25), WARSAW, debug="+loaddll,+uxtheme,fixme-all", exe=exe)
        try:
            reply, _ = SESSION.box_reader(
                ["wait", "--timeout", str(int(BOX_LIMIT)), "--settle", str(SETTLE_MS)], deadline.left(BOX_LIMIT + 60))
            self.assertFalse(reply["timed_out"], f"no box within {BOX_LIMIT:.0f} s{tail(log)}")
            box = reply["boxes"][0]
            self.assertEqual(box["image"], Path(exe).name, f"box of another program{tail(log)}")
            ok = next(b["hwnd"] for b in box["buttons"] if b["id"] == IDOK)
            ideal = None
            if not SESSION.emulated:
                # Under qemu the calls on another process's memory fail: nothing to ask there.
                ideal, _ = SESSION.box_reader(["ideal", "--hwnd", str(box["hwnd"])], deadline.left(60))
                self.assertNotIn("error", ideal, f"BCM_GETIDEALSIZE could not be asked: {ideal}")
            self.acknowledge(box, proc, deadline, log)
        finally:
            stop(proc)
        text = log.read_text(encoding="utf-8", errors="replace")
        return {
            "comctl32.dll 6.0 loaded from the side-by-side folder": re.search(SIDE_BY_SIDE_COMCTL32, text) is not None,
            "the OK button opened the Button theme": re.search(BUTTON_THEME.format(ok), text) is not None,
            "the OK button answers BCM_GETIDEALSIZE with a size":
                None if ideal is None else ideal["answer"] == 1 and min(ideal["size"]) > 0,
        }, log

    def test_box_is_drawn_by_common_controls_6(self):
        # The same program built without its manifest must show none of the signs.
        for exe, manifest in ((Config.exe, True), (Config.exe_without_manifest, False)):
            signs, log = self.common_controls_signs(exe, Deadline(CASE_LIMIT, f"common controls of {exe}"))
            for sign, seen in signs.items():
                with self.subTest(sign, manifest=manifest):
                    if seen is None:
                        self.skipTest("i386 code runs under qemu here: another process's memory cannot be used")
                    self.assertEqual(seen, manifest, f"see {log}")

    def test_prefix_draws_with_wine_fonts(self):
        reply, _ = SESSION.box_reader(["faces", "--face", "Tahoma", "--face", "Marlett", "--face", ABSENT_FACE], 120)
        faces = reply["faces"]
        for face in ("Tahoma", "Marlett"):
            with self.subTest(face):
                self.assertEqual(faces[face], face, "drawn with a stand-in face")
        # The probe tells an installed face from a missing one.
        self.assertNotEqual(faces[ABSENT_FACE], ABSENT_FACE)
        self.assertEqual(reply["message_face"], "Tahoma", "the message box's letters")


# -- screenshot for the documentation (not part of the test run) --------------------------------

def screenshot(output, month, day, margin=24):
    session = WineSession(Config)
    try:
        session.start()
        if session.acp != 1250:
            raise RuntimeError(f"ANSI code page is {session.acp}, not 1250")
        proc, log = session.start_program(noon(2027, month, day), WARSAW,
                                          launcher=("explorer", "/desktop=shot,640x360"))
        try:
            reply, _ = session.box_reader(["wait", "--desktop", "shot", "--timeout", "120", "--settle", "1500"], 240)
            if reply["timed_out"]:
                raise RuntimeError(f"no box on the virtual desktop; see {log}")
            box = reply["boxes"][0]
            full = session.root / "full.png"
            subprocess.run(["import", "-display", session.display, "-window", "root", str(full)],
                           check=True, timeout=60)
            # The virtual desktop sits at the root's top-left corner, its windows in its own coordinates.
            left, top, right, bottom = box["rect"]
            x0, y0 = max(0, left - margin), max(0, top - margin)
            x1, y1 = min(640, right + margin), min(360, bottom + margin)
            subprocess.run(["convert", str(full), "-crop", f"{x1 - x0}x{y1 - y0}+{x0}+{y0}", "+repage",
                            "-strip", str(output)], check=True, timeout=60)
            session.box_reader(["press", "--desktop", "shot", "--hwnd", str(box["hwnd"])], 120)
            proc.wait(60)
        finally:
            stop(proc)
    finally:
        session.stop()
    print(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", default=os.environ.get("VEVEDOZADUZUD_EXE"))
    parser.add_argument("--exe-without-manifest", default=os.environ.get("VEVEDOZADUZUD_NO_MANIFEST_EXE"),
                        help="the program built without its manifest, for the common-controls test")
    parser.add_argument("--box-reader", default=os.environ.get("BOX_READER_EXE"))
    parser.add_argument("--clock-shift", default=os.environ.get("CLOCK_SHIFT_SO"))
    parser.add_argument("--i386-fixups", default=os.environ.get("I386_FIXUPS_SO"),
                        help="qemu_i386_fixups.so, needed where i386 code runs under qemu")
    parser.add_argument("--log-dir", default=os.environ.get("WINE_TEST_LOG_DIR"),
                        help="keep the Wine logs here")
    parser.add_argument("--keep", action="store_true", help="keep the prefix and logs")
    parser.add_argument("--screenshot", metavar="PNG", help="write a picture of the box and exit")
    parser.add_argument("--date", default="11-17", help="MM-DD for --screenshot")
    opts, rest = parser.parse_known_args()
    for name in ("exe", "box_reader", "clock_shift"):
        if not getattr(opts, name):
            parser.error(f"--{name.replace('_', '-')} is required")
    Config.exe, Config.box_reader, Config.clock_shift = opts.exe, opts.box_reader, opts.clock_shift
    Config.exe_without_manifest = opts.exe_without_manifest
    Config.i386_fixups, Config.log_dir, Config.keep = opts.i386_fixups, opts.log_dir, opts.keep
    Config.wine = find_wine()
    if opts.screenshot:
        month, day = (int(x) for x in opts.date.split("-"))
        screenshot(Path(opts.screenshot).resolve(), month, day)
        return
    if not opts.exe_without_manifest:
        parser.error("--exe-without-manifest is required")
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
