#!/usr/bin/python3
"""WinVerifyTrust's answers under Wine for the signed release (made by packages.signed): the
program, the installer, the uninstaller the installer writes, the timestamped build; a copy with
one byte changed, and the unsigned build. Wine does not check the chain's root; osslsigncode
checks the uninstaller against the test CA."""

import argparse
import getpass
import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from wine_session import Config, add_session_arguments, configure, started_session, tail

NAME = "Vevedozaduzud"
SIGNED = 0x00000000
TRUST_E_BAD_DIGEST = 0x80096010
TRUST_E_NOSIGNATURE = 0x800B0100
INSTALL_LIMIT = 300


class Paths:
    probe = None
    signed = None
    unsigned_exe = None


def one_byte_changed(data):
    data = bytearray(data)
    data[0x600] ^= 0x01
    return bytes(data)


class Signatures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = started_session(Config)
        cls.drive = cls.session.prefix / "drive_c"
        checks = cls.drive / "checks"
        checks.mkdir()
        signed = Path(Paths.signed)
        for name in ("key-program.exe", "key-setup.exe", "stamped-program.exe", "stamped-setup.exe"):
            shutil.copyfile(signed / name, checks / name)
        for name in ("key-program.exe", "key-setup.exe"):
            (checks / f"changed-{name}").write_bytes(one_byte_changed((signed / name).read_bytes()))
        shutil.copyfile(Paths.unsigned_exe, checks / "unsigned.exe")
        cls.installed = cls.drive / "users" / getpass.getuser() / "AppData" / "Local" / "Programs" / NAME
        status = cls.session.run([str(checks / "key-setup.exe"), "/S", "/CurrentUser"], INSTALL_LIMIT)
        if status != 0:
            raise AssertionError(f"the signed installer failed: {status}")

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def answers(self, files):
        """{file: WinVerifyTrust's answer} for files under drive C:."""
        windows = ["C:\\" + str(f.relative_to(self.drive)).replace("/", "\\") for f in files]
        status, log = self.session._run("trust_probe", [self.session.wine, str(Path(Paths.probe).resolve()), *windows],
                                        120)
        self.assertEqual(status, 0, tail(log))
        found = dict(
            (path, int(code, 16))
            for code, path in re.findall(r"^0x([0-9A-F]{8}) (.+?)\r?$", log.read_text(errors="replace"), re.M))
        return {f: found.get(w) for f, w in zip(files, windows)}

    def test_win_verify_trust(self):
        checks = self.drive / "checks"
        cases = (  # (what, file, answer)
            ("program from the ZIP", checks / "key-program.exe", SIGNED),
            ("installer", checks / "key-setup.exe", SIGNED),
            ("installed program", self.installed / f"{NAME}.exe", SIGNED),
            ("uninstaller the installer wrote", self.installed / "Uninstall.exe", SIGNED),
            ("timestamped program", checks / "stamped-program.exe", SIGNED),
            ("timestamped installer", checks / "stamped-setup.exe", SIGNED),
            ("program, one byte changed", checks / "changed-key-program.exe", TRUST_E_BAD_DIGEST),
            ("installer, one byte changed", checks / "changed-key-setup.exe", TRUST_E_BAD_DIGEST),
            ("unsigned build", checks / "unsigned.exe", TRUST_E_NOSIGNATURE),
        )
        answers = self.answers([f for _, f, _ in cases])
        for what, path, expected in cases:
            with self.subTest(what):
                answer = "no answer" if answers[path] is None else f"{answers[path]:#010x}"
                print(f"{what}: {answer}", file=sys.stderr)
                self.assertEqual(answer, f"{expected:#010x}")

    def test_uninstaller_chain_ends_at_the_test_ca(self):
        uninstaller = self.installed / "Uninstall.exe"
        pki = Path(Paths.signed) / "pki"
        for ca, passes in ((pki / "test-ca.pem", True), (pki / "other-ca.pem", False)):
            with self.subTest(ca.name):
                proc = subprocess.run([os.environ.get("OSSLSIGNCODE", "osslsigncode"), "verify", "-CAfile", str(ca), "-in", str(uninstaller)],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                self.assertEqual(proc.returncode == 0, passes, proc.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--probe", "--signed", "--unsigned-exe"):
        parser.add_argument(option, required=True)
    add_session_arguments(parser)
    opts, rest = parser.parse_known_args()
    Paths.probe, Paths.signed, Paths.unsigned_exe = opts.probe, opts.signed, opts.unsigned_exe
    configure(opts, exe=opts.unsigned_exe)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
