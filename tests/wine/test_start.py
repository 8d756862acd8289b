#!/usr/bin/python3
"""The program's own start-up under Wine: what it hands WinMain (module handle, no previous
instance, the command line after the program's name, the show command), through a probe
linked with the same start-up and link options."""

import argparse
import shutil
import signal
import sys
import unittest

from wine_session import Config, add_session_arguments, configure, started_session

SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOWDEFAULT = 1, 2, 3, 10
LONG_ARGUMENT = "v" * 30000  # with the program's path, near the longest line Windows passes
CASE_LIMIT = 120


class Paths:
    probe = None


SESSION = None


def setUpModule():
    global SESSION
    SESSION = started_session(Config)


def tearDownModule():
    if SESSION is not None:
        SESSION.stop()


# name, launcher before the program, folder of the program (under the session), arguments,
# show command and command tail WinMain must get. Wine quotes a path with blanks and any
# argument with blanks or quotes when it builds the command line.
CASES = [
    ("no arguments", (), "plain", (), SW_SHOWDEFAULT, ""),
    ("arguments, one with a blank", (), "plain", ("a", "b c"), SW_SHOWDEFAULT, 'a "b c"'),
    ("quoted program path with a blank", (), "with blank", ("/x",), SW_SHOWDEFAULT, "/x"),
    ("a very long argument", (), "plain", (LONG_ARGUMENT,), SW_SHOWDEFAULT, LONG_ARGUMENT),
    ("a quote in an argument", ("start", "/wait"), "plain", ('"q', "x"), SW_SHOWNORMAL, '\\"q x'),
    ("started minimised", ("start", "/min", "/wait"), "plain", ("x",), SW_SHOWMINIMIZED, "x"),
    ("started maximised", ("start", "/max", "/wait"), "plain", ("x",), SW_SHOWMAXIMIZED, "x"),
]


class StartTest(unittest.TestCase):
    maxDiff = 200

    def test_win_main_gets_what_windows_start_up_hands_it(self):
        report = SESSION.root / "report.txt"
        saved = SESSION.env
        SESSION.env = dict(saved, START_PROBE_OUT="Z:" + str(report).replace("/", "\\"))
        try:
            for name, launcher, folder, args, show, tail in CASES:
                with self.subTest(name):
                    where = SESSION.root / folder
                    where.mkdir(exist_ok=True)
                    probe = shutil.copy(Paths.probe, where / "start probe.exe"
                                        if " " in folder else where / "start_probe.exe")
                    report.unlink(missing_ok=True)
                    unix = ("/unix",) if launcher else ()
                    status = SESSION.run([*launcher, *unix, str(probe), *args], CASE_LIMIT)
                    self.assertEqual(status, 0)
                    self.assertEqual(report.read_text(encoding="ascii"),
                                     f"instance=1 previous=0 show={show} line={tail}")
        finally:
            SESSION.env = saved


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--probe", required=True, help="start_probe.exe")
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    configure(opts)
    Paths.probe = opts.probe
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
