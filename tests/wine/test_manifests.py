#!/usr/bin/python3
"""The release's winget manifest, used as winget uses it: for each scope, the installer is checked
against its hash and run silently with the manifest's switches into a chosen folder; the Add/Remove
Programs entry it writes must be one the manifest declares (AppsAndFeaturesEntries, ProductCode),
and the entry's quiet uninstall command must leave nothing behind."""

import argparse
import hashlib
import sys
import time
import unittest
from pathlib import Path, PureWindowsPath

import yaml

from test_msi import packed
from wine_session import Config, add_session_arguments, configure, drive_files, started_session

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# What winget passes to a nullsoft installer for a silent install when the manifest names nothing.
NULLSOFT_SILENT = "/S"
INSTALL_LIMIT = 300
UNINSTALL_LIMIT = 300
# The values of an Add/Remove Programs entry that winget compares with AppsAndFeaturesEntries.
ENTRY_VALUES = ("DisplayName", "Publisher", "DisplayVersion")


class Paths:
    release = None  # folder of the packages and their manifests/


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
        self.assertEqual(self.session.run([str(self.package), *command.split(" ")], INSTALL_LIMIT), 0)
        self.assertTrue((self.folder(self.location) / "Vevedozaduzud.exe").is_file(),
                        f"not installed into {self.location}")

        key = self.manifest["ProductCode"]
        values = self.session.registry_values(rf"{self.root}\{UNINSTALL}\{key}")
        self.assertIsNotNone(values, f"no entry {key} under {self.root}")
        self.assertEqual(entry_differences(values, key, self.manifest), [])
        self.assertEqual(values.get("InstallLocation"), self.location)
        # The comparison's negative control: a manifest whose entry name differs is not matched.
        renamed = {**self.manifest, "AppsAndFeaturesEntries": [
            {**declared, "DisplayName": declared["DisplayName"] + " 2"}
            for declared in self.manifest["AppsAndFeaturesEntries"]]}
        self.assertTrue(any("DisplayName" in d for d in entry_differences(values, key, renamed)))

        program, arguments = split_windows_command(values["QuietUninstallString"])
        self.assertEqual(self.session.run([program, *arguments], UNINSTALL_LIMIT), 0)
        # The uninstaller copies itself away and returns at once: wait for its work to show.
        deadline = time.monotonic() + UNINSTALL_LIMIT
        while self.folder(self.location).exists() and time.monotonic() < deadline:
            time.sleep(0.5)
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
        self.assertEqual(entry_differences(values, code, self.installer), [])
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
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    Paths.release = opts.release
    configure(opts)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
