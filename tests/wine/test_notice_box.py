#!/usr/bin/python3
"""End-to-end tests of Vevedozaduzud.exe under Wine on a virtual X display, in several system
languages (locales, each with its own ANSI code page)."""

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

from PIL import Image

from wine_session import WARSAW, Config, Deadline, WineSession, find_wine, started_session, stop, tail

CAPTION = "Vevedozaduzud by v_u (2006)"
IMAGE = "Vevedozaduzud.exe"
IDOK = 1

METEORS = ".::RÓJ METEORÓW::.\n\n"
ANNIVERSARY = ".::ROCZNICA::.\n\n"
QUADRANTIDS = METEORS + "Maksimum: Rój Kwadrantyd (max. 50/h)"

# Every date of the calendar. The 17 July header above a meteor line and 21 October's missing
# ")" are as intended.
NOTICES = {
    (1, 2): ANNIVERSARY + "W 1959 roku pierwszy próbnik księżycowy - Łuna 1 - minął Księżyc",
    (1, 3): QUADRANTIDS,
    (1, 4): QUADRANTIDS,
    (1, 27): ANNIVERSARY + "W 1986 roku wybuchł wahadłowiec Chalanger, zginęło siedmiu astronautów",
    (1, 31): ANNIVERSARY + "W 1958 roku na orbicie Ziemi znalazł się pierwszy sztuczny satelita amerykan: Explorer 1",
    (2, 12): ANNIVERSARY + "W 1961 roku wystartował pierwszy próbnik Wenus, po prostu Wenus 1",
    (2, 13): ANNIVERSARY + "W 1966 roku Łuna 9 jako pierwsza miękko wylądowała na powierzchni Księżyca",
    (3, 1): ANNIVERSARY + "W 1965 roku Wenus 3 jako pierwszy wtargnął w atmosferę Wenus",
    (3, 23): METEORS + "Maksimum: Rój Wirginid (max. 5/h)",
    (4, 12): ANNIVERSARY + "W 1961 Zizereri wszedł na stałe do historii, będąc pierwszym człowiekiem w kosmosie",
    (4, 19): ANNIVERSARY + "W 1971 roku na orbicie okołoziemskiej znalazła się pierwsza stacja kosmiczna - Salut 1",
    (4, 22): METEORS + "Maksimum: Rój Liryd (max. 10/h)",
    (4, 25): METEORS + "Bolidy roju Liryd (max. 10/h)",
    (5, 6): METEORS + "Maksimum: Rój Eta Akwaryd (max. 10/h)",
    (5, 20): METEORS + "Maksimum: Rój Sagittarid (max. 5/h)",
    (6, 27): METEORS + "Maksimum: Rój Bootyd czerwcowych (zmienna ilość/h)",
    (7, 17): ANNIVERSARY + "Maksimum: Rój Alfa Cygnid (max. 3/h)",
    (7, 21): ANNIVERSARY + "W 1969 Deziveza i Rovevev wylądowali na Księżycu w misji Apollo 11",
    (7, 30): METEORS + "Maksimum: Rój Kaprikornid (max. 25/h)",
    (8, 9): METEORS + "Maksimum: Rój Delta Akwarydy (max. 4/h)",
    (8, 12): METEORS + "Maksimum: Rój Perseid (max. 100/h)",
    (8, 17): METEORS + "Maksimum: Rój Kappa Cygnid (max. 3/h)\n\n" + ANNIVERSARY
    + "W 1970 roku Wenus 7 jako pierwsza wylądowała na powierzchni Wenus i przekazała stamtąd sygnały",
    (8, 20): METEORS + "Maksimum: Rój Tau Akwarydy (max. 3/h)",
    (9, 1): METEORS + "Maksimum: Rój Alfa Aurigid (max. 10/h)",
    (9, 9): METEORS + "Maksimum: Rój Delta Aurigid (max. 6/h)",
    (9, 13): ANNIVERSARY + "W 1959 roku radziecka sonda Łuna 2 rozbiła się o powierzchnię Księżyca",
    (10, 4): ANNIVERSARY + "W 1957 roku zawisł na orbicie ziemskiej pierwszy sztuczny satelita, Sputnik 1",
    (10, 7): ANNIVERSARY + "W 1959 roku ludzie dostrzegli pierwszy raz drugą stronę Księżyca, dzięki Łunie 3",
    (10, 8): METEORS + "Maksimum: Rój Drakonid (zmienna ilość/h)",
    (10, 21): METEORS + "Maksimum: Rój Orionid (max. 20/h",
    (11, 3): ANNIVERSARY + "W 1957 roku Sputnik 2 wystartował jako pierwszy z żywą istotą: psem Łajką",
    (11, 12): METEORS + "Maksimum: Rój i silne bolidy Tauryd (max. 10/h)",
    (11, 17): METEORS + "Maksimum: Rój Leonid (max. >100/h!)\n\n" + ANNIVERSARY
    + "W 1970 roku Łunochod 1 wylądował razem z Łuną 17 na powierzchni Księżyca",
    (11, 21): METEORS + "Maksimum: Rój Alfa Monocerotyd (zmienna ilość/h)",
    (11, 28): ANNIVERSARY + "W 1964 roku wystartował pierwszy próbnik Marsa: Mariner 4",
    (12, 14): METEORS + "Maksimum: Rój Geminid (max. 120/h!!!)",
    (12, 22): METEORS + "Maksimum: Rój Ursyd (max. 10/h)",
}

def utc(text):
    return dt.datetime.fromisoformat(text).replace(tzinfo=dt.timezone.utc)


def noon(year, month, day):
    # Noon UTC is the same calendar day in Warsaw all year round.
    return dt.datetime(year, month, day, 12, 0, tzinfo=dt.timezone.utc)


# The system languages tried, each in its own prefix (the code page is fixed when a prefix's server
# starts), and the ANSI code page that Wine takes from each.
POLISH = "pl_PL.UTF-8"
ENGLISH = "en_US.UTF-8"
JAPANESE = "ja_JP.UTF-8"
CODE_PAGES = {POLISH: 1250, ENGLISH: 1252, JAPANESE: 932}

# Outside Polish: 17 November holds Ł ł ą ę ż Ó ó, 8 October ś ć; 17 August is the longest text.
ELSEWHERE = [(11, 17), (10, 8), (8, 17)]
assert {c for text in NOTICES.values() for c in text if ord(c) > 127} \
    <= {c for date in ELSEWHERE for c in NOTICES[date] if ord(c) > 127}, "a Polish letter is missing"

# One row per case: locale, name, instant the program sees, TZ, command-line arguments, expected
# text (None: no box, and the process ends by itself).
CASES = [
    *[(POLISH, f"notice {m:02d}-{d:02d}", noon(2027, m, d), WARSAW, (), text) for (m, d), text in NOTICES.items()],
    (POLISH, "quiet 01-01", noon(2027, 1, 1), WARSAW, (), None),
    (POLISH, "quiet leap day 2028-02-29", noon(2028, 2, 29), WARSAW, (), None),
    (POLISH, "quiet 12-31", noon(2027, 12, 31), WARSAW, (), None),
    (POLISH, "Warsaw past midnight is 14 December", utc("2027-12-13T23:30:00"), WARSAW, (), NOTICES[(12, 14)]),
    (POLISH, "the same instant in UTC is 13 December", utc("2027-12-13T23:30:00"), "UTC", (), None),
    (POLISH, "arguments ignored on a notice date", noon(2027, 11, 17), WARSAW, ("/?", "--help", "x", "y"),
     NOTICES[(11, 17)]),
    (POLISH, "arguments ignored on a quiet date", noon(2027, 1, 1), WARSAW, ("/?", "--help", "x", "y"), None),
    *[(locale, f"notice {m:02d}-{d:02d}", noon(2027, m, d), WARSAW, (), NOTICES[(m, d)])
      for locale in (ENGLISH, JAPANESE) for (m, d) in ELSEWHERE],
    *[(locale, "quiet 01-01", noon(2027, 1, 1), WARSAW, (), None) for locale in (ENGLISH, JAPANESE)],
]

# Texts that the calendar never holds, shown through the program's message-box layer by
# layer_probe.exe under a code page other than 1250: the probe's argument and the text the box
# must show. The layer holds text and caption in 512 UTF-16 units; with the 13-letter caption,
# 497 bytes of text is the most that fits.
PROBE_CAPTION = "Vevedozaduzud"
PROBE_FITS = 497


def probe_text(length):
    return (b"Ksi\xea\xbfyca " * (length // 9 + 1))[:length]


PROBE_CASES = [
    # Wine's Windows-1250 reads the bytes that it leaves undefined (here 0x98) as the control
    # characters of the same number, and does not call them invalid: the letters stay right.
    ("undefined", "Księżyca \x98"),
    (str(PROBE_FITS), probe_text(PROBE_FITS).decode("cp1250")),
    # Too long for the layer: the bytes as they are, whole, in the system's code page.
    (str(PROBE_FITS + 1), probe_text(PROBE_FITS + 1).decode("cp1252")),
    ("3000", probe_text(3000).decode("cp1252")),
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


SESSIONS = {}   # one per locale
SESSION = None  # the Polish one


def code_page_problem(locale):
    """Why the session of `locale` cannot be used, or None."""
    acp, expected = SESSIONS[locale].acp, CODE_PAGES[locale]
    if acp == expected:
        return None
    return f"Wine's ANSI code page under {locale} is {acp}, not {expected}: is the locale {locale} generated?"


def setUpModule():
    global SESSION
    for locale in CODE_PAGES:
        # Each session numbers its logs from 1 and clears old ones: a folder of logs per locale.
        log_dir = os.path.join(Config.log_dir, locale) if Config.log_dir else None
        cfg = type("Config", (Config,), {"log_dir": log_dir})
        try:
            SESSIONS[locale] = started_session(cfg, locale=locale)
        except BaseException:
            stop_sessions(keep_logs=True)
            raise
    # The other tests depend on the Polish ANSI code page: stop here if Wine did not pick it.
    problem = code_page_problem(POLISH)
    if problem:
        stop_sessions(keep_logs=True)
        raise RuntimeError(problem)
    SESSION = SESSIONS[POLISH]


def stop_sessions(keep_logs=False):
    for session in SESSIONS.values():
        session.stop(keep_logs=keep_logs)
    SESSIONS.clear()


def tearDownModule():
    stop_sessions()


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

    def acknowledge(self, session, box, proc, deadline, log):
        reply, _ = session.box_reader(["press", "--hwnd", str(box["hwnd"]), "--timeout", "20"],
                                      deadline.left(60))
        self.assertTrue(reply["pressed"] and reply["gone"], f"OK did not close the box: {reply}")
        self.assert_exits_with_zero(proc, deadline, log, "after OK")

    def assert_exits_with_zero(self, proc, deadline, log, when):
        try:
            rc = proc.wait(deadline.left(EXIT_LIMIT))
        except subprocess.TimeoutExpired:
            self.fail(f"still running {EXIT_LIMIT:.0f} s {when}{tail(log)}")
        self.assertEqual(rc, 0, f"exit status {when}{tail(log)}")

    def run_notice(self, session, instant, tz, args, text, deadline, debug=None):
        proc, log = session.start_program(instant, tz, args, debug=debug)
        try:
            reply, _ = session.box_reader(
                ["wait", "--timeout", str(int(BOX_LIMIT)), "--settle", str(SETTLE_MS)], deadline.left(BOX_LIMIT + 60))
            self.assertFalse(reply["timed_out"], f"no box within {BOX_LIMIT:.0f} s{tail(log)}")
            self.assertEqual(len(reply["boxes"]), 1, f"exactly one box: {reply['boxes']}")
            box = reply["boxes"][0]
            self.assert_notice_box(box, text, log)
            # The box has been up for SETTLE_MS: the program must still be waiting on it.
            self.assertIsNone(proc.poll(), "the program ended while its box was still open")
            self.acknowledge(session, box, proc, deadline, log)
        finally:
            stop(proc)
        return log

    def run_quiet(self, session, instant, tz, args, deadline):
        proc, log = session.start_program(instant, tz, args)
        try:
            watch, out = session.box_reader_start(["wait", "--timeout", str(int(QUIET_WATCH))])
            reply, _ = session.box_reader_finish(watch, out, deadline.left(QUIET_WATCH + 60))
            self.assertEqual(reply["boxes"], [], "a box appeared on a date without a notice")
            self.assert_exits_with_zero(proc, deadline, log, "on a date without a notice")
        finally:
            stop(proc)

    def test_dates(self):
        for locale in CODE_PAGES:
            # First the code page, without which the locale's cases say nothing.
            with self.subTest("code page", locale=locale):
                problem = code_page_problem(locale)
                if problem:
                    self.fail(problem)
            if problem:
                continue
            for _, name, instant, tz, args, text in (case for case in CASES if case[0] == locale):
                with self.subTest(name, locale=locale, instant=instant.isoformat(), tz=tz, args=args):
                    deadline = Deadline(CASE_LIMIT, name)
                    if text is None:
                        self.run_quiet(SESSIONS[locale], instant, tz, args, deadline)
                    else:
                        self.run_notice(SESSIONS[locale], instant, tz, args, text, deadline)

    def test_polish_systems_get_the_bytes_and_others_utf16(self):
        # Wine's relay log, limited to the two message-box calls, names the one the program makes.
        calls = {POLISH: ["MessageBoxA"], ENGLISH: ["MessageBoxW"], JAPANESE: ["MessageBoxW"]}
        for locale, expected in calls.items():
            with self.subTest(locale=locale):
                problem = code_page_problem(locale)
                if problem:
                    self.skipTest(problem)
                session = SESSIONS[locale]
                self.assertEqual(session.run(["reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude",
                                              "/t", "REG_SZ", "/d", "user32.MessageBoxA;user32.MessageBoxW", "/f"],
                                             120), 0)
                log = self.run_notice(session, noon(2027, 11, 17), WARSAW, (), NOTICES[(11, 17)],
                                      Deadline(CASE_LIMIT, locale), debug="+relay")
                relay = log.read_text(encoding="utf-8", errors="replace")
                made = re.findall(r":Call user32\.(MessageBox[AW])\(", relay)
                self.assertEqual(made, expected)

    def test_texts_the_calendar_never_holds_still_show(self):
        problem = code_page_problem(ENGLISH)
        if problem:
            self.skipTest(problem)
        session = SESSIONS[ENGLISH]
        for argument, text in PROBE_CASES:
            with self.subTest(argument):
                deadline = Deadline(CASE_LIMIT, argument)
                proc, log = session.start_program(noon(2027, 1, 1), WARSAW, (argument,), exe=Config.layer_probe)
                try:
                    reply, _ = session.box_reader(["wait", "--timeout", str(int(BOX_LIMIT))],
                                                  deadline.left(BOX_LIMIT + 60))
                    self.assertFalse(reply["timed_out"], f"no box within {BOX_LIMIT:.0f} s{tail(log)}")
                    box = reply["boxes"][0]
                    self.assertEqual(box["caption"], PROBE_CAPTION)
                    self.assertEqual(box["text"], text)
                    self.acknowledge(session, box, proc, deadline, log)
                finally:
                    stop(proc)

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
            self.acknowledge(SESSION, boxes[1], survivor, deadline, second_log)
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
            self.acknowledge(SESSION, box, proc, deadline, log)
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

def screenshot(output, month, day, log_pixels=None, margin=24):
    session = WineSession(Config, log_pixels=log_pixels)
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
            # The box in the screen's pixels: on a scaled display a DPI-unaware reader's figures
            # are not the screen's.
            seen, _ = session.box_reader(["dpi", "--desktop", "shot", "--hwnd", str(box["hwnd"])], 120)
            full = session.root / "full.png"
            subprocess.run(["import", "-display", session.display, "-window", "root", str(full)],
                           check=True, timeout=60)
            # The virtual desktop sits at the root's top-left corner, its windows in its own
            # coordinates; Wine 10 makes it as large as the screen whatever size it is asked for.
            width, height = Image.open(full).size
            left, top, right, bottom = seen["rect"]
            x0, y0 = max(0, left - margin), max(0, top - margin)
            x1, y1 = min(width, right + margin), min(height, bottom + margin)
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
    parser.add_argument("--layer-probe", default=os.environ.get("LAYER_PROBE_EXE"),
                        help="layer_probe.exe, which shows texts the calendar never holds")
    parser.add_argument("--clock-shift", default=os.environ.get("CLOCK_SHIFT_SO"))
    parser.add_argument("--i386-fixups", default=os.environ.get("I386_FIXUPS_SO"),
                        help="qemu_i386_fixups.so, needed where i386 code runs under qemu")
    parser.add_argument("--log-dir", default=os.environ.get("WINE_TEST_LOG_DIR"),
                        help="keep the Wine logs here")
    parser.add_argument("--keep", action="store_true", help="keep the prefix and logs")
    parser.add_argument("--wine-dir", help="run another Wine: a folder made by scripts/wine-root.sh")
    parser.add_argument("--log-pixels", type=int, help="the display's DPI for --screenshot (144: 150 %%)")
    parser.add_argument("--screenshot", metavar="PNG", help="write a picture of the box and exit")
    parser.add_argument("--date", default="11-17", help="MM-DD for --screenshot")
    opts, rest = parser.parse_known_args()
    for name in ("exe", "box_reader", "clock_shift") + (() if opts.screenshot else ("layer_probe",)):
        if not getattr(opts, name):
            parser.error(f"--{name.replace('_', '-')} is required")
    Config.exe, Config.box_reader, Config.clock_shift = opts.exe, opts.box_reader, opts.clock_shift
    Config.exe_without_manifest, Config.layer_probe = opts.exe_without_manifest, opts.layer_probe
    Config.i386_fixups, Config.log_dir, Config.keep = opts.i386_fixups, opts.log_dir, opts.keep
    Config.wine, Config.wine_dir = find_wine(), opts.wine_dir
    if opts.screenshot:
        month, day = (int(x) for x in opts.date.split("-"))
        screenshot(Path(opts.screenshot).resolve(), month, day, opts.log_pixels)
        return
    if not opts.exe_without_manifest:
        parser.error("--exe-without-manifest is required")
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
