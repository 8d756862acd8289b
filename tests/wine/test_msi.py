#!/usr/bin/python3
"""The release's MSI: its tables as msiinfo reads them, and msiexec under Wine run as an
administrator's script runs it (through cmd, reading %ERRORLEVEL%): a silent install per machine,
one without the Startup shortcut, an upgrade to a higher version, a refused downgrade and a
silent removal, each read back from the files and the registry."""

import argparse
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from test_notice_box import NOTICES, noon
from wine_session import WARSAW, Config, add_session_arguments, configure, started_session, stop

NAME = "Vevedozaduzud"
CAPTION = "Vevedozaduzud by v_u (2006)"
UPGRADE_CODE = "{96FAA31E-1B90-4577-9825-9E2F24F15DCA}"
PRODUCT = "Vevedozaduzud (komunikat dnia)"
# The entry's comment, a Polish text set after wixl: it shows whether the code page is right.
COMMENT = "Pokazuje komunikat dnia o rocznicach lotów kosmicznych i rojach meteorów"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
OWN_KEY = r"HKLM\Software\v_u\Vevedozaduzud"
# Windows Installer's record of the products it installed, by packed product code.
PRODUCTS = r"HKLM\Software\Classes\Installer\Products"
MSIEXEC_LIMIT = 180
# Windows Installer's answer when an action fails, here the refused downgrade.
ERROR_INSTALL_FAILURE = 1603
NOTICE_DATE = (12, 14)


class Paths:
    msi = None
    version = None
    newer_msi = None
    newer_version = None


def msiinfo(*args):
    return subprocess.run(["msiinfo", *args], capture_output=True, text=True, encoding="utf-8",
                          check=True).stdout


def table(msi, name):
    """The rows of an MSI table as lists of columns (msiinfo's three header lines left out)."""
    return [line.split("\t") for line in msiinfo("export", str(msi), name).splitlines()[3:]]


def properties(msi):
    return {row[0]: row[1] for row in table(msi, "Property")}


def packed(code):
    """A product code as Windows Installer's registry spells it: each group's hex digits reversed,
    the last two groups byte by byte."""
    groups = code.strip("{}").split("-")
    head = "".join(group[::-1] for group in groups[:3])
    tail = "".join(pair[::-1] for pair in re.findall("..", "".join(groups[3:])))
    return head + tail


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Tables(unittest.TestCase):
    """What the MSI says of itself, before anything is installed."""

    def test_summary_information(self):
        text = msiinfo("suminfo", Paths.msi)
        print(text, file=sys.stderr)  # for the log: the figures a release note may quote
        summary = dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)
        self.assertEqual((summary["Title"], summary["Subject"]), ("Installation Database", PRODUCT))
        self.assertEqual(summary["Author"], "v_u")
        self.assertEqual(summary["Template"], "Intel;1045")
        # The package code follows the contents: the newer version's differs.
        newer = msiinfo("suminfo", Paths.newer_msi)
        self.assertNotIn(summary["Revision number (UUID)"], newer)

    def test_codes(self):
        ours, newer = properties(Paths.msi), properties(Paths.newer_msi)
        self.assertEqual((ours["UpgradeCode"], newer["UpgradeCode"]), (UPGRADE_CODE, UPGRADE_CODE))
        self.assertEqual((ours["ProductVersion"], newer["ProductVersion"]), (Paths.version, Paths.newer_version))
        self.assertRegex(ours["ProductCode"], r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$")
        self.assertNotEqual(ours["ProductCode"], newer["ProductCode"], "a new version must be a new product")
        self.assertEqual(ours["ALLUSERS"], "1")
        self.assertEqual((ours["ARPNOMODIFY"], ours["ARPNOREPAIR"]), ("1", "1"))
        self.assertEqual((ours["ProductName"], ours["ARPCOMMENTS"]), (PRODUCT, COMMENT))

    def test_upgrade_table_replaces_earlier_and_detects_later(self):
        rows = {row[6]: row for row in table(Paths.msi, "Upgrade")}
        self.assertEqual(set(rows), {"WIX_UPGRADE_DETECTED", "WIX_DOWNGRADE_DETECTED"})
        earlier, later = rows["WIX_UPGRADE_DETECTED"], rows["WIX_DOWNGRADE_DETECTED"]
        # Columns: code, lowest version, highest version, language, attributes, ...
        self.assertEqual(earlier[:3], [UPGRADE_CODE, "", Paths.version])
        self.assertEqual(later[:3], [UPGRADE_CODE, Paths.version, ""])
        # 2: "only detect"; a later version is never removed by an earlier one.
        self.assertEqual(int(later[4]) & 2, 2)
        [condition] = [row for row in table(Paths.msi, "LaunchCondition") if "DOWNGRADE" in row[0]]
        self.assertIn("nowsza wersja", condition[1])


class Msiexec(unittest.TestCase):
    """One 32-bit Polish prefix; msiexec run by cmd, as a deployment script runs it."""

    @classmethod
    def setUpClass(cls):
        cls.session = started_session(Config, locale="pl_PL.UTF-8")
        cls.drive = cls.session.prefix / "drive_c"
        cls.codes = {Paths.version: properties(Paths.msi)["ProductCode"],
                     Paths.newer_version: properties(Paths.newer_msi)["ProductCode"]}
        cls.exit_codes = []

    @classmethod
    def tearDownClass(cls):
        print("msiexec exit codes: " + "; ".join(cls.exit_codes), file=sys.stderr)
        cls.session.stop()

    def msiexec(self, *args):
        """msiexec's exit code, as `cmd /c "msiexec ... & echo %ERRORLEVEL%"` prints it: Wine's own
        exit status keeps only its low 8 bits (1603 would read 67)."""
        line = " ".join(["msiexec", *args, "& echo %ERRORLEVEL%"])
        rc, output = self.session.run_output(["cmd", "/c", line], MSIEXEC_LIMIT)
        codes = re.findall(r"^(\d+)\r?$", output, re.MULTILINE)
        self.assertTrue(codes, f"cmd printed no exit code (status {rc}):\n{output[-2000:]}")
        self.exit_codes.append(f"{' '.join(args)}: {codes[-1]}")
        return int(codes[-1])

    def only_entry(self):
        """(product code, values) of the one entry there must be."""
        entries = self.entries()
        self.assertEqual(len(entries), 1, f"not one entry: {sorted(entries)}")
        return next(iter(entries.items()))

    def entries(self):
        """{product code: values} of the Add/Remove Programs entries of this program."""
        found = {}
        for code in self.codes.values():
            values = self.session.registry_values(rf"{UNINSTALL}\{code}")
            if values is not None:
                found[code] = values
        return found

    def on_drive(self, path):
        """The prefix's file of a path on drive C:."""
        self.assertTrue(path.upper().startswith("C:\\"), path)
        return self.drive.joinpath(*path[3:].split("\\"))

    def remove_all(self):
        """Removes what a failed case left installed, so that the next starts clean."""
        for code in self.entries():
            self.msiexec("/x", code, "/qn")

    def setUp(self):
        self.addCleanup(self.remove_all)

    def program_folder(self):
        return self.drive / "Program Files" / NAME

    def shortcuts(self):
        """{kind: path} of the program's shortcuts, "startup" or "menu", wherever Wine put them
        (it puts all-users shortcuts into the user's folders)."""
        found = {}
        for link in self.drive.rglob(f"{NAME}.lnk"):
            found["startup" if link.parent.name.casefold() == "startup" else "menu"] = link
        return found

    def assert_removed(self):
        self.assertEqual(self.entries(), {})
        self.assertFalse(self.program_folder().exists(), "the program's folder is left")
        self.assertEqual(self.shortcuts(), {})
        self.assertIsNone(self.session.registry_values(OWN_KEY))

    def assert_shows_notice(self, program):
        proc, log = self.session.start_program(noon(2027, *NOTICE_DATE), WARSAW, exe=program)
        try:
            reply, _ = self.session.box_reader(["wait", "--image", f"{NAME}.exe", "--timeout", "60"], 120)
            self.assertFalse(reply["timed_out"], f"no box from {program}; see {log}")
            box = reply["boxes"][0]
            self.assertEqual((box["caption"], box["text"]), (CAPTION, NOTICES[NOTICE_DATE]))
            self.session.box_reader(["press", "--hwnd", str(box["hwnd"])], 60)
            self.assertEqual(proc.wait(60), 0)
        finally:
            stop(proc)

    def test_1_install_upgrade_downgrade_remove(self):
        old, new = self.codes[Paths.version], self.codes[Paths.newer_version]
        self.assertEqual(self.msiexec("/i", windows_path(Paths.msi), "/qn"), 0)
        program = self.program_folder() / f"{NAME}.exe"
        self.assertTrue(program.is_file())
        code, values = self.only_entry()
        self.assertEqual(code, old)
        for name, expected in (("DisplayName", PRODUCT), ("DisplayVersion", Paths.version),
                               ("Publisher", "v_u"), ("Comments", COMMENT), ("NoModify", 1), ("NoRepair", 1)):
            self.assertEqual(values.get(name), expected, name)
        # The entry's icon, which Windows Installer keeps in its own folder.
        product = self.session.registry_values(rf"{PRODUCTS}\{packed(old)}")
        self.assertEqual(product.get("ProductName"), PRODUCT)
        self.assertTrue(self.on_drive(product["ProductIcon"]).is_file(), product["ProductIcon"])
        self.assertEqual(set(self.shortcuts()), {"menu", "startup"})
        self.assert_shows_notice(program)

        # A newer version replaces it in one silent run: one entry, the newer program.
        self.assertEqual(self.msiexec("/i", windows_path(Paths.newer_msi), "/qn"), 0)
        code, values = self.only_entry()
        self.assertEqual((code, values.get("DisplayVersion")), (new, Paths.newer_version))
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["msiextract", "-C", folder, Paths.newer_msi], check=True, capture_output=True)
            [inside] = Path(folder).rglob(f"{NAME}.exe")
            self.assertEqual(program.read_bytes(), inside.read_bytes())

        # The older one is refused and changes nothing.
        self.assertEqual(self.msiexec("/i", windows_path(Paths.msi), "/qn"), ERROR_INSTALL_FAILURE)
        code, values = self.only_entry()
        self.assertEqual((code, values.get("DisplayVersion")), (new, Paths.newer_version))
        self.assertTrue(program.is_file())

        self.assertEqual(self.msiexec("/x", new, "/qn"), 0)
        self.assert_removed()

    def test_2_addlocal_program_leaves_out_the_startup_shortcut(self):
        self.assertEqual(self.msiexec("/i", windows_path(Paths.msi), "/qn", "ADDLOCAL=Program"), 0)
        self.assertEqual(set(self.shortcuts()), {"menu"})
        self.assertTrue((self.program_folder() / f"{NAME}.exe").is_file())
        self.assertEqual(self.msiexec("/x", self.codes[Paths.version], "/qn"), 0)
        self.assert_removed()


    def test_3_chosen_folder_is_kept_by_upgrade_and_removal(self):
        # No space in the folder: cmd's line then needs no quotes inside its own.
        folder = self.drive / "Szkoła"
        self.assertEqual(self.msiexec("/i", windows_path(Paths.msi), "/qn", r"INSTALLDIR=C:\Szkoła"), 0)
        self.assertTrue((folder / f"{NAME}.exe").is_file())
        # An upgrade without the switch goes into the same folder, and so does the removal.
        self.assertEqual(self.msiexec("/i", windows_path(Paths.newer_msi), "/qn"), 0)
        self.assertTrue((folder / f"{NAME}.exe").is_file())
        self.assertFalse(self.program_folder().exists(), "the upgrade left the chosen folder")
        self.assertEqual(self.msiexec("/x", self.codes[Paths.newer_version], "/qn"), 0)
        self.assertEqual([p.name for p in folder.glob("*")], [], "files left behind")
        self.assert_removed()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--msi", "--version", "--newer-msi", "--newer-version"):
        parser.add_argument(option, required=True)
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    Paths.msi, Paths.version = opts.msi, opts.version
    Paths.newer_msi, Paths.newer_version = opts.newer_msi, opts.newer_version
    configure(opts)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
