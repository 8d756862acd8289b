#!/usr/bin/python3
"""Signed release packages, built from the current source with a throw-away CA made here: a key
file, the same key in a SoftHSM2 token, and a build timestamped by a local RFC 3161 server.
Checks them with osslsigncode and leaves them in --out for the Wine test of WinVerifyTrust."""

import argparse
import hashlib
import http.server
import os
import re
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

NAME = "Vevedozaduzud"
SOFTHSM_MODULE = "/usr/lib/softhsm/libsofthsm2.so"
TOKEN_URI = "pkcs11:token=sign;object=cskey;type=private"
PKI_DAYS = "30"


class Opts:
    source = None
    unsigned_exe = None
    out = None
    osslsigncode = None


def run(args, log=None, env=None, cwd=None, check=True):
    """Runs `args`; its output goes to `log` (appended) or is returned."""
    proc = subprocess.run([str(a) for a in args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = proc.stdout.decode(errors="replace")
    if log is not None:
        with open(log, "a") as out:
            out.write(f"$ {' '.join(map(str, args))}\n{output}")
    if check and proc.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} failed ({proc.returncode}):\n{output[-3000:]}")
    return proc.returncode, output


class Pki:
    """A test CA, a code-signing certificate under it (its key encrypted with a password, and
    also held in a SoftHSM2 token behind a PIN), a timestamping certificate, and another CA."""

    def __init__(self, folder):
        self.dir = folder
        folder.mkdir(parents=True)
        ext = folder / "ext.cnf"
        ext.write_text("[leaf]\nbasicConstraints=critical,CA:false\nkeyUsage=critical,digitalSignature\n"
                       "extendedKeyUsage=codeSigning\n"
                       "[tsa]\nbasicConstraints=critical,CA:false\nkeyUsage=critical,digitalSignature\n"
                       "extendedKeyUsage=critical,timeStamping\n")
        self.ca, ca_key = self.make_ca("Test CA")
        self.other_ca, _ = self.make_ca("Other CA")
        self.cert, plain_key = self.make_leaf("Test signer", "leaf", ca_key, ext)
        self.tsa_cert, self.tsa_key = self.make_leaf("Test TSA", "tsa", ca_key, ext)
        self.chain = folder / "chain.pem"
        self.chain.write_bytes(self.cert.read_bytes() + self.ca.read_bytes())

        self.password = "pw-" + secrets.token_hex(12)
        self.password_file = self.secret_file("password.txt", self.password)
        self.key = folder / "signer.key"
        run(["openssl", "pkcs8", "-topk8", "-v2", "aes-256-cbc", "-in", plain_key, "-out", self.key,
             "-passout", f"file:{self.password_file}"])

        self.p12 = folder / "signer.p12"
        run(["openssl", "pkcs12", "-export", "-in", self.cert, "-inkey", plain_key, "-certfile", self.ca,
             "-out", self.p12, "-passout", f"file:{self.password_file}"])

        self.pin = str(secrets.randbelow(10**9)).zfill(9)
        self.pin_file = self.secret_file("pin.txt", self.pin)
        tokens = folder / "tokens"
        tokens.mkdir()
        self.softhsm_conf = folder / "softhsm2.conf"
        self.softhsm_conf.write_text(f"directories.tokendir = {tokens}\nobjectstore.backend = file\n")
        env = dict(os.environ, SOFTHSM2_CONF=str(self.softhsm_conf))
        so_pin = secrets.token_hex(8)
        for args in (["--init-token", "--free", "--label", "sign", "--pin", self.pin, "--so-pin", so_pin],
                     ["--import", plain_key, "--token", "sign", "--label", "cskey", "--id", "01",
                      "--pin", self.pin]):
            run(["softhsm2-util", *args], env=env)
        plain_key.unlink()

    def secret_file(self, name, text):
        path = self.dir / name
        path.write_text(text + "\n")
        return path

    def make_ca(self, name):
        cert, key = self.dir / f"{name.split()[0].lower()}-ca.pem", self.dir / f"{name.split()[0].lower()}-ca.key"
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
             "-days", PKI_DAYS, "-subj", f"/CN={name}",
             "-addext", "basicConstraints=critical,CA:true",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        return cert, key

    def make_leaf(self, name, section, ca_key, ext):
        cert, key, csr = (self.dir / f"{section}.{suffix}" for suffix in ("pem", "key", "csr"))
        run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
             "-subj", f"/CN={name}"])
        run(["openssl", "x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", ca_key,
             "-set_serial", str(secrets.randbits(63)), "-days", PKI_DAYS,
             "-extfile", ext, "-extensions", section, "-out", cert])
        return cert, key


class TimestampServer:
    """An RFC 3161 timestamp authority on 127.0.0.1, answering with `openssl ts -reply`."""

    def __init__(self, pki):
        config = pki.dir / "tsa.cnf"
        (pki.dir / "tsa.serial").write_text("01\n")
        config.write_text(
            "[tsa]\ndefault_tsa = tsa_default\n[tsa_default]\n"
            f"serial = {pki.dir / 'tsa.serial'}\nsigner_cert = {pki.tsa_cert}\ncerts = {pki.ca}\n"
            f"signer_key = {pki.tsa_key}\nsigner_digest = sha256\ndefault_policy = 1.3.6.1.4.1.99999.1\n"
            "digests = sha256, sha384, sha512, sha1\naccuracy = secs:1\ness_cert_id_alg = sha256\n")
        self.answered = 0
        self.budget = None  # how many more requests it answers; None: all
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                if server.budget is not None:
                    if server.budget == 0:
                        self.send_error(503)
                        return
                    server.budget -= 1
                with tempfile.TemporaryDirectory() as folder:
                    (Path(folder) / "query").write_bytes(query)
                    subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile",
                                    Path(folder) / "query", "-out", Path(folder) / "reply"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    reply = (Path(folder) / "reply").read_bytes()
                server.answered += 1
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.handle_error = lambda *args: None  # a client that hangs up on a refusal
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()


def release_time(source):
    """The commit's time, which the release signs with (as packaging/source-date.cmake has it)."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    _, out = run(["git", "-c", f"safe.directory={source}", "-C", source, "log", "-1", "--format=%ct"])
    return int(out.strip())


class OpenPgpKey:
    """A throw-away ed25519 key behind a passphrase, made a day before the release's time (a
    signature may not be older than its key), kept as an armored secret key file."""

    def __init__(self, folder, name, source, password_file=None):
        epoch = release_time(source)
        # A short path of its own: gpg-agent's socket lives in it.
        self.home = Path(tempfile.mkdtemp(prefix=f"openpgp-{name}-"))
        self.password_file = password_file or folder / f"{name}-passphrase"
        if not password_file:
            self.password_file.write_text("pp-" + secrets.token_hex(12) + "\n")
        self.passphrase = self.password_file.read_text().strip()
        env = dict(os.environ, GNUPGHOME=str(self.home))
        gpg = ["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase-file", self.password_file,
               "--faked-system-time", f"{epoch - 86400}!"]
        run([*gpg, "--quick-gen-key", f"{name} <{name}@no-address.invalid>", "ed25519", "sign", "0"], env=env)
        _, out = run(["gpg", "--batch", "--with-colons", "--list-secret-keys"], env=env)
        self.fingerprint = re.search(r"^fpr:+([0-9A-F]{40}):", out, re.M).group(1)
        self.file = folder / f"{name}-secret.asc"
        run([*gpg, "--armor", "--output", self.file, "--export-secret-keys", self.fingerprint], env=env)
        run(["gpgconf", "--kill", "gpg-agent"], env=env)

    def remove(self):
        """Ends the agent that signing with the key started, and removes its GnuPG home."""
        run(["gpgconf", "--kill", "gpg-agent"], env=dict(os.environ, GNUPGHOME=str(self.home)), check=False)
        shutil.rmtree(self.home, ignore_errors=True)


def closed_port_url():
    """The URL of a port on which nothing listens: a timestamp server that is down."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{probe.getsockname()[1]}/"


class CommandLineWatch:
    """Reads the command line of every process of the machine, over and over, while signing
    runs: records the signing commands seen and any command line that holds a secret."""

    def __init__(self, secrets_):
        self.secrets = [s.encode() for s in secrets_]
        self.signing_seen = 0
        self.leaks = []
        self.running = True
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        seen = set()
        while self.running:
            time.sleep(0.002)  # a sweep takes a few ms; a signing command lives 20 ms or more
            for entry in os.scandir("/proc"):
                if not entry.name.isdigit():
                    continue
                try:
                    with open(f"/proc/{entry.name}/cmdline", "rb") as f:
                        line = f.read()
                except OSError:
                    continue
                if b"osslsigncode" in line and (entry.name, line) not in seen:
                    seen.add((entry.name, line))
                    self.signing_seen += 1
                if any(s in line for s in self.secrets):
                    self.leaks.append(line.replace(b"\0", b" ").decode(errors="replace"))

    def stop(self):
        self.running = False
        self.thread.join()


class Build:
    """One configured build folder of the current source for Windows, with signing settings
    given as cache variables and/or environment variables."""

    def __init__(self, name, cache=None, env=None):
        self.name = name
        self.dir = Opts.out / "builds" / name
        self.log = Opts.out / "builds" / f"{name}.log"
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("VEVEDOZADUZUD_") and k != "SOURCE_DATE_EPOCH"}
        self.env.update(env or {})
        self.cache = [f"-D{k}={v}" for k, v in (cache or {}).items()]
        if os.environ.get("OSSLSIGNCODE"):  # e.g. another version of it
            self.cache.append(f"-DOSSLSIGNCODE={os.environ['OSSLSIGNCODE']}")

    def configure(self, check=True):
        return run(["cmake", "--preset", "windows", "-B", self.dir, "-DBUILD_TESTING=OFF", *self.cache],
                   self.log, self.env, Opts.source, check)

    def package(self, check=True):
        run(["cmake", "--build", self.dir, "--target", NAME], self.log, self.env)
        return run(["cpack", "--config", "CPackConfig.cmake"], self.log, self.env, self.dir, check)

    def made(self):
        self.configure()
        self.package()
        return self

    def packages(self):
        return sorted(p.name for p in self.dir.glob(f"{NAME}-*-win32*") if p.is_file())

    def zip(self):
        [path] = self.dir.glob(f"{NAME}-*-win32.zip")
        return path

    def installer(self):
        [path] = self.dir.glob(f"{NAME}-*-win32-setup.exe")
        return path

    def msi(self):
        [path] = self.dir.glob(f"{NAME}-*-win32.msi")
        return path

    def program(self):
        """The signed program, as the ZIP holds it."""
        with zipfile.ZipFile(self.zip()) as archive:
            [member] = [m for m in archive.namelist() if m.endswith(f"/{NAME}.exe")]
            path = self.dir / "signed" / f"{NAME}.exe"
            path.parent.mkdir(exist_ok=True)
            path.write_bytes(archive.read(member))
        return path


def digest(data):
    return f"{len(data)} bytes, sha256 {hashlib.sha256(data).hexdigest()}"


def verify(path, ca, tsa_ca=None):
    args = [Opts.osslsigncode, "verify", "-CAfile", ca]
    if tsa_ca:
        args += ["-TSA-CAfile", tsa_ca]
    return run([*args, "-in", path], check=False)


def one_byte_changed(path, folder):
    """A copy of `path` with one byte of its code changed (beyond the headers)."""
    data = bytearray(path.read_bytes())
    data[0x600] ^= 0x01
    copy = folder / f"changed-{path.name}"
    copy.write_bytes(bytes(data))
    return copy


pki = None
openpgp = None
tsa = None
builds = {}
watch = None


def setUpModule():
    global pki, openpgp, tsa, watch
    shutil.rmtree(Opts.out, ignore_errors=True)
    (Opts.out / "builds").mkdir(parents=True)
    pki = Pki(Opts.out / "pki")
    # The OpenPGP key of SHA256SUMS.asc shares the password file with the Authenticode key.
    openpgp = OpenPgpKey(Opts.out / "pki", "openpgp", Opts.source, pki.password_file)
    tsa = TimestampServer(pki)
    watch = CommandLineWatch([pki.password, pki.pin])
    try:
        key_file = {"VEVEDOZADUZUD_SIGN_KEY": pki.key, "VEVEDOZADUZUD_SIGN_CERTS": pki.chain,
                    "VEVEDOZADUZUD_SIGN_PASSWORD_FILE": pki.password_file}
        builds["key"] = Build("key", cache=dict(key_file, VEVEDOZADUZUD_OPENPGP_KEY=openpgp.file)).made()
        # The token's settings come from the environment instead of the cache.
        builds["token"] = Build("token", env={
            "SOFTHSM2_CONF": str(pki.softhsm_conf), "VEVEDOZADUZUD_SIGN_KEY": TOKEN_URI,
            "VEVEDOZADUZUD_SIGN_PKCS11_MODULE": SOFTHSM_MODULE,
            "VEVEDOZADUZUD_SIGN_CERTS": str(pki.chain),
            "VEVEDOZADUZUD_SIGN_PASSWORD_FILE": str(pki.pin_file)}).made()
        builds["p12"] = Build("p12", cache={"VEVEDOZADUZUD_SIGN_KEY": pki.p12,
                                            "VEVEDOZADUZUD_SIGN_PASSWORD_FILE": pki.password_file}).made()
        # The first server is down: the next one is tried.
        builds["stamped"] = Build("stamped", cache=dict(
            key_file, VEVEDOZADUZUD_TIMESTAMP_URLS=f"{closed_port_url()};{tsa.url}")).made()
    finally:
        watch.stop()
    if tsa.answered == 0:
        raise AssertionError("the timestamped build asked the timestamp server nothing")
    # For the Wine test: the signed programs and installers, and the CA.
    for name in ("key", "stamped"):
        shutil.copyfile(builds[name].program(), Opts.out / f"{name}-program.exe")
        shutil.copyfile(builds[name].installer(), Opts.out / f"{name}-setup.exe")
    shutil.copyfile(pki.ca, Opts.out / "ca.pem")


def tearDownModule():
    if tsa is not None:
        tsa.stop()
    if openpgp is not None:
        openpgp.remove()


class Signed(unittest.TestCase):
    def signed_files(self):
        """(what, file, timestamped) for every signed file the builds made."""
        for name in ("key", "token", "stamped"):
            build = builds[name]
            yield f"{name}: program in the ZIP", build.program(), name == "stamped"
            yield f"{name}: installer", build.installer(), name == "stamped"
            yield f"{name}: MSI", build.msi(), name == "stamped"

    def test_verify_against_the_ca_only(self):
        for what, path, stamped in self.signed_files():
            with self.subTest(what):
                status, output = verify(path, pki.ca, pki.ca if stamped else None)
                self.assertEqual(status, 0, output)
                if stamped:
                    self.assertIn("Timestamp Server Signature verification: ok", output)
                status, output = verify(path, pki.other_ca, pki.other_ca if stamped else None)
                self.assertNotEqual(status, 0, f"passed against another CA:\n{output}")

    def test_one_changed_byte_fails(self):
        for what, path, _ in self.signed_files():
            with self.subTest(what):
                status, output = verify(one_byte_changed(path, Opts.out), pki.ca, pki.ca)
                self.assertNotEqual(status, 0, output)

    def test_the_key_file_token_and_pkcs12_give_the_same_bytes(self):
        # Three builds in three folders, at three times, with one key: the signing time is the
        # commit's, so the packages are identical, however the key is held.
        key = builds["key"]
        for other in ("token", "p12"):
            self.assertEqual(key.packages(), builds[other].packages())
            for name in key.packages():
                with self.subTest(f"{other}: {name}"):
                    first, second = (key.dir / name).read_bytes(), (builds[other].dir / name).read_bytes()
                    print(f"{name}: key file {digest(first)}; {other} {digest(second)}", file=sys.stderr)
                    self.assertEqual(digest(first), digest(second))

    def test_without_its_signature_the_program_is_the_unsigned_build(self):
        unsigned = Path(Opts.unsigned_exe).read_bytes()
        for name in ("key", "stamped"):
            with self.subTest(name):
                build = builds[name]
                self.assertEqual(digest((build.dir / f"{NAME}.exe").read_bytes()), digest(unsigned),
                                 "the build's own executable was signed")
                bare = build.dir / "signed" / "bare.exe"
                bare.unlink(missing_ok=True)
                run([Opts.osslsigncode, "remove-signature", "-in", build.program(), "-out", bare])
                self.assertEqual(digest(bare.read_bytes()), digest(unsigned))

    def test_sha256sums_checks_every_package(self):
        for name, build in builds.items():
            with self.subTest(name):
                status, output = run(["sha256sum", "-c", "SHA256SUMS"], cwd=build.dir, check=False)
                self.assertEqual(status, 0, output)
                listed = sorted(line.split("  ", 1)[1] for line in
                                (build.dir / "SHA256SUMS").read_text().splitlines())
                self.assertEqual(listed, [p for p in build.packages() if not p.startswith("SHA256SUMS")])
                self.assertEqual(len(listed), 3)
                # Signed with the OpenPGP key where one is set, checked against its public part.
                signature = build.dir / "SHA256SUMS.asc"
                self.assertEqual(signature.exists(), name == "key")
                if name == "key":
                    keyring = Opts.out / "openpgp.pgp"
                    run(["gpg", "--export", "--output", keyring, openpgp.fingerprint],
                        env=dict(os.environ, GNUPGHOME=str(openpgp.home)))
                    status, output = run(["gpgv", "--keyring", keyring, signature, build.dir / "SHA256SUMS"],
                                         check=False)
                    self.assertEqual(status, 0, output)

    def test_no_password_or_pin_in_files_output_or_command_lines(self):
        self.assertEqual(watch.leaks, [], "a command line held the password or PIN")
        print(f"signing command lines seen: {watch.signing_seen}", file=sys.stderr)
        secrets_ = [pki.password.encode(), pki.pin.encode()]
        for path in (Opts.out / "builds").rglob("*"):
            if path.is_file():
                data = path.read_bytes()
                for secret in secrets_:
                    self.assertNotIn(secret, data, f"{path} holds a secret")


class Failures(unittest.TestCase):
    def test_wrong_password_leaves_no_package(self):
        wrong = pki.dir / "wrong.txt"
        wrong.write_text("not-the-password\n")
        cases = (
            ("key file", {"VEVEDOZADUZUD_SIGN_KEY": pki.key, "VEVEDOZADUZUD_SIGN_CERTS": pki.chain,
                          "VEVEDOZADUZUD_SIGN_PASSWORD_FILE": wrong}, {}),
            ("token", {"VEVEDOZADUZUD_SIGN_KEY": TOKEN_URI, "VEVEDOZADUZUD_SIGN_CERTS": pki.chain,
                       "VEVEDOZADUZUD_SIGN_PKCS11_MODULE": SOFTHSM_MODULE,
                       "VEVEDOZADUZUD_SIGN_PASSWORD_FILE": wrong},
             {"SOFTHSM2_CONF": str(pki.softhsm_conf)}),
        )
        for what, cache, env in cases:
            with self.subTest(what):
                build = Build(f"wrong-{what.replace(' ', '-')}", cache=cache, env=env)
                build.configure()
                # What an earlier, good run left under the same names.
                for name in builds["key"].packages():
                    shutil.copyfile(builds["key"].dir / name, build.dir / name)
                status, output = build.package(check=False)
                self.assertNotEqual(status, 0, output)
                self.assertIn("Signing", output)
                self.assertNotIn("not-the-password", output)
                self.assertEqual(build.packages(), [], "a package is left")
                self.assertEqual(list(build.dir.rglob("*.signed")), [])

    def test_failed_installer_signing_leaves_no_installer(self):
        # The timestamp server stops answering after the program's two signings (ZIP and
        # installer), then after the uninstaller's: makensis must fail, not carry on.
        for answers, what in ((2, "uninstaller"), (3, "installer")):
            with self.subTest(what):
                build = Build(f"failed-{what}", cache={
                    "VEVEDOZADUZUD_SIGN_KEY": pki.key, "VEVEDOZADUZUD_SIGN_CERTS": pki.chain,
                    "VEVEDOZADUZUD_SIGN_PASSWORD_FILE": pki.password_file,
                    "VEVEDOZADUZUD_TIMESTAMP_URLS": tsa.url})
                build.configure()
                tsa.budget = answers
                try:
                    status, output = build.package(check=False)
                finally:
                    tsa.budget = None
                self.assertNotEqual(status, 0, output)
                self.assertIn("failed", output)
                left = [p.name for p in build.dir.rglob("*-setup.exe*")] + [p.name for p in build.dir.glob("SHA256SUMS")]
                self.assertEqual(left, [], "an installer or its checksum is left")

    def test_identity_missing(self):
        # (what, settings, what the one message must name)
        cases = (
            ("required, no key", {"VEVEDOZADUZUD_REQUIRE_SIGNATURE": "ON"}, "VEVEDOZADUZUD_SIGN_KEY"),
            ("required from the environment", {}, "VEVEDOZADUZUD_SIGN_KEY"),
            ("key without certificates", {"VEVEDOZADUZUD_SIGN_KEY": pki.key}, "VEVEDOZADUZUD_SIGN_CERTS"),
            ("token without module", {"VEVEDOZADUZUD_SIGN_KEY": TOKEN_URI, "VEVEDOZADUZUD_SIGN_CERTS": pki.chain},
             "VEVEDOZADUZUD_SIGN_PKCS11_MODULE"),
        )
        for what, cache, named in cases:
            with self.subTest(what):
                env = {"VEVEDOZADUZUD_REQUIRE_SIGNATURE": "ON"} if not cache else {}
                build = Build("identity", cache=cache, env=env)
                shutil.rmtree(build.dir, ignore_errors=True)
                build.log.unlink(missing_ok=True)
                status, output = build.configure(check=False)
                self.assertNotEqual(status, 0, output)
                self.assertEqual(output.count("Cannot sign"), 1, output)
                self.assertIn(named, output)
                if "required" in what:
                    # A required signature needs the OpenPGP key for SHA256SUMS too.
                    self.assertIn("VEVEDOZADUZUD_OPENPGP_KEY", output)

    def test_unconfigured_says_unsigned_once(self):
        unsigned = ["-- Release packages will be unsigned (VEVEDOZADUZUD_SIGN_KEY is not set)"]
        build = Build("unsigned")
        _, output = build.configure()
        self.assertEqual([line for line in output.splitlines() if "Release packages" in line], unsigned)
        # The environment reaches a folder configured before, and is not kept in its cache.
        status, output = Build("unsigned", env={"VEVEDOZADUZUD_SIGN_KEY": str(pki.key)}).configure(check=False)
        self.assertNotEqual(status, 0, output)
        self.assertIn("VEVEDOZADUZUD_SIGN_CERTS", output)
        _, output = build.configure()
        self.assertEqual([line for line in output.splitlines() if "Release packages" in line], unsigned)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the source folder to build")
    parser.add_argument("--unsigned-exe", required=True, help="the unsigned build's Vevedozaduzud.exe")
    parser.add_argument("--out", required=True, help="folder for the builds and what the Wine test needs")
    opts, rest = parser.parse_known_args()
    Opts.source, Opts.unsigned_exe, Opts.out = Path(opts.source).resolve(), opts.unsigned_exe, Path(opts.out)
    Opts.osslsigncode = os.environ.get("OSSLSIGNCODE") or shutil.which("osslsigncode") or "osslsigncode"
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
