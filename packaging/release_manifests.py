#!/usr/bin/python3
"""Writes the winget and Scoop manifests of a release from its packages: the hashes are the
files' own, and the Add/Remove Programs values come from the sources the installer is built
from, so the manifests cannot drift from what they describe."""

import argparse
import hashlib
import json
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import yaml

WINGET_MANIFEST_VERSION = "1.10.0"
SCHEMA = "https://aka.ms/winget-manifest.{}." + WINGET_MANIFEST_VERSION + ".schema.json"
DEFAULT_LOCALE = "en-US"
# The installer's languages, by the winget locale whose users see them.
NSIS_LANGUAGES = {"en-US": "LANG_ENGLISH", "pl-PL": "LANG_POLISH"}
# The project states no licence of its own: winget's word for that is Proprietary; Scoop's
# Freeware ("free to use") is what its own definitions offer for it.
WINGET_LICENSE = "Proprietary"
SCOOP_LICENSE = "Freeware"
# The installer's scopes: the switch that chooses each, and the rights it needs. Per user it
# runs with the rights of whoever starts it; for all users it asks for elevation itself (runas)
# when not yet elevated.
SCOPES = (("user", "/CurrentUser", None), ("machine", "/AllUsers", "elevatesSelf"))
# winget passes a nullsoft installer nothing for interactive and its default /S for both silent
# modes: NSIS has no mode that shows progress without asking. A folder is taken by /D=, last and
# unquoted.
INSTALL_MODES = ["interactive", "silent", "silentWithProgress"]
INSTALL_LOCATION = "/D=<INSTALLPATH>"
# Windows' ERROR_SHARING_VIOLATION: the installer's answer when the program is still running.
PACKAGE_IN_USE = 32
# Scoop's update check reads the newest version's number from a file at a fixed address: no
# listing of a web server sorts 1.10.0 after 1.9.9. The file holds the number and a line feed.
LATEST_FILE = "latest.txt"
LATEST_PATTERN = r"^(\d+(?:\.\d+)*)\s*$"
# The Polish part of a changelog entry, and the categories of Keep a Changelog in Polish.
POLISH_HEADING = "### Po polsku"
POLISH_CATEGORIES = {"Added": "Dodano", "Changed": "Zmieniono", "Deprecated": "Wycofywane",
                     "Removed": "Usunięto", "Fixed": "Poprawiono", "Security": "Bezpieczeństwo"}


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def changelog_entries(text):
    """The released entries of a Keep-a-Changelog file, newest first: [(version, date, notes)]."""
    heading = re.compile(r"^## \[([^\]]+)\](?: - (\d{4}-\d{2}-\d{2}))?[ \t]*$", re.MULTILINE)
    found = list(heading.finditer(text))
    entries = []
    for match, following in zip(found, found[1:] + [None]):
        if match.group(1).casefold() == "unreleased":
            continue
        end = following.start() if following else len(text)
        entries.append((match.group(1), match.group(2), text[match.end():end].strip()))
    return entries


def notes_by_locale(notes):
    """{locale: notes} of one entry: the English part, and the Polish one after POLISH_HEADING,
    whose "####" categories become "###" like the English ones."""
    english, marker, polish = notes.partition(POLISH_HEADING + "\n")
    polish = re.sub(r"^####(?= )", "###", polish, flags=re.MULTILINE)
    return {"en-US": english.strip(), "pl-PL": polish.strip() if marker else ""}


def release_notes(changelog, version):
    """{locale: notes} of `version`, which must be the changelog's latest release; and its date."""
    entries = changelog_entries(Path(changelog).read_text(encoding="utf-8"))
    if not entries:
        raise SystemExit(f"{changelog}: no released version")
    latest, date, notes = entries[0]
    if latest != version:
        raise SystemExit(f"{changelog}: the latest entry is {latest}, the build's version {version}")
    if not date or not notes:
        raise SystemExit(f"{changelog}: the entry of {version} has no date or no notes")
    by_locale = notes_by_locale(notes)
    for language in NSIS_LANGUAGES:
        if not by_locale.get(language):
            raise SystemExit(f"{changelog}: the entry of {version} has no notes for {language}"
                             f" (the Polish ones follow a line {POLISH_HEADING!r})")
    return {language: unwrapped(text) for language, text in by_locale.items()}, date


def unwrapped(markdown):
    """The notes with each list item on one line: package managers wrap text themselves."""
    lines = []
    for line in markdown.splitlines():
        if line.startswith("  ") and line.strip() and lines and lines[-1].strip():
            lines[-1] += " " + line.strip()
        else:
            lines.append(line)
    return "\n".join(lines)


def nsis_texts(path):
    """{(name, language): text} of the LangString lines of an NSIS include (UTF-8)."""
    line = re.compile(r'^LangString\s+(\w+)\s+\$\{(\w+)\}\s+"((?:[^"$]|\$\\.|\$\$|\$\(\^?\w+\))*)"\s*$')
    escapes = {'$\\"': '"', "$\\r": "\r", "$\\n": "\n", "$\\t": "\t", "$$": "$"}
    texts = {}
    for raw in Path(path).read_text(encoding="utf-8-sig").splitlines():
        match = line.match(raw)
        if match:
            value = re.sub(r"\$\\.|\$\$", lambda m: escapes.get(m.group(0), m.group(0)), match.group(3))
            texts[(match.group(1), match.group(2))] = value
    return texts


def entry_text(texts, name, language):
    """A text the installer writes into its Add/Remove Programs entry, in `language`."""
    try:
        value = texts[(name, NSIS_LANGUAGES[language])]
    except KeyError:
        raise SystemExit(f"the installer's texts have no {name} in {NSIS_LANGUAGES[language]}") from None
    if "$" in value:
        raise SystemExit(f"{name} refers to other NSIS values: {value!r}")
    return value


def zip_folder(path):
    """The one folder at the top of the ZIP, which Scoop unpacks."""
    with zipfile.ZipFile(path) as archive:
        tops = {name.split("/")[0] for name in archive.namelist()}
    if len(tops) != 1:
        raise SystemExit(f"{path}: not one folder at the top but {sorted(tops)}")
    return tops.pop()


def https_address(what, address):
    if not re.match(r"^https://[^/\s]+[^\s]*$", address):
        raise SystemExit(f"{what} must be https: {address!r}")
    return address


def download_address(release_url, package):
    return https_address("the release address", release_url).rstrip("/") + "/" + Path(package).name


def update_addresses(release_url, version):
    """Scoop's view of later versions, on the pattern of this release's address: where a folder
    of the address names the version, other versions sit in sibling folders and the newest
    version's number in LATEST_FILE beside them; otherwise all versions' files share one folder,
    LATEST_FILE with them. Returns (folder of any version, address of LATEST_FILE)."""
    parts = release_url.rstrip("/").split("/")
    for index in range(3, len(parts)):
        if parts[index] in (version, "v" + version):
            pattern = "/".join(parts[:index] + [parts[index].replace(version, "$version")] + parts[index + 1:])
            return pattern, "/".join(parts[:index] + [LATEST_FILE])
    return "/".join(parts), "/".join(parts + [LATEST_FILE])


def msi_properties(path):
    """{property: value} of an MSI's Property table, read with msiinfo (msitools)."""
    table = subprocess.run(["msiinfo", "export", str(path), "Property"], capture_output=True,
                           text=True, encoding="utf-8", check=True).stdout
    # Three header lines: the columns, their types, the table's name and key.
    return dict(line.split("\t", 1) for line in table.splitlines()[3:] if "\t" in line)


# How an MSI takes a folder: its program folder is the public property INSTALLDIR.
MSI_INSTALL_LOCATION = 'INSTALLDIR="<INSTALLPATH>"'


def wix_installer(o):
    """The MSI's installer entry: per machine, with the codes and entry values the MSI holds."""
    properties = msi_properties(o.msi)
    entry = {"DisplayName": properties["ProductName"], "Publisher": properties["Manufacturer"],
             "DisplayVersion": properties["ProductVersion"], "ProductCode": properties["ProductCode"],
             "UpgradeCode": properties["UpgradeCode"]}
    if entry["DisplayVersion"] == o.version:  # winget knows it already: winget-pkgs asks to leave it out
        del entry["DisplayVersion"]
    return {"Architecture": "x86", "InstallerType": "wix", "Scope": "machine",
            "InstallerUrl": download_address(o.release_url, o.msi),
            "InstallerSha256": sha256(o.msi).upper(),
            "InstallerSwitches": {"InstallLocation": MSI_INSTALL_LOCATION},
            "ElevationRequirement": "elevationRequired",
            "ProductCode": properties["ProductCode"],
            "AppsAndFeaturesEntries": [entry]}


def winget_manifests(o, notes, date):
    """{file name: (manifest type, content)} of the multi-file winget manifest."""
    texts = nsis_texts(o.installer_texts)
    identity = {"PackageIdentifier": o.identifier, "PackageVersion": o.version}
    entries = []
    for language in NSIS_LANGUAGES:
        # The entry's DisplayVersion is the package's version, which winget knows already:
        # winget-pkgs asks to leave it out then.
        entry = {"DisplayName": entry_text(texts, "DisplayName", language),
                 "Publisher": entry_text(texts, "Publisher", language),
                 "ProductCode": o.product_code}
        if entry not in entries:
            entries.append(entry)
    installer_url = download_address(o.release_url, o.installer)
    installer_hash = sha256(o.installer).upper()
    installers = []
    for scope, switch, elevation in SCOPES:
        installer = {"Architecture": "x86", "Scope": scope,
                     "InstallerUrl": installer_url, "InstallerSha256": installer_hash,
                     "InstallerSwitches": {"Custom": switch}}
        if elevation:
            installer["ElevationRequirement"] = elevation
        installers.append(installer)
    installers.append(wix_installer(o))
    installer = {**identity,
                 "InstallerType": "nullsoft",
                 "InstallModes": INSTALL_MODES,
                 "InstallerSwitches": {"InstallLocation": INSTALL_LOCATION},
                 "ExpectedReturnCodes": [{"InstallerReturnCode": PACKAGE_IN_USE,
                                          "ReturnResponse": "packageInUse"}],
                 "UpgradeBehavior": "install",
                 "ProductCode": o.product_code,
                 "ReleaseDate": date,
                 "AppsAndFeaturesEntries": entries,
                 "Installers": installers}

    def locale(language, kind, summary):
        return kind, {**identity, "PackageLocale": language,
                      "Publisher": entry_text(texts, "Publisher", language),
                      "PublisherUrl": o.homepage,
                      "PackageName": o.package_name,
                      "PackageUrl": o.homepage,
                      "License": WINGET_LICENSE, "ShortDescription": summary,
                      "ReleaseNotes": notes[language]}

    base = o.identifier
    return {
        f"{base}.yaml": ("version", {**identity, "DefaultLocale": DEFAULT_LOCALE}),
        f"{base}.installer.yaml": ("installer", installer),
        f"{base}.locale.en-US.yaml": locale("en-US", "defaultLocale", o.summary_en),
        f"{base}.locale.pl-PL.yaml": locale("pl-PL", "locale", o.summary_pl),
    }


def scoop_manifest(o):
    folder = zip_folder(o.zip)
    name = Path(o.zip).name
    if o.version not in name or o.version not in folder:
        raise SystemExit(f"{name}: the version {o.version} is not in its name and folder")
    pattern, latest = update_addresses(o.release_url, o.version)
    manifest = {"version": o.version, "description": o.summary_en, "homepage": o.homepage}
    manifest.update({
        "license": SCOOP_LICENSE,
        "url": download_address(o.release_url, o.zip),
        "hash": sha256(o.zip),
        "extract_dir": folder,
        "shortcuts": [[o.program, o.package_name]],
        "checkver": {"url": latest, "regex": LATEST_PATTERN},
        "autoupdate": {"url": f"{pattern}/{name.replace(o.version, '$version')}",
                       "extract_dir": folder.replace(o.version, "$version"),
                       "hash": {"url": "$baseurl/SHA256SUMS"}},
    })
    return manifest


class _Dumper(yaml.SafeDumper):
    """Writes texts of several lines as literal blocks, as people write them."""


_Dumper.add_representer(str, lambda dumper, text: dumper.represent_scalar(
    "tag:yaml.org,2002:str", text, style="|" if "\n" in text else None))


def write_yaml(path, kind, content):
    body = yaml.dump({**content, "ManifestType": kind, "ManifestVersion": WINGET_MANIFEST_VERSION},
                          Dumper=_Dumper, sort_keys=False, allow_unicode=True, width=100)
    path.write_text(f"# yaml-language-server: $schema={SCHEMA.format(kind)}\n{body}", encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--release-url", "--version", "--zip", "--installer", "--changelog",
                   "--installer-texts", "--identifier", "--package-name", "--program",
                   "--product-code", "--summary-en", "--summary-pl", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--homepage", required=True, help="the project's home page (https)")
    parser.add_argument("--msi", required=True, help="the release's MSI, for winget's wix entry")
    o = parser.parse_args()
    https_address("the home page", o.homepage)
    notes, date = release_notes(o.changelog, o.version)

    # Everything is worked out before anything is written: a fault leaves no manifests.
    winget_files = winget_manifests(o, notes, date)
    scoop = scoop_manifest(o)
    latest = scoop["checkver"]["url"]
    out = Path(o.out)
    (out / LATEST_FILE).unlink(missing_ok=True)
    for folder in ("winget", "scoop"):  # an earlier release's files must not stay beside these
        shutil.rmtree(out / folder, ignore_errors=True)
        (out / folder).mkdir(parents=True)
    for name, (kind, content) in winget_files.items():
        write_yaml(out / "winget" / name, kind, content)
    (out / "scoop" / f"{o.package_name.lower()}.json").write_text(
        json.dumps(scoop, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")
    (out / LATEST_FILE).write_text(o.version + "\n", encoding="utf-8")
    print(f"manifests of {o.version} for {o.release_url} in {out}")
    print(f"Scoop finds new versions in {latest}: upload {out / LATEST_FILE} there after the"
          " packages, unless a higher version is already published")
    return 0


if __name__ == "__main__":
    sys.exit(main())
