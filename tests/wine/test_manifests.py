#!/usr/bin/python3
"""The release's winget manifest, used as winget uses it: for each scope, the installer is checked
against its hash and run silently with the manifest's switches into a chosen folder; the Add/Remove
Programs entry it writes must be one the manifest declares (AppsAndFeaturesEntries, ProductCode),
and the entry's quiet uninstall command must leave nothing behind. The rights each scope asks
for: started with an administrator's limited token, the per-user install goes ahead, while the
install and uninstall for all users start themselves again through "runas" and end with that
copy's exit code; already elevated (where this Wine starts programs so), they go ahead at once."""

import argparse
import hashlib
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path, PureWindowsPath

import yaml

from test_msi import packed
from test_notice_box import noon
from wine_session import WARSAW, Config, add_session_arguments, configure, drive_files, started_session, stop

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "packages"))
from manifests import requested_level  # noqa: E402

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# What winget passes to a nullsoft installer for a silent install when the manifest names nothing.
NULLSOFT_SILENT = "/S"
INSTALL_LIMIT = 300
UNINSTALL_LIMIT = 300
# The values of an Add/Remove Programs entry that winget compares with AppsAndFeaturesEntries.
ENTRY_VALUES = ("DisplayName", "Publisher", "DisplayVersion")
# Windows' "the requested operation requires elevation": what the elevated copy answers under
# Wine 8, whose "runas" starts it with the same limited token.
ERROR_ELEVATION_REQUIRED = 740
# Windows' ERROR_SHARING_VIOLATION: the installer's answer while a notice of the program is open.
ERROR_SHARING_VIOLATION = 32
# Wine's trace of a ShellExecute with the runas verb, and the arguments it passed.
RUNAS = re.compile(r'verb=L"runas" file=L"(?:[^"\\]|\\.)*" parm=L"((?:[^"\\]|\\.)*)"')


class Paths:
    release = None  # folder of the packages and their manifests/
    limited_start = None


def installer_manifest():
    [path] = (Path(Paths.release) / "manifests" / "winget").glob("*.installer.yaml")
    return yaml.safe_load(path.read_text(encoding="utf-8"))


def winget_command_line(manifest, installer, location):
    """The installer's arguments as winget puts them together: the silent switch, the custom
    switches, then the install location; an installer's own switches win over the manifest's."""
    switches = {**manifest.get("InstallerSwitches", {}), **installer.get("InstallerSwitches", {})}
    words = [switches.get("Silent", NULLSOFT_SILENT)]
    if "Custom" in switches:
        words.append(switches["Custom"])
    if "InstallLocation" in switches:
        words.append(switches["InstallLocation"].replace("<INSTALLPATH>", location))
    return " ".join(words)


def wine_text(traced):
    """A text as Wine's traces print it: backslash and quote escaped, other letters as \\xxxx."""
    return re.sub(r"\\([0-9a-f]{4}|.)",
                  lambda m: chr(int(m.group(1), 16)) if len(m.group(1)) == 4 else m.group(1), traced)


def split_windows_command(command):
    """(program, arguments) of a command line that quotes its program, as Windows reads it."""
    if command.startswith('"'):
        program, _, rest = command[1:].partition('"')
    else:
        program, _, rest = command.partition(" ")
    return program, rest.split()


def entry_differences(values, key, manifest):
    """How an Add/Remove Programs entry (its key name and values) differs from every entry the
    manifest declares; empty when one of them matches it field by field."""
    if manifest.get("ProductCode") != key:
        return [f"ProductCode {manifest.get('ProductCode')!r}, the entry's key {key!r}"]
    closest = None
    for declared in manifest.get("AppsAndFeaturesEntries", []):
        # What an entry leaves out, winget takes from the package (DisplayVersion: its version).
        declared = {"DisplayVersion": manifest.get("PackageVersion"), **declared}
        differences = [f"{name}: manifest {declared.get(name)!r}, entry {values.get(name)!r}"
                       for name in ENTRY_VALUES if declared.get(name) != values.get(name)]
        if declared.get("ProductCode", key) != key:
            differences.append(f"ProductCode {declared['ProductCode']!r}, the entry's key {key!r}")
        if not differences:
            return []
        if closest is None or len(differences) < len(closest):
            closest = differences
    return closest or ["the manifest declares no AppsAndFeaturesEntries"]


class ScopeCases:
    """One scope, in a prefix whose user speaks `locale`, installed into `location`."""

    locale = None
    scope = None
    root = None  # where that scope's entry lives
    location = None

    @classmethod
    def setUpClass(cls):
        cls.manifest = installer_manifest()
        # The installer's entries; the MSI's (wix) has tests of its own (test_msi.py).
        [cls.installer] = [i for i in cls.manifest["Installers"] if i["Scope"] == cls.scope
                           and i.get("InstallerType", cls.manifest["InstallerType"]) == "nullsoft"]
        cls.package = Path(Paths.release) / cls.installer["InstallerUrl"].rsplit("/", 1)[1]
        cls.session = started_session(Config, locale=cls.locale)
        cls.drive = cls.session.prefix / "drive_c"
        cls.clean = drive_files(cls.drive)

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def run_traced(self, args, limited):
        """Runs `wine ARGS`, with a limited token if `limited`, tracing ShellExecute: returns the
        exit code and the log, which relaunches() reads."""
        env = dict(self.session.env, WINEDEBUG="fixme-all,+exec")
        log = self.session.logs / f"traced-{'limited' if limited else 'plain'}-{time.monotonic_ns()}.log"
        argv = [self.session.wine, *([str(Path(Paths.limited_start).resolve())] if limited else []), *args]
        with open(log, "wb") as out:
            code = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                  timeout=INSTALL_LIMIT).returncode
        if limited:  # the full exit code, which Wine's own status cuts to 8 bits
            text = log.read_text(encoding="utf-8", errors="replace")
            self.assertRegex(text, re.compile(r"^limited 3\r?$", re.MULTILINE), f"no limited token; see {log}")
            code = int(re.search(r"^exit (\d+)\r?$", text, re.MULTILINE).group(1))
        return code, log

    @staticmethod
    def relaunches(log):
        """The arguments of every start through "runas" in a traced run's log."""
        text = log.read_text(encoding="utf-8", errors="replace")
        return [wine_text(match.group(1)) for match in RUNAS.finditer(text)]

    def wine_elevation(self):
        """(type of a program's token as this Wine starts it, type of the token that "runas" gives
        a program started limited): 2 full, 3 limited. Wine 8 answers (2, 3), Windows (3, 2)."""
        probe = str(Path(Paths.limited_start).resolve())
        answers = []
        for argv in ([probe, "--elevation"], [probe, probe, "--elevation"]):
            log = self.session.logs / f"elevation-{len(answers)}.log"
            with open(log, "wb") as out:
                subprocess.run([self.session.wine, *argv], env=self.session.env, stdin=subprocess.DEVNULL,
                               stdout=out, stderr=out, timeout=INSTALL_LIMIT)
            text = log.read_text(encoding="utf-8", errors="replace")
            answers.append(re.search(r"^own (\d)\r?$" if not answers else r"^runas (\d)\r?$", text, re.MULTILINE))
            self.assertIsNotNone(answers[-1], f"no answer; see {log}")
        return tuple(int(answer.group(1)) for answer in answers)

    def folder(self, windows_path):
        """The prefix's folder of a path on drive C:."""
        path = PureWindowsPath(windows_path)
        self.assertEqual(path.drive.upper(), "C:")
        return self.drive.joinpath(*path.parts[1:])

    def test_install_is_recognised_and_quietly_uninstalled(self):
        # What winget checks before it runs anything.
        self.assertEqual(hashlib.sha256(self.package.read_bytes()).hexdigest(),
                         self.installer["InstallerSha256"].lower(), f"{self.package.name} is not the manifest's")

        # winget hands the installer one command line, the location unquoted; Wine rebuilds the
        # same line from these words.
        command = winget_command_line(self.manifest, self.installer, self.location)
        self.assertTrue(command.endswith(f"/D={self.location}"), "NSIS reads /D= only last")
        install = [str(self.package), *command.split(" ")]
        key = self.manifest["ProductCode"]
        # Started limited, the install for all users starts itself again through runas, which
        # Windows turns into a prompt, and ends with that copy's exit code. Where runas gives
        # the copy a full token (Windows, Wine 10) that is the install itself; where it does not
        # (Wine 8), the copy stops and nothing is changed, and a program started from Linux,
        # already elevated, installs at once. Per user it never asks.
        plain, runas = self.wine_elevation()
        machine = self.scope == "machine"
        elevates = runas == 2
        if machine and not elevates:
            code, log = self.run_traced(install, limited=True)
            self.assertEqual((code, self.relaunches(log)),
                             (ERROR_ELEVATION_REQUIRED, [f"/S /AllUsers /Relaunched /D={self.location}"]))
            self.assertEqual(drive_files(self.drive), self.clean, "changed without rights")
            self.assertIsNone(self.session.registry_values(rf"{self.root}\{UNINSTALL}\{key}"))
            self.assertEqual(plain, 2, "this Wine elevates no program: no install for all users")
        limited = not machine or elevates
        code, log = self.run_traced(install, limited=limited)
        relaunched = [f"/S /AllUsers /Relaunched /D={self.location}"] if machine and limited else []
        self.assertEqual((code, self.relaunches(log)), (0, relaunched))
        self.assertTrue((self.folder(self.location) / "Vevedozaduzud.exe").is_file(),
                        f"not installed into {self.location}")
        self.assertEqual(requested_level(self.folder(self.location) / "Uninstall.exe"), "asInvoker")
        if machine and elevates:
            # With a notice of the installed program open, the elevated copy changes nothing and
            # answers 32, which its starter passes on. (Wine 8's copy stops earlier, with 740.)
            program = self.folder(self.location) / "Vevedozaduzud.exe"
            proc, _ = self.session.start_program(noon(2027, 12, 14), WARSAW, exe=str(program))
            try:
                reply, _ = self.session.box_reader(["wait", "--image", program.name, "--timeout", "60"], 120)
                self.assertFalse(reply["timed_out"], "no notice")
                code, log = self.run_traced(install, limited=True)
                self.assertEqual((code, self.relaunches(log)), (ERROR_SHARING_VIOLATION, relaunched))
                self.session.box_reader(["press", "--hwnd", str(reply["boxes"][0]["hwnd"])], 60)
                self.assertEqual(proc.wait(60), 0)
            finally:
                stop(proc)

        values = self.session.registry_values(rf"{self.root}\{UNINSTALL}\{key}")
        self.assertIsNotNone(values, f"no entry {key} under {self.root}")
        self.assertEqual(entry_differences(values, key, self.manifest), [])
        self.assertEqual(values.get("InstallLocation"), self.location)
        # The comparison's negative control: a manifest whose entry name differs is not matched.
        renamed = {**self.manifest, "AppsAndFeaturesEntries": [
            {**declared, "DisplayName": declared["DisplayName"] + " 2"}
            for declared in self.manifest["AppsAndFeaturesEntries"]]}
        self.assertTrue(any("DisplayName" in d for d in entry_differences(values, key, renamed)))

        # The uninstaller likewise (its copy in the temporary folder, which the quiet command
        # starts, works in place).
        program, arguments = split_windows_command(values["QuietUninstallString"])
        uninstall_relaunched = [f"/S /Relaunched _?={self.location}"]
        if machine and not elevates:
            in_place = [program, *arguments, *f"_?={self.location}".split(" ")]  # last, unquoted
            code, log = self.run_traced(in_place, limited=True)
            self.assertEqual((code, self.relaunches(log)), (ERROR_ELEVATION_REQUIRED, uninstall_relaunched))
            self.assertIsNotNone(self.session.registry_values(rf"{self.root}\{UNINSTALL}\{key}"))
            self.assertTrue((self.folder(self.location) / "Vevedozaduzud.exe").is_file())
        code, log = self.run_traced([program, *arguments], limited=limited)
        self.assertEqual(code, 0)
        # The uninstaller copies itself away and returns at once: wait for its work to show.
        deadline = time.monotonic() + UNINSTALL_LIMIT
        while self.folder(self.location).exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertEqual(self.relaunches(log), uninstall_relaunched if machine and limited else [])
        self.assertEqual(drive_files(self.drive), self.clean, "files left behind")
        self.assertIsNone(self.session.registry_values(rf"{self.root}\{UNINSTALL}\{key}"), "entry left behind")


class PerUserPolish(ScopeCases, unittest.TestCase):
    locale = "pl_PL.UTF-8"
    scope = "user"
    root = "HKCU"
    location = r"C:\Mój komunikat"


class AllUsersEnglish(ScopeCases, unittest.TestCase):
    locale = "en_US.UTF-8"
    scope = "machine"
    root = "HKLM"
    location = r"C:\Notice of the day"

    def test_the_elevated_copy_opens_after_the_mode_with_no_way_back(self):
        # The copy that the install for all users starts opens where its starter left, on the
        # page after the mode; Back there would end it (the pages before are skipped), so it is
        # off. Run here as such a copy; a Wine that starts programs limited makes it stop instead.
        if self.wine_elevation()[0] != 2:
            self.skipTest("this Wine starts programs with a limited token")
        log = open(self.session.logs / "relaunched-copy.log", "wb")
        proc = subprocess.Popen([self.session.wine, str(self.package), "/AllUsers", "/Relaunched"],
                                env=self.session.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        try:
            image = self.package.name
            reply, _ = self.session.box_reader(["wait", "--image", image, "--timeout", "60"], 120)
            self.assertFalse(reply["timed_out"], "no window")
            [window] = reply["boxes"]
            # Neither the welcome page (no Back) nor the mode page (its two choices).
            visible = [b["text"] for b in window["buttons"] if b["visible"]]
            self.assertIn("< &Back", visible)
            self.assertNotIn("Only for me", visible)
            self.session.box_reader(["press", "--hwnd", str(window["hwnd"]), "--command", "3", "--timeout", "0"], 60)
            time.sleep(2)
            self.assertIsNone(proc.poll(), "Back ended the elevated copy")
            reply, _ = self.session.box_reader(["list", "--image", image], 60)
            self.assertEqual([box["hwnd"] for box in reply["boxes"]], [window["hwnd"]])
        finally:
            stop(proc)


class MsiPerMachine(unittest.TestCase):
    """The MSI's entry (wix), installed with its switches as winget runs msiexec; its entry must be
    the one the manifest declares, by product code and upgrade code."""

    location = r"C:\Mój_komunikat"

    @classmethod
    def setUpClass(cls):
        cls.manifest = installer_manifest()
        [cls.installer] = [i for i in cls.manifest["Installers"] if i.get("InstallerType") == "wix"]
        cls.package = Path(Paths.release) / cls.installer["InstallerUrl"].rsplit("/", 1)[1]
        cls.session = started_session(Config, locale="pl_PL.UTF-8")

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def test_install_is_recognised_and_removed_by_its_product_code(self):
        self.assertEqual(hashlib.sha256(self.package.read_bytes()).hexdigest(),
                         self.installer["InstallerSha256"].lower())
        switch = self.installer["InstallerSwitches"]["InstallLocation"].replace("<INSTALLPATH>", self.location)
        # Windows' reading of the switch as one argument: its quotes go.
        package = "Z:" + str(self.package.resolve()).replace("/", "\\")
        self.assertEqual(self.session.run(["msiexec", "/i", package, "/quiet", "/norestart",
                                           switch.replace('"', "")], INSTALL_LIMIT), 0)
        drive = self.session.prefix / "drive_c"
        self.assertTrue((drive / self.location[3:] / "Vevedozaduzud.exe").is_file(),
                        f"not installed into {self.location}")

        code = self.installer["ProductCode"]
        values = self.session.registry_values(rf"HKLM\{UNINSTALL}\{code}")
        self.assertIsNotNone(values, f"no entry {code}")
        # What the entry leaves out (DisplayVersion) is the package's.
        declared = {**self.installer, "PackageVersion": self.manifest["PackageVersion"]}
        self.assertEqual(entry_differences(values, code, declared), [])
        [declared] = self.installer["AppsAndFeaturesEntries"]
        upgrade = self.session.registry_values(
            rf"HKLM\Software\Classes\Installer\UpgradeCodes\{packed(declared['UpgradeCode'])}")
        self.assertEqual(list(upgrade or {}), [packed(code)], "the upgrade code is not the MSI's")

        self.assertEqual(self.session.run(["msiexec", "/x", code, "/quiet", "/norestart"], UNINSTALL_LIMIT), 0)
        self.assertIsNone(self.session.registry_values(rf"HKLM\{UNINSTALL}\{code}"), "entry left behind")
        # Wine leaves the chosen folder, emptied; the default one goes (test_msi.py).
        left = [p.name for p in (drive / self.location[3:]).glob("*")]
        self.assertEqual(left, [], "files left behind")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--release", required=True, help="folder of the packages and their manifests/")
    parser.add_argument("--limited-start", required=True, help="limited_start.exe")
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    Paths.release, Paths.limited_start = opts.release, opts.limited_start
    configure(opts)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
