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
LICENSE = "Freeware"  # the project states no licence of its own
# Installer switches: the scopes the installer knows, and how it takes a folder (last, unquoted).
SCOPES = (("user", "/CurrentUser"), ("machine", "/AllUsers"))
INSTALL_LOCATION = "/D=<INSTALLPATH>"
# Windows' ERROR_SHARING_VIOLATION: the installer's answer when the program is still running.
PACKAGE_IN_USE = 32
VERSION_PATTERN = r"([\d.]+)"  # a version as Scoop's checkver captures it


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


def release_notes(changelog, version):
    """The notes of `version`, which must be the changelog's latest release; and its date."""
    entries = changelog_entries(Path(changelog).read_text(encoding="utf-8"))
    if not entries:
        raise SystemExit(f"{changelog}: no released version")
    latest, date, notes = entries[0]
    if latest != version:
        raise SystemExit(f"{changelog}: the latest entry is {latest}, the build's version {version}")
    if not date or not notes:
        raise SystemExit(f"{changelog}: the entry of {version} has no date or no notes")
    return unwrapped(notes), date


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


def download_address(release_url, package):
    if not re.match(r"^https://[^/\s]+", release_url):
        raise SystemExit(f"the release address must be https: {release_url!r}")
    return release_url.rstrip("/") + "/" + Path(package).name


def update_addresses(release_url, version, package):
    """Scoop's view of later versions, on the pattern of this release's address: where a folder
    of the address names the version, other versions sit in sibling folders, found in their
    parent's listing; otherwise all versions' files share one folder, found in its listing.
    Returns (folder of any version, listing to read, pattern of a version in that listing)."""
    number = version.replace(".", r"\.")
    parts = release_url.rstrip("/").split("/")
    for index in range(3, len(parts)):
        if parts[index] in (version, "v" + version):
            pattern = "/".join(parts[:index] + [parts[index].replace(version, "$version")] + parts[index + 1:])
            found = parts[index].replace(version, VERSION_PATTERN) + "/"
            return pattern, "/".join(parts[:index]) + "/", found
    found = Path(package).name.replace(".", r"\.").replace(number, VERSION_PATTERN)
    return "/".join(parts), "/".join(parts) + "/", found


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
        entry = {"DisplayName": entry_text(texts, "DisplayName", language),
                 "Publisher": entry_text(texts, "Publisher", language),
                 "DisplayVersion": o.version,
                 "ProductCode": o.product_code}
        if entry not in entries:
            entries.append(entry)
    installer_url = download_address(o.release_url, o.installer)
    installer_hash = sha256(o.installer).upper()
    installers = []
    for scope, switch in SCOPES:
        installer = {"Architecture": "x86", "Scope": scope,
                     "InstallerUrl": installer_url, "InstallerSha256": installer_hash,
                     "InstallerSwitches": {"Custom": switch}}
        if scope == "machine":
            installer["ElevationRequirement"] = "elevationRequired"
        installers.append(installer)
    installers.append(wix_installer(o))
    installer = {**identity,
                 "InstallerType": "nullsoft",
                 "InstallModes": ["interactive", "silent"],
                 "InstallerSwitches": {"InstallLocation": INSTALL_LOCATION},
                 "ExpectedReturnCodes": [{"InstallerReturnCode": PACKAGE_IN_USE,
                                          "ReturnResponse": "packageInUse"}],
                 "UpgradeBehavior": "install",
                 "ProductCode": o.product_code,
                 "ReleaseDate": date,
                 "AppsAndFeaturesEntries": entries,
                 "Installers": installers}

    def locale(language, kind, summary):
        content = {**identity, "PackageLocale": language,
                   "Publisher": entry_text(texts, "Publisher", language),
                   "PackageName": o.package_name}
        if o.homepage:
            content["PackageUrl"] = o.homepage
        content.update({"License": LICENSE, "ShortDescription": summary, "ReleaseNotes": notes})
        return kind, content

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
    pattern, listing, found = update_addresses(o.release_url, o.version, o.zip)
    manifest = {"version": o.version, "description": o.summary_en}
    if o.homepage:
        manifest["homepage"] = o.homepage
    manifest.update({
        "license": LICENSE,
        "url": download_address(o.release_url, o.zip),
        "hash": sha256(o.zip),
        "extract_dir": folder,
        "shortcuts": [[o.program, o.package_name]],
        "checkver": {"url": listing, "regex": found},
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
    parser.add_argument("--homepage", default="")
    parser.add_argument("--msi", required=True, help="the release's MSI, for winget's wix entry")
    o = parser.parse_args()
    notes, date = release_notes(o.changelog, o.version)

    # Everything is worked out before anything is written: a fault leaves no manifests.
    winget_files = winget_manifests(o, notes, date)
    scoop = scoop_manifest(o)
    out = Path(o.out)
    for folder in ("winget", "scoop"):  # an earlier release's files must not stay beside these
        shutil.rmtree(out / folder, ignore_errors=True)
        (out / folder).mkdir(parents=True)
    for name, (kind, content) in winget_files.items():
        write_yaml(out / "winget" / name, kind, content)
    (out / "scoop" / f"{o.package_name.lower()}.json").write_text(
        json.dumps(scoop, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")
    print(f"manifests of {o.version} for {o.release_url} in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
