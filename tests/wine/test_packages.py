#!/usr/bin/python3
"""The release packages: the ZIP's contents, and the installer under Wine on 32-bit and 64-bit
Windows: its language, silent installs and uninstalls per user and for all users, upgrades, the
Add/Remove Programs entry, a running copy of the program, folders with Polish letters and spaces,
and the installed program showing the notice on a notice date."""

import argparse
import re
import subprocess
import sys
import time
import unittest
import zipfile
from pathlib import Path, PurePosixPath

import pefile

from test_notice_box import ELSEWHERE, NOTICES, noon
from wine_session import (WARSAW, Config, Deadline, add_session_arguments, configure, drive_files,
                          processes_of_prefix, started_session, stop)

NAME = "Vevedozaduzud"
CAPTION = "Vevedozaduzud by v_u (2006)"
GEMINIDS = ".::RÓJ METEORÓW::.\n\nMaksimum: Rój Geminid (max. 120/h!!!)"
ENTRY = rf"Software\Microsoft\Windows\CurrentVersion\Uninstall\{NAME}"
INSTALL_LIMIT = 300
UNINSTALL_LIMIT = 300
PAGE_LIMIT = 120
IDCANCEL, IDRETRY = 2, 4
# The installer's and uninstaller's code when a running copy keeps them from changing anything.
ERROR_SHARING_VIOLATION = 32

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
        "open": "Komunikat programu Vevedozaduzud jest otwarty, więc nie można teraz zastąpić ani usunąć "
                "programu.\n\nZamknij komunikat przyciskiem OK, a potem spróbuj ponownie. Anuluj kończy "
                "tutaj, niczego nie zmieniając.",
    },
    "en_US.UTF-8": {
        "acp": 1252,
        "setup": ("Vevedozaduzud Setup", ["&Next >", "Cancel"]),
        "modes": ["Only for me", "For all users of this computer (needs administrator rights)"],
        "uninstall": ("Vevedozaduzud Uninstall", ["&Uninstall", "Cancel"]),
        "entry": "Vevedozaduzud (notice of the day)",
        "open": "A notice of Vevedozaduzud is open, so the program cannot be replaced or removed now.\n\n"
                "Close the notice with its OK button, then click Retry. Cancel stops here and changes nothing.",
    },
}


class Paths:
    exe = None
    zip = None
    installer = None
    version = None
    newer = None  # the same sources packaged with a higher version
    newer_version = None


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


def windows_path(relative):
    """C:\... for a path relative to drive C:."""
    return "C:\\" + str(relative).replace("/", "\\")


def folder_argument(option, relative):
    """`/D=` or `_?=` with a folder: NSIS reads them only unquoted, so their words go as separate
    arguments (Wine would quote one that holds a space)."""
    return f"{option}{windows_path(relative)}".split(" ")


# The two install modes, each with its registry root.
ROOTS = {"/CurrentUser": "HKCU", "/AllUsers": "HKLM"}


class Prefix:
    """A prefix whose user speaks `locale`, on 32-bit or 64-bit Windows (`arch`), shared by all of
    a class's cases, and what the cases do in it."""

    locale = None
    arch = "win32"
    user = None  # the user's name, and so the profile's folder; by default the one running the test

    @classmethod
    def setUpClass(cls):
        cls.session = started_session(Config, locale=cls.locale, arch=cls.arch, user=cls.user)
        cls.drive = cls.session.prefix / "drive_c"
        cls.installer = Path(Paths.installer).resolve()
        # A 32-bit program's folder for all users, on 64-bit Windows too.
        cls.program_files = PurePosixPath("Program Files (x86)" if cls.arch == "win64" else "Program Files")
        cls.clean = cls.files()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    @classmethod
    def files(cls):
        return drive_files(cls.drive)

    def user_folder(self, *parts):
        return PurePosixPath("users", self.session.user, *parts)

    def folder(self, mode):
        """The default folder of an install mode, relative to C:."""
        if mode == "/AllUsers":
            return self.program_files / NAME
        return self.user_folder("AppData", "Local", "Programs", NAME)

    def start_menu(self, mode):
        if mode == "/AllUsers":
            return PurePosixPath("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")
        return self.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")

    def startup_shortcut(self, mode):
        return self.drive / self.start_menu(mode) / "StartUp" / f"{NAME}.lnk"

    def installed_files(self, mode, folder=None):
        """What an install in `mode` adds to a clean prefix: the folder, its files, both shortcuts
        (and the per-user programs folder, made when missing)."""
        start_menu = self.start_menu(mode)
        made = [self.folder(mode).parent] if folder is None and mode != "/AllUsers" else []
        folder = folder or self.folder(mode)
        return folded([*(folder / name for name in ("", f"{NAME}.exe", "README.txt", "Uninstall.exe")),
                       start_menu / f"{NAME}.lnk", start_menu / "StartUp" / f"{NAME}.lnk", *made])

    def entry(self, root, reg=None, key=ENTRY):
        """The Add/Remove Programs entry under `root` as {value: str or int}, None if there is none;
        read as the 32-bit installer sees the registry, unless `reg` is another loader."""
        return self.session.registry_values(rf"{root}\{key}", loader=reg)

    def install(self, *args, installer=None, code=0):
        installer = installer or self.installer
        self.assertEqual(self.session.run([str(installer), "/S", *args], INSTALL_LIMIT), code, Path(installer).name)

    def wait_until_gone(self, folder):
        """The uninstaller copies itself away and the copy does the work: wait for it to show."""
        deadline = time.monotonic() + UNINSTALL_LIMIT
        while (self.drive / folder).exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertFalse((self.drive / folder).exists(), f"{folder} left behind")

    def uninstall(self, folder):
        """Runs the uninstaller in `folder` silently; it returns at once, so wait for its work."""
        self.assertEqual(self.session.run([str(self.drive / folder / "Uninstall.exe"), "/S"],
                                          UNINSTALL_LIMIT), 0)
        self.wait_until_gone(folder)

    def wait_for_uninstaller_copy(self):
        """Waits for the copy that an uninstaller started without `_?=` runs from the temporary
        folder (`~nsu*.tmp`) to end."""
        deadline = time.monotonic() + UNINSTALL_LIMIT
        while time.monotonic() < deadline:
            running = []
            for pid in processes_of_prefix(self.session.prefix):
                try:
                    running.append(Path(f"/proc/{pid}/cmdline").read_bytes())
                except OSError:
                    pass
            if not any(b"\\~nsu" in line for line in running):
                return
            time.sleep(0.5)
        self.fail("the uninstaller's copy did not end")

    def run_entry_command(self, command):
        """Runs a command line of the entry: a quoted program, then its arguments."""
        found = re.fullmatch(r'"([^"]+)"((?: \S+)*)', command)
        self.assertIsNotNone(found, f"not a quoted program and its arguments: {command}")
        return self.session.run([found[1], *found[2].split()], UNINSTALL_LIMIT)

    def launch(self, program, *args):
        log = open(self.session.logs / f"{Path(program).stem}.log", "wb")
        proc = subprocess.Popen([self.session.wine, str(program), *args], env=self.session.env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        return proc

    def show_notice(self, program, date=(12, 14), launcher=()):
        """Starts `program` (a path on drive C:) on a notice date; returns it and its box."""
        proc, log = self.session.start_program(noon(2027, *date), WARSAW, exe=program, launcher=launcher)
        try:
            reply, _ = self.session.box_reader(["wait", "--image", f"{NAME}.exe", "--timeout", "60"], 120)
            self.assertFalse(reply["timed_out"], f"no box from {program}; see {log}")
        except BaseException:
            stop(proc)
            raise
        return proc, reply["boxes"][0]

    def close_notice(self, proc, box):
        self.session.box_reader(["press", "--hwnd", str(box["hwnd"])], 60)
        self.assertEqual(proc.wait(60), 0)

    def assert_shows_notice(self, program, date=(12, 14), launcher=()):
        proc, box = self.show_notice(program, date, launcher)
        try:
            self.assertEqual((box["caption"], box["text"]), (CAPTION, NOTICES[date]))
            self.close_notice(proc, box)
        finally:
            stop(proc)


    def test_writes_nothing_into_the_real_home_folder(self):
        # Wine links a new prefix's Desktop, Documents, Downloads... into the real home folder.
        self.assertEqual([p for p in (self.drive / "users").glob("*/*") if p.is_symlink()], [])


class InstallerCases(Prefix):
    """What the user sees: pages in their language, and the question about a running copy."""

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

    def question(self, image):
        """Clicks the default button of `image`'s window, page after page, until a box with a
        message shows; returns that box."""
        deadline = Deadline(PAGE_LIMIT, f"question from {image}")
        while True:
            reply, _ = self.session.box_reader(["list", "--image", image], deadline.left(60))
            asked = [box for box in reply["boxes"] if box["text"]]
            if asked:
                return asked[0]
            for box in reply["boxes"]:
                self.session.box_reader(["press", "--hwnd", str(box["hwnd"]), "--timeout", "0"], deadline.left(60))
            time.sleep(1)

    def answer(self, box, button):
        self.session.box_reader(["press", "--hwnd", str(box["hwnd"]), "--command", str(button)], 60)

    def finish(self, proc, image):
        """Clicks the default button of `image`'s window until it ends; returns its exit status."""
        deadline = Deadline(INSTALL_LIMIT, f"{image} to finish")
        while proc.poll() is None:
            reply, _ = self.session.box_reader(["list", "--image", image], deadline.left(60))
            for box in reply["boxes"]:
                self.session.box_reader(["press", "--hwnd", str(box["hwnd"]), "--timeout", "0"], deadline.left(60))
            time.sleep(1)
        return proc.returncode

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

        folder = self.folder("/CurrentUser")
        self.install()
        self.assertEqual(self.entry("HKCU")["DisplayName"], language["entry"])
        # In place (`_?=`), so that its window belongs to Uninstall.exe and not to a copy.
        uninstaller = self.launch(self.drive / folder / "Uninstall.exe", *folder_argument("_?=", folder))
        try:
            caption, texts = self.window("Uninstall.exe", language["uninstall"][1])
            self.assertEqual(caption, language["uninstall"][0])
            self.assertLessEqual(set(language["uninstall"][1]), set(texts))
        finally:
            stop(uninstaller)
        self.uninstall(folder)
        self.assertEqual(self.files(), self.clean)

    def test_a_running_copy_is_named_and_cancel_changes_nothing(self):
        language = LANGUAGES[self.locale]
        folder = self.folder("/CurrentUser")
        self.install()
        installed, entry = self.files(), self.entry("HKCU")
        notice, box = self.show_notice(self.drive / folder / f"{NAME}.exe")
        try:
            # The uninstaller in place (`_?=`), so that its exit status is its own.
            for program, args in ((self.installer, ["/CurrentUser"]),
                                  (self.drive / folder / "Uninstall.exe", folder_argument("_?=", folder))):
                with self.subTest(Path(program).name):
                    proc = self.launch(program, *args)
                    try:
                        asked = self.question(Path(program).name)
                        self.assertEqual(asked["text"].replace("\r\n", "\n"), language["open"])
                        self.assertEqual(sorted(b["id"] for b in asked["buttons"] if b["visible"]),
                                         [IDCANCEL, IDRETRY])
                        self.answer(asked, IDCANCEL)
                        self.assertEqual(proc.wait(60), ERROR_SHARING_VIOLATION)
                    finally:
                        stop(proc)
                    self.assertEqual((self.files(), self.entry("HKCU")), (installed, entry))

            # Retry, once the notice is closed, goes on and installs.
            proc = self.launch(self.installer, "/CurrentUser")
            try:
                asked = self.question(self.installer.name)
                self.close_notice(notice, box)
                self.answer(asked, IDRETRY)
                self.assertEqual(self.finish(proc, self.installer.name), 0)
            finally:
                stop(proc)
        finally:
            stop(notice)
        self.assertEqual(self.files(), installed)
        self.uninstall(folder)
        self.assertEqual(self.files(), self.clean)


class English(InstallerCases, unittest.TestCase):
    locale = "en_US.UTF-8"


class Polish(InstallerCases, unittest.TestCase):
    locale = "pl_PL.UTF-8"
    # A profile folder with Polish letters and a space, as a Polish user's often has.
    user = "Łucja Żółw"

    def test_per_user_by_default(self):
        folder = self.folder("/CurrentUser")
        self.install()
        installed = self.files()
        # Exactly the user's own files and folders: nothing machine-wide.
        self.assertEqual(installed - self.clean, self.installed_files("/CurrentUser"))
        self.assertEqual((self.drive / folder / f"{NAME}.exe").read_bytes(), Path(Paths.exe).read_bytes())
        self.assertIsNotNone(self.entry("HKCU"), "per-user Add/Remove Programs entry")
        self.assertIsNone(self.entry("HKLM"), "machine-wide entry from a per-user install")
        self.assert_shows_notice(self.drive / folder / f"{NAME}.exe")

        self.install("/CurrentUser")
        self.assertEqual(self.files(), installed, "a reinstall leaves one copy and one of each shortcut")

        self.uninstall(folder)
        self.assertEqual(self.files(), self.clean)
        self.assertIsNone(self.entry("HKCU"), "per-user entry left behind")

    def test_all_users_on_request(self):
        self.install("/AllUsers")
        self.assertEqual(self.files() - self.clean, self.installed_files("/AllUsers"))
        self.assertIsNotNone(self.entry("HKLM"), "machine-wide Add/Remove Programs entry")
        self.assertIsNone(self.entry("HKCU"), "per-user entry from an all-users install")
        self.uninstall(self.folder("/AllUsers"))
        self.assertEqual(self.files(), self.clean)
        self.assertIsNone(self.entry("HKLM"), "machine-wide entry left behind")

    def test_each_uninstaller_removes_only_its_own_mode(self):
        folder = self.folder("/CurrentUser")
        self.install("/AllUsers")
        all_users = self.files()
        self.install("/CurrentUser")
        self.uninstall(folder)
        self.assertEqual(self.files(), all_users)
        self.assertIsNotNone(self.entry("HKLM"), "the per-user uninstaller took the machine-wide entry")

        self.install("/CurrentUser")
        per_user = self.files() - all_users
        self.uninstall(self.folder("/AllUsers"))
        self.assertEqual(self.files() - self.clean, per_user)
        self.assertIsNotNone(self.entry("HKCU"), "the all-users uninstaller took the per-user entry")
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

    def test_another_folder_replaces_the_copy_the_entry_names(self):
        folder = PurePosixPath("Notices", NAME)
        self.install()
        self.install("/CurrentUser", rf"/D=C:\Notices\{NAME}")
        self.assertEqual(self.files() - self.clean,
                         self.installed_files("/CurrentUser", folder) | folded([folder.parent]),
                         "the earlier copy is left without an entry")
        self.assertEqual(self.entry("HKCU")["InstallLocation"], windows_path(folder))
        self.uninstall(folder)
        self.assertEqual(self.files() - self.clean, folded([folder.parent]))
        (self.drive / folder.parent).rmdir()

    def test_the_entry_is_complete_and_its_commands_uninstall(self):
        language = LANGUAGES[self.locale]
        for mode, root in ROOTS.items():
            folder = self.folder(mode)
            inside = windows_path(folder)
            for command in ("QuietUninstallString", "UninstallString"):
                with self.subTest(mode, command=command):
                    self.install(mode)
                    entry = self.entry(root)
                    size = sum(f.stat().st_size for f in (self.drive / folder).iterdir())
                    self.assertEqual(entry, {
                        "DisplayName": language["entry"], "DisplayVersion": Paths.version, "Publisher": "v_u",
                        "DisplayIcon": rf"{inside}\{NAME}.exe", "InstallLocation": inside,
                        "UninstallString": rf'"{inside}\Uninstall.exe"',
                        "QuietUninstallString": rf'"{inside}\Uninstall.exe" /S',
                        # KiB, each file's rounded down.
                        "EstimatedSize": entry.get("EstimatedSize"), "NoModify": 1, "NoRepair": 1})
                    self.assertIn(entry["EstimatedSize"], range(size // 1024 - 3, size // 1024 + 1))
                    # A silent run of either: the plain one as Settings would run it, with /S added.
                    self.assertEqual(self.run_entry_command(entry[command].removesuffix(" /S") + " /S"), 0)
                    self.wait_until_gone(folder)
                    self.assertEqual(self.files(), self.clean)
                    self.assertIsNone(self.entry(root), "entry left behind")

    def test_upgrade_and_downgrade_keep_one_copy(self):
        for mode, root in ROOTS.items():
            with self.subTest(mode):
                self.install(mode)
                installed = self.files()
                for installer, version in ((Paths.newer, Paths.newer_version), (self.installer, Paths.version)):
                    self.install(mode, installer=installer)
                    self.assertEqual(self.files(), installed, "one folder, one copy of each file and shortcut")
                    self.assertEqual(self.entry(root)["DisplayVersion"], version)
                    self.assertEqual([r for r in ROOTS.values() if self.entry(r)], [root], "one entry")
                self.uninstall(self.folder(mode))
                self.assertEqual(self.files(), self.clean)

    def test_a_running_copy_makes_silent_runs_fail_and_change_nothing(self):
        for mode, root in ROOTS.items():
            folder = self.folder(mode)
            uninstaller = str(self.drive / folder / "Uninstall.exe")
            # The uninstaller in place (`_?=`), so that the exit status is its own; then as package
            # managers run it, handing its work to a copy of itself, which must change nothing either.
            elsewhere = folder_argument("/D=", PurePosixPath("Notices", NAME))
            runs = [("upgrade", [str(Paths.newer), "/S", mode], ERROR_SHARING_VIOLATION),
                    # Would remove the running copy, which the entry names.
                    ("upgrade into another folder", [str(Paths.newer), "/S", mode, *elsewhere],
                     ERROR_SHARING_VIOLATION),
                    ("uninstall in place", [uninstaller, "/S", *folder_argument("_?=", folder)],
                     ERROR_SHARING_VIOLATION),
                    ("uninstall", [uninstaller, "/S"], 0)]
            self.install(mode)
            program = self.drive / folder / f"{NAME}.exe"
            notice, box = self.show_notice(program)
            try:
                for name, argv, code in runs:
                    with self.subTest(mode, run=name):
                        files, entry, image = self.files(), self.entry(root), program.read_bytes()
                        self.assertEqual(self.session.run(argv, INSTALL_LIMIT), code)
                        self.wait_for_uninstaller_copy()
                        self.assertEqual(self.files() - files, set(), "files added")
                        self.assertEqual(files - self.files(), set(), "files removed")
                        self.assertEqual(self.entry(root), entry)
                        self.assertEqual(program.read_bytes(), image, "the program was replaced")
                self.close_notice(notice, box)
            finally:
                stop(notice)
            self.uninstall(folder)
            self.assertEqual(self.files(), self.clean)

    def test_polish_letters_and_spaces_in_the_folder(self):
        folder = PurePosixPath("Programy użytkowe", "Komunikat dnia")
        self.install("/CurrentUser", *folder_argument("/D=", folder))
        self.assertEqual(self.files() - self.clean,
                         self.installed_files("/CurrentUser", folder) | folded([folder.parent]))
        self.assertEqual(self.entry("HKCU")["InstallLocation"], windows_path(folder))
        self.assert_shows_notice(self.startup_shortcut("/CurrentUser"), launcher=("start", "/unix"))
        self.uninstall(folder)
        self.assertEqual(self.files() - self.clean, folded([folder.parent]))
        (self.drive / folder.parent).rmdir()


class Windows64(Prefix):
    """64-bit Windows, where most users run this 32-bit program."""

    arch = "win64"

    def test_notices_and_both_modes(self):
        self.assertEqual(self.session.acp, LANGUAGES[self.locale]["acp"], f"{self.locale} is not generated")
        for date in ELSEWHERE:
            with self.subTest("notice", date=date):
                self.assert_shows_notice(Path(Paths.exe), date)
        for mode, root in ROOTS.items():
            with self.subTest(mode):
                folder = self.folder(mode)
                self.install(mode)
                self.assertEqual(self.files() - self.clean, self.installed_files(mode))
                if mode == "/AllUsers":
                    # The machine-wide entry of a 32-bit program lives in the 32-bit view.
                    native = self.session.system_wine
                    self.assertIsNone(self.entry(root, reg=native), "entry in the 64-bit view")
                    key = ENTRY.replace("Software", r"Software\WOW6432Node", 1)
                    self.assertEqual(self.entry(root, reg=native, key=key)["InstallLocation"], windows_path(folder))
                self.assertEqual(self.entry(root)["InstallLocation"], windows_path(folder))
                # Started as at logon, through the Startup shortcut.
                self.assert_shows_notice(self.startup_shortcut(mode), launcher=("start", "/unix"))
                self.uninstall(folder)
                self.assertEqual(self.files(), self.clean)
                self.assertIsNone(self.entry(root), "entry left behind")


class Windows64English(Windows64, unittest.TestCase):
    locale = "en_US.UTF-8"


class Windows64Polish(Windows64, unittest.TestCase):
    locale = "pl_PL.UTF-8"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--exe", "--zip", "--installer", "--version", "--newer-installer", "--newer-version"):
        parser.add_argument(option, required=True)
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    Paths.exe, Paths.zip, Paths.installer, Paths.version = opts.exe, opts.zip, opts.installer, opts.version
    Paths.newer, Paths.newer_version = opts.newer_installer, opts.newer_version
    configure(opts, exe=opts.exe)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
