#!/usr/bin/python3
"""The release packages: the ZIP's contents, and the installer's silent install and uninstall
under Wine, with the installed program showing the notice on a notice date."""

import argparse
import datetime as dt
import sys
import time
import unittest
import zipfile
from pathlib import Path

from wine_session import WARSAW, Config, Deadline, WineSession, find_wine, stop

NAME = "Vevedozaduzud"
CAPTION = "Vevedozaduzud by v_u (2006)"
GEMINIDS = ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Geminid (max. 120/h!!!)"
UNINSTALL_KEY = rf"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{NAME}"
INSTALL_LIMIT = 300
UNINSTALL_LIMIT = 300


class Paths:
    exe = None
    zip = None
    installer = None


class Zip(unittest.TestCase):
    def test_holds_the_program_and_a_read_me(self):
        with zipfile.ZipFile(Paths.zip) as archive:
            names = sorted(archive.namelist())
            folder = names[0].split("/")[0]
            self.assertEqual(names, [f"{folder}/README.txt", f"{folder}/{NAME}.exe"])
            self.assertEqual(archive.read(f"{folder}/{NAME}.exe"), Path(Paths.exe).read_bytes())
            readme = archive.read(f"{folder}/README.txt")
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"), "CR LF line ends for Windows")
        self.assertIn(b"shell:startup", readme, "says how to start it at logon by hand")


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = WineSession(Config)
        try:
            cls.session.start()
        except BaseException:
            cls.session.stop(keep_logs=True)
            raise
        drive = cls.session.prefix / "drive_c"
        cls.folder = drive / "Program Files" / NAME
        programs = drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs"
        cls.start_menu = programs / f"{NAME}.lnk"
        cls.startup = programs / "StartUp" / f"{NAME}.lnk"

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def registered(self):
        return self.session.run(["reg", "query", UNINSTALL_KEY], 120) == 0

    def test_silent_install_then_silent_uninstall(self):
        self.assertEqual(self.session.run([str(Path(Paths.installer).resolve()), "/S"], INSTALL_LIMIT), 0)
        installed = self.folder / f"{NAME}.exe"
        self.assertEqual(installed.read_bytes(), Path(Paths.exe).read_bytes())
        self.assertTrue(self.start_menu.is_file(), "Start-menu shortcut")
        self.assertTrue(self.startup.is_file(), "Startup shortcut, ticked by default")
        self.assertTrue(self.registered(), "Add/Remove Programs entry")

        self.assert_shows_notice(installed)

        # The uninstaller copies itself away and returns at once: wait for its work to show.
        self.assertEqual(self.session.run([str(self.folder / "Uninstall.exe"), "/S"], UNINSTALL_LIMIT), 0)
        deadline = time.monotonic() + UNINSTALL_LIMIT
        while self.folder.exists() and time.monotonic() < deadline:
            time.sleep(1)
        self.assertFalse(self.folder.exists(), "program folder left behind")
        self.assertFalse(self.start_menu.exists(), "Start-menu shortcut left behind")
        self.assertFalse(self.startup.exists(), "Startup shortcut left behind")
        self.assertFalse(self.registered(), "Add/Remove Programs entry left behind")

    def assert_shows_notice(self, installed):
        instant = dt.datetime(2027, 12, 14, 12, 0, tzinfo=dt.timezone.utc)
        deadline = Deadline(180, "installed program")
        proc, log = self.session.start_program(instant, WARSAW, exe=installed)
        try:
            reply, _ = self.session.box_reader(["wait", "--image", f"{NAME}.exe", "--timeout", "60",
                                                "--press"], deadline.left(120))
            self.assertFalse(reply["timed_out"], f"no box from the installed program; see {log}")
            [box] = reply["boxes"]
            self.assertEqual((box["caption"], box["text"]), (CAPTION, GEMINIDS))
            self.assertEqual(proc.wait(deadline.left(60)), 0)
        finally:
            stop(proc)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--exe", "--zip", "--installer", "--box-reader", "--clock-shift"):
        parser.add_argument(option, required=True)
    parser.add_argument("--i386-fixups")
    parser.add_argument("--log-dir")
    opts, rest = parser.parse_known_args()
    Paths.exe, Paths.zip, Paths.installer = opts.exe, opts.zip, opts.installer
    Config.exe, Config.box_reader, Config.clock_shift = opts.exe, opts.box_reader, opts.clock_shift
    Config.i386_fixups, Config.log_dir, Config.wine = opts.i386_fixups, opts.log_dir, find_wine()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
