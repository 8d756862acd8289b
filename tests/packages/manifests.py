#!/usr/bin/python3
"""The release's winget and Scoop manifests: they parse, keep the formats' published rules, and
name the very files built (hashes and addresses); the changelog's latest entry is the build's
version; without a release address the build writes no manifests."""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "packaging"))
from release_manifests import changelog_entries  # noqa: E402


class Options:
    release = None  # folder of the packages and their manifests/
    version = None
    changelog = None
    cpack = None
    config = None


IDENTIFIER = r'[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}'
VERSION = r'[^\\/:\*\?"<>\|\x01-\x1f]+'
LOCALE = r"([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*"
HTTPS = r"https://.+"  # the format allows http too; a release is never fetched over it
SHA256 = r"[A-Fa-f0-9]{64}"
MANIFEST_VERSION = r"1\.10\.0"
INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable",
                   "advinstExe", "advinstMsi"}

# winget 1.10.0: (manifest type, field path, rule, argument). A path steps into lists with [];
# "required" fields must be there, the other rules hold wherever the field is.
WINGET_RULES = [
    *((kind, field, "required", None)
      for kind, fields in (
          ("version", ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"]),
          ("installer", ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"]),
          ("defaultLocale", ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                             "PackageName", "License", "ShortDescription", "ManifestType", "ManifestVersion"]),
          ("locale", ["PackageIdentifier", "PackageVersion", "PackageLocale", "ManifestType", "ManifestVersion"]),
      ) for field in fields),
    ("installer", "Installers[].Architecture", "required", None),
    ("installer", "Installers[].InstallerUrl", "required", None),
    ("installer", "Installers[].InstallerSha256", "required", None),
    ("*", "PackageIdentifier", "pattern", IDENTIFIER),
    ("*", "PackageIdentifier", "length", (1, 128)),
    ("*", "PackageVersion", "pattern", VERSION),
    ("*", "PackageVersion", "length", (1, 128)),
    ("*", "ManifestVersion", "pattern", MANIFEST_VERSION),
    ("version", "DefaultLocale", "pattern", LOCALE),
    ("defaultLocale", "PackageLocale", "pattern", LOCALE),
    ("locale", "PackageLocale", "pattern", LOCALE),
    *(("installer", path, "enum", INSTALLER_TYPES) for path in ("InstallerType", "Installers[].InstallerType")),
    ("installer", "InstallModes[]", "enum", {"interactive", "silent", "silentWithProgress"}),
    ("installer", "UpgradeBehavior", "enum", {"install", "uninstallPrevious", "deny"}),
    ("installer", "ExpectedReturnCodes[].ReturnResponse", "enum", {
        "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
        "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
        "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
        "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom"}),
    ("installer", "ExpectedReturnCodes[].InstallerReturnCode", "range", (-2147483648, 4294967295)),
    ("installer", "InstallerSwitches.InstallLocation", "length", (1, 512)),
    ("installer", "ProductCode", "length", (1, 255)),
    ("installer", "ReleaseDate", "pattern", r"\d{4}-\d{2}-\d{2}"),
    ("installer", "AppsAndFeaturesEntries[].DisplayName", "length", (1, 256)),
    ("installer", "AppsAndFeaturesEntries[].Publisher", "length", (1, 256)),
    ("installer", "AppsAndFeaturesEntries[].DisplayVersion", "length", (1, 128)),
    ("installer", "AppsAndFeaturesEntries[].ProductCode", "length", (1, 255)),
    ("installer", "Installers[].Architecture", "enum", {"x86", "x64", "arm", "arm64", "neutral"}),
    ("installer", "Installers[].Scope", "enum", {"user", "machine"}),
    ("installer", "Installers[].InstallerUrl", "pattern", HTTPS),
    ("installer", "Installers[].InstallerUrl", "length", (1, 2048)),
    ("installer", "Installers[].InstallerSha256", "pattern", SHA256),
    ("installer", "Installers[].InstallerSwitches.Custom", "length", (1, 2048)),
    ("installer", "Installers[].ProductCode", "length", (1, 255)),
    ("installer", "Installers[].InstallerSwitches.InstallLocation", "length", (1, 512)),
    ("installer", "Installers[].AppsAndFeaturesEntries[].DisplayName", "length", (1, 256)),
    ("installer", "Installers[].AppsAndFeaturesEntries[].ProductCode", "length", (1, 255)),
    ("installer", "Installers[].AppsAndFeaturesEntries[].UpgradeCode", "length", (1, 255)),
    ("installer", "Installers[].ElevationRequirement", "enum",
     {"elevationRequired", "elevationProhibited", "elevatesSelf"}),
    ("defaultLocale", "Publisher", "length", (2, 256)),
    ("defaultLocale", "PackageName", "length", (2, 256)),
    ("defaultLocale", "License", "length", (3, 512)),
    ("defaultLocale", "ShortDescription", "length", (3, 256)),
    ("defaultLocale", "PackageUrl", "pattern", HTTPS),
    ("*", "ReleaseNotes", "length", (1, 10000)),
    ("locale", "Publisher", "length", (2, 256)),
    ("locale", "PackageName", "length", (2, 256)),
    ("locale", "License", "length", (3, 512)),
    ("locale", "ShortDescription", "length", (3, 256)),
]

# Scoop: the fields it requires and the forms it reads.
SCOOP_RULES = [
    ("version", "required", None),
    ("url", "required", None),
    ("hash", "required", None),
    ("version", "pattern", r"[\w.\-+]+"),
    ("url", "pattern", HTTPS),
    ("hash", "pattern", r"(sha256:)?[a-fA-F0-9]{64}"),
    ("homepage", "pattern", HTTPS),
    ("license", "length", (1, 512)),
    ("shortcuts[]", "length", (2, 4)),  # [program, shortcut name, arguments?, icon?]
]


def values(document, path):
    """The values at `path` ("A.B", "A[].B"); absent fields give nothing."""
    found = [document]
    for step in path.split("."):
        many = step.endswith("[]")
        key = step[:-2] if many else step
        nxt = []
        for node in found:
            if isinstance(node, dict) and key in node:
                nxt.extend(node[key] if many else [node[key]])
        found = nxt
    return found


def broken(document, path, rule, argument):
    """What in `document` breaks the rule, as messages."""
    found = values(document, path)
    if rule == "required":
        return [] if found else [f"{path} is missing"]
    faults = []
    for value in found:
        if rule == "pattern" and not (isinstance(value, str) and re.fullmatch(argument, value)):
            faults.append(f"{path} {value!r} does not match {argument}")
        elif rule == "enum" and value not in argument:
            faults.append(f"{path} {value!r} is not one of the allowed values")
        elif rule == "length" and not argument[0] <= len(value) <= argument[1]:
            faults.append(f"{path} has length {len(value)}, not {argument[0]}..{argument[1]}")
        elif rule == "range" and not (isinstance(value, int) and value != 0 and argument[0] <= value <= argument[1]):
            faults.append(f"{path} {value!r} is not a non-zero code in range")
    return faults


def file_faults(folder, address, digest):
    """Why `address` and `digest` do not describe a file of `folder` (none if they do)."""
    name = address.rsplit("/", 1)[-1]
    path = Path(folder) / name
    if not name or not path.is_file():
        return [f"{address}: no file {name!r} among the packages"]
    actual = hashlib.sha256(path.read_bytes()).hexdigest()
    if digest.lower().removeprefix("sha256:") != actual:
        return [f"{name}: the manifest says {digest}, the file's hash is {actual}"]
    return []


def winget_documents(folder):
    """{file name: document} of the winget manifests."""
    return {path.name: yaml.safe_load(path.read_text(encoding="utf-8"))
            for path in sorted((folder / "winget").glob("*.yaml"))}


class Manifests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(Options.release)
        cls.winget = winget_documents(cls.folder / "manifests")
        cls.scoop = json.loads((cls.folder / "manifests" / "scoop" / "vevedozaduzud.json").read_text(encoding="utf-8"))
        [cls.installer] = [d for d in cls.winget.values() if d["ManifestType"] == "installer"]

    def test_winget_files_are_the_multi_file_form(self):
        identifier = self.installer["PackageIdentifier"]
        expected = {f"{identifier}.yaml": "version", f"{identifier}.installer.yaml": "installer",
                    f"{identifier}.locale.en-US.yaml": "defaultLocale", f"{identifier}.locale.pl-PL.yaml": "locale"}
        self.assertEqual({name: d["ManifestType"] for name, d in self.winget.items()}, expected)
        for name, document in self.winget.items():
            self.assertEqual((document["PackageIdentifier"], document["PackageVersion"]),
                             (identifier, Options.version), name)
            first = (self.folder / "manifests" / "winget" / name).read_text(encoding="utf-8").splitlines()[0]
            self.assertEqual(first, "# yaml-language-server: $schema=https://aka.ms/winget-manifest."
                             f"{document['ManifestType']}.1.10.0.schema.json")
            if document["ManifestType"].endswith("ocale"):
                self.assertEqual(name, f"{identifier}.locale.{document['PackageLocale']}.yaml")

    def test_fields_keep_the_published_rules(self):
        faults = []
        for name, document in self.winget.items():
            for kind, path, rule, argument in WINGET_RULES:
                if kind in ("*", document["ManifestType"]):
                    faults += [f"{name}: {fault}" for fault in broken(document, path, rule, argument)]
        for path, rule, argument in SCOOP_RULES:
            faults += [f"scoop: {fault}" for fault in broken(self.scoop, path, rule, argument)]
        self.assertEqual(faults, [])

    def test_rules_catch_what_breaks_them(self):
        # The rules' own negative control: one fault of each kind is reported.
        bad = {"PackageIdentifier": "NoDot", "PackageVersion": "1/1", "ManifestVersion": "1.10",
               "InstallerType": "setup", "ExpectedReturnCodes": [{"InstallerReturnCode": 0}],
               "Installers": [{"InstallerUrl": "ftp://example.org/x.exe", "InstallerSha256": "00"}]}
        faults = [f for kind, path, rule, arg in WINGET_RULES if kind in ("*", "installer")
                  for f in broken(bad, path, rule, arg)]
        for words in ("PackageIdentifier 'NoDot'", "PackageVersion '1/1'", "ManifestVersion '1.10'",
                      "InstallerType 'setup'", "InstallerReturnCode 0", "InstallerUrl 'ftp:",
                      "InstallerSha256 '00'", "Architecture is missing"):
            self.assertTrue(any(words in fault for fault in faults), f"{words}: not caught in {faults}")

    def test_every_hash_and_address_is_of_the_file_it_names(self):
        pairs = [(i["InstallerUrl"], i["InstallerSha256"]) for i in self.installer["Installers"]]
        pairs.append((self.scoop["url"], self.scoop["hash"]))
        self.assertEqual({url.rsplit("/", 1)[1] for url, _ in pairs},
                         {f"Vevedozaduzud-{Options.version}-win32-setup.exe", f"Vevedozaduzud-{Options.version}-win32.zip",
                          f"Vevedozaduzud-{Options.version}-win32.msi"})
        for url, digest in pairs:
            self.assertEqual(file_faults(self.folder, url, digest), [])

    def test_a_changed_installer_byte_is_a_hash_mismatch(self):
        installer = self.installer["Installers"][0]
        name = installer["InstallerUrl"].rsplit("/", 1)[1]
        with tempfile.TemporaryDirectory() as folder:
            copy = Path(folder) / name
            data = bytearray((self.folder / name).read_bytes())
            data[len(data) // 2] ^= 0x01
            copy.write_bytes(data)
            [fault] = file_faults(folder, installer["InstallerUrl"], installer["InstallerSha256"])
            self.assertIn("the file's hash is", fault)

    def test_licence_is_freeware_everywhere(self):
        # The project states no licence of its own; no manifest may claim one.
        licences = [d["License"] for d in self.winget.values() if "License" in d] + [self.scoop["license"]]
        self.assertEqual(licences, ["Freeware"] * 3)

    def test_scoop_shortcut_is_the_program_in_the_zip(self):
        name = self.scoop["url"].rsplit("/", 1)[1]
        with zipfile.ZipFile(self.folder / name) as archive:
            names = archive.namelist()
        for program, *_ in self.scoop["shortcuts"]:
            self.assertIn(f"{self.scoop['extract_dir']}/{program}", names)

    def test_scoop_updates_on_the_same_address_pattern(self):
        # checkver reads a listing at its address, which names the release's file or folder
        # (a folder with its slash): checkver's pattern must find this version in that name.
        listing = self.scoop["checkver"]["url"]
        self.assertTrue(self.scoop["url"].startswith(listing))
        below = self.scoop["url"][len(listing):]
        listed = below.split("/")[0] + ("/" if "/" in below else "")
        match = re.search(self.scoop["checkver"]["regex"], listed)
        self.assertIsNotNone(match, "checkver's pattern does not find this release")
        self.assertEqual(match.group(1), Options.version)
        # A later version's files sit where this one's do, with its number wherever this has its own.
        update = self.scoop["autoupdate"]
        for version in (Options.version, "9.8.7"):
            self.assertEqual(update["url"].replace("$version", version),
                             self.scoop["url"].replace(Options.version, version))
            self.assertEqual(update["extract_dir"].replace("$version", version),
                             self.scoop["extract_dir"].replace(Options.version, version))

    def test_release_notes_are_this_versions_changelog_entry(self):
        [(version, _, notes)] = changelog_entries(Path(Options.changelog).read_text(encoding="utf-8"))[:1]
        self.assertEqual(version, Options.version)
        # The manifest joins the changelog's wrapped lines: compare the words.
        for document in self.winget.values():
            if "ReleaseNotes" in document:
                self.assertEqual(document["ReleaseNotes"].split(), notes.split())


class Changelog(unittest.TestCase):
    def test_latest_entry_is_the_build_version(self):
        entries = changelog_entries(Path(Options.changelog).read_text(encoding="utf-8"))
        self.assertTrue(entries, "no released version in the changelog")
        self.assertEqual(entries[0][0], Options.version,
                         "CMakeLists.txt's version and the changelog's latest entry differ")
        for version, date, notes in entries:
            self.assertRegex(version, r"^\d+\.\d+\.\d+$")
            self.assertRegex(date or "", r"^\d{4}-\d{2}-\d{2}$", f"{version} has no date")
            self.assertTrue(notes, f"{version} has no notes")
        dates = [date for _, date, _ in entries]
        self.assertEqual(dates, sorted(dates, reverse=True), "entries are not newest first")
        versions = [tuple(map(int, v.split("."))) for v, _, _ in entries]
        self.assertEqual(versions, sorted(set(versions), reverse=True), "versions not newest first, or twice")


class WithoutAddress(unittest.TestCase):
    """cpack with no release address, or an unsafe one: no manifests, not even an earlier
    build's."""

    CASES = [("", 0, "No winget or Scoop manifests: VEVEDOZADUZUD_RELEASE_URL is not set"),
             ("http://downloads.example.org/vevedozaduzud", 1, "the release address must be https")]

    def test_no_manifests(self):
        env = {k: v for k, v in os.environ.items() if k != "VEVEDOZADUZUD_RELEASE_URL"}
        for address, status, says in self.CASES:
            with self.subTest(address=address), tempfile.TemporaryDirectory() as folder:
                stale = Path(folder) / "manifests" / "scoop" / "vevedozaduzud.json"
                stale.parent.mkdir(parents=True)
                stale.write_text("{}")  # an earlier build's, naming packages being replaced
                run = subprocess.run([Options.cpack, "--config", Options.config, "-B", folder,
                                      "-D", f"CPACK_RELEASE_URL={address}"],
                                     env=env, capture_output=True, text=True)
                output = run.stdout + run.stderr
                self.assertEqual(min(run.returncode, 1), status, output)
                self.assertEqual(output.count(says), 1, output)
                self.assertFalse((Path(folder) / "manifests").exists())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--release", "--version", "--changelog", "--cpack", "--config"):
        parser.add_argument(option)
    opts, rest = parser.parse_known_args()
    Options.release, Options.version, Options.changelog = opts.release, opts.version, opts.changelog
    Options.cpack, Options.config = opts.cpack, opts.config
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
