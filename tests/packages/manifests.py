#!/usr/bin/python3
"""The release's winget and Scoop manifests: they parse, keep the formats' published rules and
the package repositories' review rules, name the very files built (hashes and addresses), declare
the rights the installer asks for, and let Scoop find the newest version on any server; the
changelog's latest entry is the build's version, in English and Polish; without a release
address or home page the build writes no manifests."""

import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import types
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

import pefile
import yaml

PACKAGING = Path(__file__).resolve().parents[2] / "packaging"
sys.path.insert(0, str(PACKAGING))
from release_manifests import (POLISH_CATEGORIES, POLISH_HEADING, changelog_entries, msi_properties,  # noqa: E402
                               notes_by_locale, scoop_manifest)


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
    ("defaultLocale", "PackageUrl", "length", (10, 2000)),
    ("defaultLocale", "PublisherUrl", "pattern", HTTPS),
    ("defaultLocale", "PublisherUrl", "length", (10, 2000)),
    ("locale", "PackageUrl", "pattern", HTTPS),
    ("locale", "PublisherUrl", "pattern", HTTPS),
    ("*", "ReleaseNotes", "length", (1, 10000)),
    ("locale", "Publisher", "length", (2, 256)),
    ("locale", "PackageName", "length", (2, 256)),
    ("locale", "License", "length", (3, 512)),
    ("locale", "ShortDescription", "length", (3, 256)),
]

# What winget-pkgs' documentation and review ask beyond the schema: every install mode the
# community repository expects, no AppsAndFeaturesEntries value that repeats what winget already
# knows, the licence word for a package that states none, and a publisher's site to find the
# installer on.
WINGET_REVIEW_RULES = [
    ("installer", "InstallModes", "includes", {"interactive", "silent", "silentWithProgress"}),
    ("installer", "AppsAndFeaturesEntries[].DisplayVersion", "differs from", "PackageVersion"),
    ("installer", "Installers[].AppsAndFeaturesEntries[].DisplayVersion", "differs from", "PackageVersion"),
    ("defaultLocale", "License", "equals", "Proprietary"),
    ("locale", "License", "equals", "Proprietary"),
    ("defaultLocale", "PackageUrl", "required", None),
    ("defaultLocale", "PublisherUrl", "required", None),
]

# Scoop: the fields its schema requires and the forms it reads.
SCOOP_RULES = [
    ("version", "required", None),
    ("homepage", "required", None),
    ("url", "required", None),
    ("hash", "required", None),
    ("version", "pattern", r"[\w.\-+]+"),
    ("url", "pattern", HTTPS),
    ("hash", "pattern", r"(sha256:)?[a-fA-F0-9]{64}"),
    ("homepage", "pattern", HTTPS),
    ("license", "length", (1, 512)),
    ("shortcuts[]", "length", (2, 4)),  # [program, shortcut name, arguments?, icon?]
    ("license", "equals", "Freeware"),  # "free to use", in Scoop's own words for a stated-nothing licence
]

# The rights each scope's installer may ask for when it starts (requestedExecutionLevel of its
# application manifest), by the ElevationRequirement the winget manifest declares: none, or
# elevationProhibited, promises that it never asks; elevatesSelf and elevationRequired allow any.
LEVELS_ALLOWED = {None: {"asInvoker"}, "elevationProhibited": {"asInvoker"},
                  "elevatesSelf": {"asInvoker", "highestAvailable", "requireAdministrator"},
                  "elevationRequired": {"asInvoker", "highestAvailable", "requireAdministrator"}}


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
    if rule == "includes":
        missing = argument - {v for value in found for v in value}
        return [f"{path} lacks {sorted(missing)}"] if missing else []
    faults = []
    for value in found:
        if rule == "differs from" and value == document.get(argument):
            faults.append(f"{path} {value!r} repeats {argument}")
        elif rule == "equals" and value != argument:
            faults.append(f"{path} {value!r} is not {argument!r}")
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


def requested_level(path):
    """requestedExecutionLevel in the application manifest of a Windows program, or None."""
    image = pefile.PE(str(path), fast_load=True)
    image.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for kind in getattr(image, "DIRECTORY_ENTRY_RESOURCE", None).entries:
        if kind.id != pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = image.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                for element in ElementTree.fromstring(data).iter():
                    if element.tag.endswith("}requestedExecutionLevel"):
                        return element.get("level")
    return None


def elevation_faults(installers, level):
    """Where an installer entry declares less than the installer, whose manifest requests `level`,
    asks for when it starts."""
    return [f"{i['Scope']} installer: ElevationRequirement {i.get('ElevationRequirement')}, but it requests {level}"
            for i in installers if level not in LEVELS_ALLOWED[i.get("ElevationRequirement")]]


# Regex constructs whose meaning differs between .NET, which Scoop uses, and Python; the patterns
# checked here must keep to the part both read alike.
NOT_LIKE_DOTNET = re.compile(r"\(\?(P|<[A-Za-z]|')|\\[AZzGbB]|\[\[:")


def checkver_answer(checkver, site):
    """The version Scoop's checkver finds on `site` ({address: page}): the first group of the
    regex's first match in the page at checkver's address, or of its last match with `reverse`,
    as .NET's Regex.Matches finds them; None where the page or a match is missing."""
    regex = checkver["regex"]
    assert not NOT_LIKE_DOTNET.search(regex), f"{regex}: read differently by .NET and Python"
    page = site.get(checkver["url"])
    if page is None:
        return None
    found = list(re.finditer(regex, page))
    if not found:
        return None
    return (found[-1] if checkver.get("reverse") else found[0]).group(1)


def listing(shape, folder, names):
    """A web server's listing of `folder` (its path, ending in /) holding `names` (a folder's name
    ends in /), as the server of `shape` writes it: nginx sorts folders first, then by bytes, and
    links its parent as ../; Apache sorts by name, either way, and links the parent by its path."""
    parent = folder.rstrip("/").rsplit("/", 1)[0] + "/"
    if shape == "nginx":
        ordered = sorted(names, key=lambda name: (not name.endswith("/"), name.encode()))
        rows = ['<a href="../">../</a>'] + [
            f'<a href="{n}">{n}</a>{" " * (50 - len(n))}12-Dec-2026 20:00{"-" if n.endswith("/") else "4096":>20}'
            for n in ordered]
        return (f"<html>\r\n<head><title>Index of {folder}</title></head>\r\n<body>\r\n"
                f"<h1>Index of {folder}</h1><hr><pre>" + "\r\n".join(rows) + "\r\n</pre><hr></body>\r\n</html>\r\n")
    ordered = sorted(names, reverse=shape == "apache descending")
    rows = [f'<tr><td valign="top"><img src="/icons/back.gif" alt="[PARENTDIR]"></td>'
            f'<td><a href="{parent}">Parent Directory</a></td><td>&nbsp;</td><td align="right">  - </td></tr>']
    rows += [f'<tr><td valign="top"><img src="/icons/folder.gif" alt="[DIR]"></td><td><a href="{n}">{n}</a></td>'
             f'<td align="right">2026-12-12 20:00  </td><td align="right">  - </td></tr>' for n in ordered]
    return (f"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n  <title>Index of {folder}"
            f"</title>\n </head>\n <body>\n<h1>Index of {folder}</h1>\n  <table>\n" + "\n".join(rows) + "\n</table>\n</body></html>\n")


LISTING_SHAPES = ("nginx", "apache ascending", "apache descending")
# Versions on the server, published in this order, whatever this build's version: as text, 1.10.0
# sorts between 1.1.0 and 1.2.0, so no listing shows the newest first or last.
SERVER_VERSIONS = ("1.1.0", "1.2.0", "1.9.9", "1.10.0")


def published_site(scoop, latest_text, version, shape):
    """{address: page} of a server holding SERVER_VERSIONS, each published as the
    publishing steps say: its packages and SHA256SUMS where the manifest's autoupdate puts them,
    and the newest version's number, written as the build writes it, at checkver's address. Every
    folder answers with a listing of `shape`."""
    site = {}
    versions = SERVER_VERSIONS
    for each in versions:
        package = scoop["autoupdate"]["url"].replace("$version", each)
        site[package] = "zip"
        site[package.rsplit("/", 1)[0] + "/SHA256SUMS"] = "sums"
    newest = max(versions, key=lambda v: tuple(map(int, v.split("."))))
    site[scoop["checkver"]["url"]] = latest_text.replace(version, newest)
    folders = {}
    for address in list(site):
        folder, _, name = address.rpartition("/")
        while folder.count("/") >= 3:  # below https://host
            folders.setdefault(folder + "/", set()).add(name)
            folder, _, name = folder.rpartition("/")
            name += "/"
    for folder, names in folders.items():
        path = "/" + folder.split("/", 3)[3]
        site[folder] = listing(shape, path, sorted(names))
    return site, newest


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

    def test_fields_keep_the_published_and_review_rules(self):
        faults = []
        for name, document in self.winget.items():
            for kind, path, rule, argument in WINGET_RULES + WINGET_REVIEW_RULES:
                if kind in ("*", document["ManifestType"]):
                    faults += [f"{name}: {fault}" for fault in broken(document, path, rule, argument)]
        for path, rule, argument in SCOOP_RULES:
            faults += [f"scoop: {fault}" for fault in broken(self.scoop, path, rule, argument)]
        self.assertEqual(faults, [])

    def test_rules_catch_what_breaks_them(self):
        # The rules' own negative control: one fault of each kind is reported.
        bad = {"PackageIdentifier": "NoDot", "PackageVersion": "1/1", "ManifestVersion": "1.10",
               "InstallerType": "setup", "ExpectedReturnCodes": [{"InstallerReturnCode": 0}],
               "InstallModes": ["interactive", "silent"],
               "AppsAndFeaturesEntries": [{"DisplayVersion": "1/1"}],
               "Installers": [{"InstallerUrl": "ftp://example.org/x.exe", "InstallerSha256": "00"}]}
        faults = [f for kind, path, rule, arg in WINGET_RULES + WINGET_REVIEW_RULES if kind in ("*", "installer")
                  for f in broken(bad, path, rule, arg)]
        faults += [f for kind, path, rule, arg in WINGET_REVIEW_RULES if kind == "defaultLocale"
                   for f in broken({"License": "Freeware"}, path, rule, arg)]
        faults += [f for path, rule, arg in SCOOP_RULES for f in broken({"version": "1", "url": "x"}, path, rule, arg)]
        for words in ("PackageIdentifier 'NoDot'", "PackageVersion '1/1'", "ManifestVersion '1.10'",
                      "InstallerType 'setup'", "InstallerReturnCode 0", "InstallerUrl 'ftp:",
                      "InstallerSha256 '00'", "Architecture is missing", "InstallModes lacks ['silentWithProgress']",
                      "DisplayVersion '1/1' repeats PackageVersion", "License 'Freeware' is not 'Proprietary'",
                      "PublisherUrl is missing", "homepage is missing"):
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

    def test_declared_rights_are_those_the_installer_asks_for(self):
        # One NSIS installer serves both scopes: what it requests when it starts must suit each.
        nsis = [i for i in self.installer["Installers"]
                if i.get("InstallerType", self.installer["InstallerType"]) == "nullsoft"]
        name = nsis[0]["InstallerUrl"].rsplit("/", 1)[1]
        level = requested_level(self.folder / name)
        self.assertEqual(level, "asInvoker", "the installer asks for more than its user's rights")
        self.assertEqual(elevation_faults(nsis, level), [])
        self.assertEqual({i["Scope"]: i.get("ElevationRequirement") for i in nsis},
                         {"user": None, "machine": "elevatesSelf"})
        # The control: an installer that asks an administrator for rights at once breaks the user scope.
        self.assertEqual(elevation_faults(nsis, "highestAvailable"),
                         ["user installer: ElevationRequirement None, but it requests highestAvailable"])

    def test_msi_help_link_is_the_home_page(self):
        # The MSI's entry and the manifests take the home page from the same setting.
        msi = self.folder / f"Vevedozaduzud-{Options.version}-win32.msi"
        [locale] = [d for d in self.winget.values() if d["ManifestType"] == "defaultLocale"]
        self.assertEqual(msi_properties(msi).get("ARPHELPLINK"), locale["PackageUrl"])

    def test_scoop_shortcut_is_the_program_in_the_zip(self):
        name = self.scoop["url"].rsplit("/", 1)[1]
        with zipfile.ZipFile(self.folder / name) as archive:
            names = archive.namelist()
        for program, *_ in self.scoop["shortcuts"]:
            self.assertIn(f"{self.scoop['extract_dir']}/{program}", names)

    def test_scoop_finds_the_newest_version_on_every_server(self):
        # This release's manifest, and one for an address where all versions share a folder,
        # against servers holding 1.1.0, 1.2.0, 1.9.9 and 1.10.0, each listing its folders in
        # its own way. The control: the listing read with a version pattern, first or last match.
        latest_text = (self.folder / "manifests" / "latest.txt").read_text(encoding="utf-8")
        shared = self.scoop_for("https://downloads.example.org/vevedozaduzud/files")
        zip_pattern = re.escape(self.scoop["url"].rsplit("/", 1)[1]).replace(re.escape(Options.version), r"([\d.]+)")
        for layout, scoop, pattern in (("folder per version", self.scoop, r"([\d.]+)/"),
                                       ("one folder", shared, zip_pattern)):
            for shape in LISTING_SHAPES:
                with self.subTest(layout=layout, shape=shape):
                    site, newest = published_site(scoop, latest_text, Options.version, shape)
                    found = checkver_answer(scoop["checkver"], site)
                    listing_address = scoop["autoupdate"]["url"].split("$version")[0].rsplit("/", 1)[0] + "/"
                    by_listing = [checkver_answer({"url": listing_address, "regex": pattern, "reverse": r}, site)
                                  for r in (False, True)]
                    print(f"{layout}, {shape}: checkver {found}; the listing read with {pattern}: first match "
                          f"{by_listing[0]}, last {by_listing[1]}", file=sys.stderr)
                    self.assertEqual(found, newest)
                    self.assertIn(scoop["autoupdate"]["url"].replace("$version", found), site)
                    self.assertNotIn(newest, by_listing, "the control found the newest: the listings prove nothing")
        # A later version's files sit where this one's do, with its number wherever this has its own.
        update = self.scoop["autoupdate"]
        for version in (Options.version, "9.8.7"):
            self.assertEqual(update["url"].replace("$version", version),
                             self.scoop["url"].replace(Options.version, version))
            self.assertEqual(update["extract_dir"].replace("$version", version),
                             self.scoop["extract_dir"].replace(Options.version, version))

    def scoop_for(self, release_url):
        """The Scoop manifest this build would write for another address."""
        name = self.scoop["url"].rsplit("/", 1)[1]
        return scoop_manifest(types.SimpleNamespace(
            zip=str(self.folder / name), version=Options.version, release_url=release_url,
            summary_en=self.scoop["description"], homepage=self.scoop["homepage"],
            program=self.scoop["shortcuts"][0][0], package_name=self.scoop["shortcuts"][0][1]))

    def test_release_notes_are_this_versions_changelog_entry(self):
        [(version, _, notes)] = changelog_entries(Path(Options.changelog).read_text(encoding="utf-8"))[:1]
        self.assertEqual(version, Options.version)
        # The manifest joins the changelog's wrapped lines: compare the words.
        expected = {locale: text.split() for locale, text in notes_by_locale(notes).items()}
        self.assertIn("Dodano", expected["pl-PL"])
        for name, document in self.winget.items():
            if "ReleaseNotes" in document:
                self.assertEqual(document["ReleaseNotes"].split(), expected[document["PackageLocale"]], name)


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
            self.assertEqual(polish_faults(notes), [], f"the entry of {version}")
        dates = [date for _, date, _ in entries]
        self.assertEqual(dates, sorted(dates, reverse=True), "entries are not newest first")
        versions = [tuple(map(int, v.split("."))) for v, _, _ in entries]
        self.assertEqual(versions, sorted(set(versions), reverse=True), "versions not newest first, or twice")


def categories(text):
    """[(category, number of items)] of one language's part of an entry."""
    found = []
    for line in text.splitlines():
        if line.startswith("### "):
            found.append([line[4:].strip(), 0])
        elif line.startswith("- ") and found:
            found[-1][1] += 1
    return [tuple(pair) for pair in found]


def polish_faults(notes):
    """How an entry's Polish part fails to mirror its English one: the same categories, in Polish,
    in the same order, with as many items each."""
    parts = notes_by_locale(notes)
    if not parts["pl-PL"]:
        return [f"no {POLISH_HEADING!r} part"]
    want = [(POLISH_CATEGORIES.get(name, f"? ({name})"), count) for name, count in categories(parts["en-US"])]
    have = categories(parts["pl-PL"])
    if not want:
        return ["no English category"]
    return [] if have == want else [f"Polish categories {have}, expected {want} (#### headings)"]


class WithoutAddress(unittest.TestCase):
    """cpack without a release address or home page, or with an unsafe one: no manifests, not
    even an earlier build's, and one line that says why."""

    HOME = "https://www.example.org/vevedozaduzud/"
    RELEASE = "https://downloads.example.org/vevedozaduzud/1.0.0"
    # (release address, home page, home page from the environment over a good configured one,
    #  exit status, message)
    CASES = [("", HOME, False, 0, "No winget or Scoop manifests: VEVEDOZADUZUD_RELEASE_URL is not set"),
             (RELEASE, "", False, 0, "No winget or Scoop manifests: VEVEDOZADUZUD_HOMEPAGE_URL is not set"),
             ("http://downloads.example.org/vevedozaduzud", HOME, False, 1, "the release address must be https"),
             (RELEASE, "http://www.example.org/", False, 1, "the home page must be https"),
             (RELEASE, "http://www.example.org/", True, 1, "the home page must be https")]

    def test_no_manifests(self):
        base = {k: v for k, v in os.environ.items()
                if k not in ("VEVEDOZADUZUD_RELEASE_URL", "VEVEDOZADUZUD_HOMEPAGE_URL")}
        for address, homepage, from_environment, status, says in self.CASES:
            with self.subTest(address=address, homepage=homepage, environment=from_environment), \
                    tempfile.TemporaryDirectory() as folder:
                stale = Path(folder) / "manifests" / "scoop" / "vevedozaduzud.json"
                stale.parent.mkdir(parents=True)
                stale.write_text("{}")  # an earlier build's, naming packages being replaced
                env, defines = dict(base), ["-D", f"CPACK_RELEASE_URL={address}"]
                if from_environment:
                    env["VEVEDOZADUZUD_HOMEPAGE_URL"] = homepage
                    defines += ["-D", "CPACK_RELEASE_HOMEPAGE=https://configured.example.org/"]
                else:
                    defines += ["-D", f"CPACK_RELEASE_HOMEPAGE={homepage}"]
                run = subprocess.run([Options.cpack, "--config", Options.config, "-B", folder, *defines],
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
