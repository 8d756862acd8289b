#!/usr/bin/python3
"""The release packages: the ZIP's contents, and the installer under Wine: its language, silent
installs and uninstalls per user and for all users, and the installed program showing the
notice on a notice date."""

import argparse
import datetime as dt
import getpass
import subprocess
import sys
import time
import unittest
import zipfile
from pathlib import Path, PurePosixPath

import pefile

from wine_session import (WARSAW, Config, Deadline, add_session_arguments, configure, drive_files, started_session,
                          stop)

NAME = "Vevedozaduzud"
CAPTION = "Vevedozaduzud by v_u (2006)"
GEMINIDS = ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Geminid (max. 120/h!!!)"
ENTRY = rf"Software\Microsoft\Windows\CurrentVersion\Uninstall\{NAME}"
INSTALL_LIMIT = 300
UNINSTALL_LIMIT = 300
PAGE_LIMIT = 120

# What each language shows: the installer's first page and buttons, the mode page's choices
# (ours), the uninstaller's first page, and the Add/Remove Programs name (ours).
LANGUAGES = {
    "pl_PL.UTF-8": {
        "acp": 1250,
        "setup": ("Instalator Vevedozaduzud", ["&Dalej >", "Anuluj"]),
        "modes": ["Tylko dla mnie",
                  "Dla wszystkich użytkowników tego komputera (wymaga uprawnień administratora)"],
        "uninstall": ("Deinstalator Vevedozaduzud", ["&Odinstaluj", "Anuluj"]),
        "entry": "Vevedozaduzud (komunikat dnia)",
    },
    "en_US.UTF-8": {
        "acp": 1252,
        "setup": ("Vevedozaduzud Setup", ["&Next >", "Cancel"]),
        "modes": ["Only for me", "For all users of this computer (needs administrator rights)"],
        "uninstall": ("Vevedozaduzud Uninstall", ["&Uninstall", "Cancel"]),
        "entry": "Vevedozaduzud (notice of the day)",
    },
}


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
        # Notepad on every Windows takes UTF-8 for what it is only with the byte-order mark.
        self.assertTrue(readme.startswith(b"\xef\xbb\xbf"), "UTF-8 with a byte-order mark")
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"), "CR LF line ends for Windows")
        text = readme.decode("utf-8-sig")
        polish, english = text.index("pokazuje"), text.index("shows a notice of the day")
        self.assertLess(polish, english, "Polish first, then English")
        for part, says in ((text[:english], ["nic nie", "shell:startup"]),
                           (text[english:], ["shows\r\nnothing", "shell:startup"])):
            for words in says:
                self.assertIn(words, part)


def icon_images(image):
    """The bytes of every icon image among the resources of the executable `image`."""
    pe = pefile.PE(image)
    found = set()
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.id == pefile.RESOURCE_TYPE["RT_ICON"]:
            for entry in rtype.directory.entries:
                for language in entry.directory.entries:
                    data = language.data.struct
                    found.add(pe.get_data(data.OffsetToData, data.Size))
    return found


class InstallerIcon(unittest.TestCase):
    def test_is_the_programs_globe(self):
        program = icon_images(Paths.exe)
        self.assertTrue(program)
        self.assertLessEqual(program, icon_images(Paths.installer), "the installer shows another icon")


def folded(paths):
    return {str(p).casefold() for p in paths}


class InstallerCases:
    """Cases for a prefix whose user speaks `locale`; one prefix for all of a class's cases."""

    locale = None

    @classmethod
    def setUpClass(cls):
        cls.session = started_session(Config, locale=cls.locale)
        cls.drive = cls.session.prefix / "drive_c"
        cls.installer = Path(Paths.installer).resolve()
        cls.clean = cls.files()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    @classmethod
    def files(cls):
        return drive_files(cls.drive)

    def user_folder(self, *parts):
        return PurePosixPath("users", getpass.getuser(), *parts)

    def registered(self, root):
        return self.session.run(["reg", "query", rf"{root}\{ENTRY}"], 120) == 0

    def entry_value(self, root, value):
        log = self.session.logs / "reg-query.txt"
        with open(log, "wb") as out:
            subprocess.run([self.session.wine, "reg", "query", rf"{root}\{ENTRY}", "/v", value],
                           env=self.session.env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                           timeout=120)
        for line in log.read_text(encoding="utf-8", errors="replace").splitlines():
            if line.strip().startswith(value):
                return line.split("REG_SZ", 1)[1].strip()
        return None

    def install(self, *args):
        self.assertEqual(self.session.run([str(self.installer), "/S", *args], INSTALL_LIMIT), 0)

    def uninstall(self, folder):
        """Runs the uninstaller in `folder` silently; it copies itself away and returns at once,
        so wait for its work to show."""
        self.assertEqual(self.session.run([str(self.drive / folder / "Uninstall.exe"), "/S"],
                                          UNINSTALL_LIMIT), 0)
        deadline = time.monotonic() + UNINSTALL_LIMIT
        while (self.drive / folder).exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertFalse((self.drive / folder).exists(), f"{folder} left behind")

    def launch(self, program, *args):
        log = open(self.session.logs / f"{Path(program).stem}.log", "wb")
        proc = subprocess.Popen([self.session.wine, str(program), *args], env=self.session.env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        return proc

    def window(self, image, wanted):
        """The window of `image` once every text in `wanted` is on it, as (caption, texts)."""
        deadline = Deadline(PAGE_LIMIT, f"window of {image}")
        while True:
            reply, _ = self.session.box_reader(["wait", "--image", image, "--timeout", "30"],
                                               deadline.left(60))
            if reply["boxes"]:
                box = reply["boxes"][0]
                texts = [b["text"] for b in box["buttons"] if b["visible"]]
                if all(text in texts for text in wanted) or deadline.left() < 1:
                    return box["caption"].strip(), texts
            time.sleep(0.5)

    def test_speaks_the_users_language(self):
        language = LANGUAGES[self.locale]
        self.assertEqual(self.session.acp, language["acp"], f"{self.locale} is not generated")
        image = self.installer.name
        setup = self.launch(self.installer)
        try:
            caption, texts = self.window(image, language["setup"][1])
            self.assertEqual(caption, language["setup"][0])
            self.assertLessEqual(set(language["setup"][1]), set(texts))
            # On to the page that asks for whom to install.
            self.session.box_reader(["wait", "--image", image, "--press"], PAGE_LIMIT)
            _, texts = self.window(image, language["modes"])
            self.assertLessEqual(set(language["modes"]), set(texts))
        finally:
            stop(setup)

        folder = self.user_folder("AppData", "Local", "Programs", NAME)
        self.install()
        self.assertEqual(self.entry_value("HKCU", "DisplayName"), language["entry"])
        # In place (`_?=`), so that its window belongs to Uninstall.exe and not to a copy.
        inside = "C:\\" + str(folder).replace("/", "\\")
        uninstaller = self.launch(self.drive / folder / "Uninstall.exe", f"_?={inside}")
        try:
            caption, texts = self.window("Uninstall.exe", language["uninstall"][1])
            self.assertEqual(caption, language["uninstall"][0])
            self.assertLessEqual(set(language["uninstall"][1]), set(texts))
        finally:
            stop(uninstaller)
        self.uninstall(folder)
        self.assertEqual(self.files(), self.clean)


class English(InstallerCases, unittest.TestCase):
    locale = "en_US.UTF-8"


class Polish(InstallerCases, unittest.TestCase):
    locale = "pl_PL.UTF-8"

    def per_user_files(self, folder):
        start_menu = self.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                      "Programs")
        return folded([*(folder / name for name in ("", f"{NAME}.exe", "README.txt", "Uninstall.exe")),
                       start_menu / f"{NAME}.lnk", start_menu / "StartUp" / f"{NAME}.lnk"])

    def all_users_files(self):
        folder = PurePosixPath("Program Files", NAME)
        start_menu = PurePosixPath("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")
        return folded([*(folder / name for name in ("", f"{NAME}.exe", "README.txt", "Uninstall.exe")),
                       start_menu / f"{NAME}.lnk", start_menu / "StartUp" / f"{NAME}.lnk"])

    def test_per_user_by_default(self):
        programs = self.user_folder("AppData", "Local", "Programs")
        folder = programs / NAME
        self.install()
        installed = self.files()
        # Exactly the user's own files and folders: nothing machine-wide.
        self.assertEqual(installed - self.clean, self.per_user_files(folder) | folded([programs]))
        self.assertEqual((self.drive / folder / f"{NAME}.exe").read_bytes(), Path(Paths.exe).read_bytes())
        self.assertTrue(self.registered("HKCU"), "per-user Add/Remove Programs entry")
        self.assertFalse(self.registered("HKLM"), "machine-wide entry from a per-user install")
        self.assert_shows_notice(self.drive / folder / f"{NAME}.exe")

        self.install("/CurrentUser")
        self.assertEqual(self.files(), installed, "a reinstall leaves one copy and one of each shortcut")

        self.uninstall(folder)
        self.assertEqual(self.files(), self.clean)
        self.assertFalse(self.registered("HKCU"), "per-user entry left behind")

    def test_all_users_on_request(self):
        self.install("/AllUsers")
        self.assertEqual(self.files() - self.clean, self.all_users_files())
        self.assertTrue(self.registered("HKLM"), "machine-wide Add/Remove Programs entry")
        self.assertFalse(self.registered("HKCU"), "per-user entry from an all-users install")
        self.uninstall(PurePosixPath("Program Files", NAME))
        self.assertEqual(self.files(), self.clean)
        self.assertFalse(self.registered("HKLM"), "machine-wide entry left behind")

    def test_each_uninstaller_removes_only_its_own_mode(self):
        folder = self.user_folder("AppData", "Local", "Programs", NAME)
        self.install("/AllUsers")
        all_users = self.files()
        self.install("/CurrentUser")
        self.uninstall(folder)
        self.assertEqual(self.files(), all_users)
        self.assertTrue(self.registered("HKLM"), "the per-user uninstaller took the machine-wide entry")

        self.install("/CurrentUser")
        per_user = self.files() - all_users
        self.uninstall(PurePosixPath("Program Files", NAME))
        self.assertEqual(self.files() - self.clean, per_user)
        self.assertTrue(self.registered("HKCU"), "the all-users uninstaller took the per-user entry")
        self.uninstall(folder)
        self.assertEqual(self.files(), self.clean)

    def test_reinstall_keeps_the_chosen_folder(self):
        folder = PurePosixPath("Notices", NAME)
        self.install("/CurrentUser", rf"/D=C:\Notices\{NAME}")
        installed = self.files()
        self.install()
        self.assertEqual(self.files(), installed, "a second copy in the default folder")
        self.uninstall(folder)
        self.assertEqual(self.files() - self.clean, folded([folder.parent]))
        (self.drive / folder.parent).rmdir()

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
    for option in ("--exe", "--zip", "--installer"):
        parser.add_argument(option, required=True)
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    Paths.exe, Paths.zip, Paths.installer = opts.exe, opts.zip, opts.installer
    configure(opts, exe=opts.exe)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
