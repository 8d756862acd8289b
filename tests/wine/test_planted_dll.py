#!/usr/bin/python3
"""A user32.dll planted beside Vevedozaduzud.exe is never loaded, even where Wine is told to
prefer a DLL found by the search order (WINEDLLOVERRIDES=user32=n,b)."""

import argparse
import contextlib
import datetime as dt
import os
import shutil
import signal
import subprocess
import sys
import unittest
from pathlib import Path

from wine_session import WARSAW, Config, Deadline, add_session_arguments, configure, started_session, stop, tail

CAPTION = "Vevedozaduzud by v_u (2006)"
IMAGE = "Vevedozaduzud.exe"
# 14 December has a notice: the program loads user32 to show it.
NOTICE_INSTANT = dt.datetime(2027, 12, 14, 12, 0, tzinfo=dt.timezone.utc)
PREFER_PLANTED = "user32=n,b"
MARKER = "user32.dll.loaded"  # left beside the fixture by its DllMain

SCALE = float(os.environ.get("WINE_TEST_TIME_SCALE", "1"))
CASE_LIMIT = 120 * SCALE
BOX_LIMIT = 60 * SCALE
SETTLE_MS = 1500


class Paths:
    planted_user32 = None
    probe = None


SESSION = None


def setUpModule():
    global SESSION
    SESSION = started_session(Config)


def tearDownModule():
    if SESSION is not None:
        SESSION.stop()


@contextlib.contextmanager
def planted_user32_preferred():
    """Programs started inside take a native user32.dll found by the search order over Wine's."""
    saved = SESSION.env
    SESSION.env = dict(saved, WINEDLLOVERRIDES=f"{saved['WINEDLLOVERRIDES']};{PREFER_PLANTED}")
    try:
        yield
    finally:
        SESSION.env = saved


def folder_with_planted_user32(name, program):
    """A fresh folder holding `program` and the fixture user32.dll; returns the program's copy."""
    folder = SESSION.root / name
    folder.mkdir()
    shutil.copy(Paths.planted_user32, folder / "user32.dll")
    return Path(shutil.copy(program, folder))


class PlantedUser32Test(unittest.TestCase):
    def test_program_shows_its_notice_without_loading_the_planted_dll(self):
        deadline = Deadline(CASE_LIMIT, "planted user32.dll beside the program")
        exe = folder_with_planted_user32("program", Config.exe)
        with planted_user32_preferred():
            proc, log = SESSION.start_program(NOTICE_INSTANT, WARSAW, exe=exe)
        try:
            reply, _ = SESSION.box_reader(
                ["wait", "--image", IMAGE, "--timeout", str(int(BOX_LIMIT)), "--settle", str(SETTLE_MS)],
                deadline.left(BOX_LIMIT + 60))
            if reply["timed_out"]:
                loaded = (exe.parent / MARKER).exists()
                self.fail(f"no box within {BOX_LIMIT:.0f} s"
                          f"{'; the planted user32.dll was loaded' if loaded else ''}{tail(log)}")
            [box] = reply["boxes"]
            self.assertEqual(box["caption"], CAPTION)
            reply, _ = SESSION.box_reader(["press", "--hwnd", str(box["hwnd"]), "--timeout", "20"],
                                          deadline.left(60))
            self.assertTrue(reply["pressed"] and reply["gone"], f"OK did not close the box: {reply}")
            try:
                self.assertEqual(proc.wait(deadline.left(30 * SCALE)), 0, f"exit status{tail(log)}")
            except subprocess.TimeoutExpired:
                self.fail(f"still running after OK{tail(log)}")
        finally:
            stop(proc)
        self.assertFalse((exe.parent / MARKER).exists(), "the planted user32.dll was loaded")

    def test_planted_dll_is_found_by_a_load_by_bare_name(self):
        # The control: under the same override, a load that goes through the search order picks
        # the fixture up and it leaves its marker, so the test above can fail.
        probe = folder_with_planted_user32("probe", Paths.probe)
        with planted_user32_preferred():
            status = SESSION.run([str(probe)], CASE_LIMIT)
        self.assertEqual(status, 0, "the probe could not load user32.dll")
        self.assertTrue((probe.parent / MARKER).exists(), "the fixture was not loaded by bare name")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--planted-user32", required=True, help="the fixture DLL named user32.dll")
    parser.add_argument("--probe", required=True, help="load_user32_probe.exe")
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    configure(opts, exe=opts.exe)
    Paths.planted_user32, Paths.probe = opts.planted_user32, opts.probe
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
