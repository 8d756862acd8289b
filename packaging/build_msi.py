#!/usr/bin/env python3
"""Builds the release's Windows Installer package from the staged program, with Debian's wixl.

Every workaround for wixl (0.101) lives here, each with the reason it is needed:
- Non-ASCII text crashes wixl (SIGSEGV while it commits the database): the source it gets is
  ASCII, with placeholders; msibuild then writes the Polish texts into the tables.
- wixl ignores Product/@Codepage and leaves the database without one, so Polish letters would
  be stored wrong (msibuild crashed on them): `_ForceCodepage` 1250 is imported first.
- wixl ignores Package/@Languages and writes the template "Intel;1033", a random package code
  and the current time: `msibuild -s` writes the template "Intel;1045" and a package code
  derived from the contents, and msitools run under a clock held at the commit's time
  (libfaketime; wixl ignores SOURCE_DATE_EPOCH).
- The cabinet stores the files' times: the payload is copied and given the commit's time.
- wixl rejects <?define?> and <?ifndef?>: the source is written here, with what varies (version,
  codes, the optional help link) filled in.
- wixl finds no source file given by an absolute path: it runs in the folder that holds them.
- wixl ignores MajorUpgrade/@AllowSameVersionUpgrades: the product code follows the version, so
  a rebuild of one version is the same product and a new version is a new one.
- wixl rejects a Condition under Feature or Component: the Startup shortcut is a feature of its
  own, which ADDLOCAL=Program leaves out without a condition.
- wixl writes Root="HKMU" as 4 where Windows Installer wants -1: the package is per machine only,
  and the shortcuts' key paths say HKLM.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import time
import uuid
from xml.sax.saxutils import quoteattr

# Never changes: Windows Installer recognises every version of the program by it.
UPGRADE_CODE = "{96FAA31E-1B90-4577-9825-9E2F24F15DCA}"
# Windows Installer's language and code page for Polish.
LANGUAGE = 1045
CODEPAGE = 1250

PROGRAM = "Vevedozaduzud.exe"
README = "README.txt"
SHORTCUT = "Vevedozaduzud"
# The program's own key: the shortcuts' key paths and the folder chosen at install time.
OWN_KEY = "Software\\v_u\\Vevedozaduzud"
# The Add/Remove Programs name, as the Polish installer writes it (ASCII, so wixl takes it).
PRODUCT = "Vevedozaduzud (komunikat dnia)"

# The texts of the package in Polish, as the Polish installer words them; the ASCII ones given
# to wixl are only placeholders, replaced by key.
POLISH = {
    "program_feature": "Vevedozaduzud (wymagany)",
    "startup_feature": "Pokazuj komunikat przy każdym logowaniu",
    "shortcut": "Pokazuje komunikat dnia o rocznicach lotów kosmicznych i rojach meteorów",
    "downgrade": "Zainstalowana jest już nowsza wersja programu Vevedozaduzud. "
                 "Aby zainstalować tę wersję, najpierw usuń nowszą.",
}


def guid(name):
    """A code of this package derived from a name: the same name always gives the same code."""
    return "{%s}" % str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), name)).upper()


def product_code(version):
    """A new product for each version; two builds of one version agree."""
    return guid("product " + version)


def shortcut(folder, component, also=""):
    """A shortcut to the program in `folder`, in a component of its own whose key path is a
    value under the program's own key (a shortcut cannot be one); `also` adds to it."""
    return f"""      <Directory Id="{folder}">
        <Component Id="{component}" Guid="{guid('component ' + component)}">
          <Shortcut Id="{component}" Name="{SHORTCUT}" Description="@shortcut@"
                    Target="[INSTALLDIR]{PROGRAM}" WorkingDirectory="INSTALLDIR" />
          <RegistryValue Root="HKLM" Key="{OWN_KEY}" Name="{component}" Type="integer" Value="1"
                         KeyPath="yes" />{also}
        </Component>
      </Directory>"""


def wxs(version, code, help_link, payload, icon):
    """The package's source, ASCII only, with placeholders where the Polish texts go."""
    attr = quoteattr
    help_property = ""
    if help_link:
        help_property = '<Property Id="ARPHELPLINK" Value=%s />' % attr(help_link)
    program = payload + "/" + PROGRAM
    remembered_folder = f"""
          <RegistryValue Root="HKLM" Key="{OWN_KEY}" Name="InstallDir" Type="string"
                         Value="[INSTALLDIR]" />"""
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id={attr(code)} Name="{PRODUCT}" Language="{LANGUAGE}" Version="{version}"
           Manufacturer="v_u" UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="{PRODUCT}" Manufacturer="v_u" />
    <MediaTemplate EmbedCab="yes" />
    <MajorUpgrade DowngradeErrorMessage="@downgrade@" />
    <Icon Id="globe.ico" SourceFile={attr(icon)} />
    <Property Id="ARPPRODUCTICON" Value="globe.ico" />
    <!-- A folder chosen at install time (INSTALLDIR=...) is kept in the registry and read back,
         so that a removal, repair or upgrade without the switch finds the same folder. -->
    <Property Id="INSTALLDIR">
      <RegistrySearch Id="InstalledFolder" Root="HKLM" Key="{OWN_KEY}" Name="InstallDir"
                      Type="raw" />
    </Property>
    <Property Id="ARPCOMMENTS" Value="@shortcut@" />
    <Property Id="ARPNOMODIFY" Value="1" />
    <Property Id="ARPNOREPAIR" Value="1" />
    {help_property}
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Vevedozaduzud">
          <Component Id="Program" Guid="{guid('component Program')}">
            <File Id="Program" Name="{PROGRAM}" Source={attr(program)} KeyPath="yes" />
          </Component>
          <Component Id="Readme" Guid="{guid('component Readme')}">
            <File Id="Readme" Name="{README}" Source={attr(payload + "/" + README)} KeyPath="yes" />
          </Component>
        </Directory>
      </Directory>
{shortcut("ProgramMenuFolder", "MenuShortcut", remembered_folder)}
{shortcut("StartupFolder", "StartupShortcut")}
    </Directory>
    <Feature Id="Program" Title="@program_feature@" Level="1" Absent="disallow">
      <ComponentRef Id="Program" />
      <ComponentRef Id="Readme" />
      <ComponentRef Id="MenuShortcut" />
    </Feature>
    <Feature Id="Startup" Title="@startup_feature@" Level="1">
      <ComponentRef Id="StartupShortcut" />
    </Feature>
  </Product>
</Wix>
"""


# Where each placeholder lands in the tables wixl writes: (table, column, key column, key).
PLACES = [
    ("Property", "Value", "Property", "ARPCOMMENTS", "shortcut"),
    ("Feature", "Title", "Feature", "Program", "program_feature"),
    ("Feature", "Title", "Feature", "Startup", "startup_feature"),
    ("Shortcut", "Description", "Shortcut", "MenuShortcut", "shortcut"),
    ("Shortcut", "Description", "Shortcut", "StartupShortcut", "shortcut"),
    ("LaunchCondition", "Description", "Condition", "NOT WIX_DOWNGRADE_DETECTED", "downgrade"),
]


def run(*command, cwd=None, clock=None):
    """Runs a tool of msitools; with `clock`, under a clock that stands still at that time."""
    env = None
    if clock is not None:
        env = dict(os.environ, LD_PRELOAD=faketime_library(), TZ="UTC",
                   FAKETIME=time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(clock)))
    result = subprocess.run(command, capture_output=True, text=True, cwd=cwd, env=env)
    if result.returncode != 0:
        sys.exit("%s failed (%d): %s%s" % (command[0], result.returncode, result.stdout, result.stderr))
    return result.stdout


def faketime_library():
    # This machine's own architecture: other architectures' copies may be installed too.
    path = "/usr/lib/%s/faketime/libfaketime.so.1" % sysconfig.get_config_var("MULTIARCH")
    if not os.path.exists(path):
        sys.exit("%s is missing (scripts/install-deps.sh windows)" % path)
    return path


def sql(text):
    return "'" + text.replace("'", "''") + "'"


def polish_texts(msi, clock):
    """Sets the code page to 1250, then replaces the placeholders by the Polish texts."""
    with tempfile.TemporaryDirectory() as folder:
        # An .idt file of this form sets the database's code page (two empty lines, then it).
        idt = os.path.join(folder, "_ForceCodepage.idt")
        with open(idt, "w", encoding="ascii", newline="\r\n") as out:
            out.write("\n\n%d\t_ForceCodepage\n" % CODEPAGE)
        run("msibuild", msi, "-i", idt, clock=clock)
    for table, column, key_column, key, text in PLACES:
        run("msibuild", msi, "-q", "UPDATE `%s` SET `%s` = %s WHERE `%s` = %s"
            % (table, column, sql(POLISH[text]), key_column, sql(key)), clock=clock)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--staged", required=True, help="folder holding the program and README.txt")
    parser.add_argument("--icon", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", type=int, required=True, help="the commit's time, for every time stored")
    parser.add_argument("--help-link", default="", help="the entry's help link (the home page), if any")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    if any(ord(c) > 127 for c in args.help_link):
        sys.exit("the help link must be ASCII (wixl crashes on other letters)")

    with tempfile.TemporaryDirectory() as work:
        payload = os.path.join(work, "payload")
        os.mkdir(payload)
        for name in (PROGRAM, README):
            shutil.copyfile(os.path.join(args.staged, name), os.path.join(payload, name))
            os.utime(os.path.join(payload, name), (args.epoch, args.epoch))
        shutil.copyfile(args.icon, os.path.join(work, "globe.ico"))
        text = wxs(args.version, product_code(args.version), args.help_link, "payload", "globe.ico")
        with open(os.path.join(work, "package.wxs"), "w", encoding="ascii") as out:
            out.write(text)
        msi = os.path.join(work, "package.msi")
        run("wixl", "-a", "x86", "-o", msi, "package.wxs", cwd=work, clock=args.epoch)
        polish_texts(msi, args.epoch)

        # The summary information: title, author, template (platform and Polish) and a package
        # code that changes whenever the package's contents do.
        digest = hashlib.sha256(text.encode("ascii"))
        for name in (PROGRAM, README):
            with open(os.path.join(payload, name), "rb") as f:
                digest.update(f.read())
        package_code = guid("package " + digest.hexdigest())
        run("msibuild", msi, "-s", PRODUCT, "v_u", "Intel;%d" % LANGUAGE, package_code, clock=args.epoch)
        shutil.copyfile(msi, args.out)


if __name__ == "__main__":
    main()
