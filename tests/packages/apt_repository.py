#!/usr/bin/python3
"""The signed apt repository that linux-release builds, with a throw-away OpenPGP key made here:
two releases of the current source (the second with a higher version), their files checked with
gpgv against the published keyring, the same bytes from a second run, SHA256SUMS.asc, a version
that may not be replaced; then, in a minimal Debian 12 root with the repository served on
127.0.0.1, the user's documented steps: install, upgrade (by apt and by unattended-upgrades),
apt's refusals of a tampered repository, and a removed package that starts nothing at login."""

import argparse
import functools
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from signed import CommandLineWatch, OpenPgpKey, release_time  # noqa: E402

SKIPPED = 77  # CTest's SKIP_RETURN_CODE
NAME = "vevedozaduzud"
KEYRING = f"{NAME}-archive-keyring.pgp"
ORIGIN_LINE = 'Unattended-Upgrade::Origins-Pattern { "origin=Vevedozaduzud,codename=stable"; };'
KEYRING_PATH = f"/etc/apt/keyrings/{KEYRING}"
SOURCES_PATH = f"/etc/apt/sources.list.d/{NAME}.sources"


class Opts:
    source = None
    work = None


def run(args, env=None, cwd=None, check=True, input_=None):
    """Runs `args`; returns (exit status, output and errors together)."""
    done = subprocess.run([str(a) for a in args], env=env, cwd=cwd, input=input_,
                          stdin=None if input_ is not None else subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} failed ({done.returncode}):\n{done.stdout[-4000:]}")
    return done.returncode, done.stdout


def tree(folder):
    """{relative path: bytes} of every file under `folder`."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def gpgv(keyring, *files):
    return run(["gpgv", "--keyring", keyring, *files], check=False)


class Server:
    """The repositories on 127.0.0.1, on a free port: /<name>/ is the folder published as <name>."""

    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def clean_environment(**settings):
    """The environment without the caller's release settings, with `settings` added."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VEVEDOZADUZUD_") and k not in ("SOURCE_DATE_EPOCH", "GNUPGHOME")}
    env.update({k: str(v) for k, v in settings.items()})
    return env


class Build:
    """The current source configured for linux-release with the key and a repository."""

    def __init__(self, key, repository, url):
        self.dir = Opts.work / "build"
        self.log = Opts.work / "build.log"
        self.env = clean_environment(VEVEDOZADUZUD_OPENPGP_KEY=key.file,
                                     VEVEDOZADUZUD_SIGN_PASSWORD_FILE=key.password_file,
                                     VEVEDOZADUZUD_APT_REPOSITORY=repository, VEVEDOZADUZUD_APT_URL=url)
        self.step(["cmake", "--preset", "linux-release", "-B", self.dir], Opts.source)
        self.step(["cmake", "--build", self.dir])

    def step(self, args, cwd=None, check=True):
        status, out = run(args, self.env, cwd, check=check)
        with open(self.log, "a") as log:
            log.write(f"$ {' '.join(map(str, args))}\n{out}")
        return status, out

    def release(self, out, version=None, repository=None, check=True, extra=()):
        """cpack into `out`: this version, or `version`; into the configured repository, or
        `repository`. Returns (status, output)."""
        args = ["cpack", "--config", self.dir / "CPackConfig.cmake", "-B", out, *extra]
        if version:
            args += ["-D", f"CPACK_PACKAGE_VERSION={version}"]
        if repository:
            args += ["-D", f"CPACK_APT_REPOSITORY={repository}"]
        return self.step(args, check=check)


key = other_key = server = build = watch = None
first = second = None  # (version, .deb)
published = None  # the folder the server publishes


def deb_in(folder):
    [deb] = folder.glob("*.deb")
    return deb


def setUpModule():
    global key, other_key, server, build, first, second, published, watch
    shutil.rmtree(Opts.work, ignore_errors=True)
    Opts.work.mkdir(parents=True)
    key = OpenPgpKey(Opts.work, "release", Opts.source)
    other_key = OpenPgpKey(Opts.work, "other", Opts.source)
    published = Opts.work / "published"
    published.mkdir()
    server = Server(published)
    repository = Opts.work / "repository"
    # Every command line of the machine is read while the releases are built and signed.
    watch = CommandLineWatch([key.passphrase])
    try:
        build = Build(key, repository, f"{server.url}/stable-repository/")
        build.release(Opts.work / "release-1")
        first = (run(["dpkg-deb", "--field", deb_in(Opts.work / "release-1"), "Version"])[1].strip(),
                 deb_in(Opts.work / "release-1"))
        shutil.copytree(repository, Opts.work / "repository-1")
        major = int(first[0].split(".")[0]) + 1
        build.release(Opts.work / "release-2", version=f"{major}.0.0")
        second = (f"{major}.0.0", deb_in(Opts.work / "release-2"))
    finally:
        watch.stop()


def tearDownModule():
    if server:
        server.stop()
    for made in (key, other_key):
        if made:
            made.remove()


def listing(folder):
    return "\n".join(f"  {len(data):7d}  {path}" for path, data in tree(folder).items())


class Repository(unittest.TestCase):
    def test_two_releases_signed_and_checked_with_the_published_keyring(self):
        repository = Opts.work / "repository"
        print(f"repository after the first release:\n{listing(Opts.work / 'repository-1')}\n"
              f"after the second:\n{listing(repository)}", file=sys.stderr)
        pool = f"pool/main/v/{NAME}"
        expected = {"dists/stable/InRelease", "dists/stable/Release", "dists/stable/Release.gpg",
                    "dists/stable/main/binary-amd64/Packages", "dists/stable/main/binary-amd64/Packages.gz",
                    f"{pool}/{first[1].name}", f"{pool}/{second[1].name}", KEYRING, f"{NAME}.sources"}
        self.assertEqual(set(tree(repository)), expected)
        keyring = repository / KEYRING
        dists = repository / "dists/stable"
        for signed in (["InRelease"], ["Release.gpg", "Release"]):
            with self.subTest(signed[0]):
                status, out = gpgv(keyring, *(dists / f for f in signed))
                self.assertEqual(status, 0, out)
                self.assertIn(key.fingerprint, out.replace(" ", ""))
        # The published keyring is the release key's public part alone, binary.
        _, shown = run(["gpg", "--show-keys", "--with-colons", keyring], env=dict(os.environ, GNUPGHOME=str(key.home)))
        self.assertEqual(re.findall(r"^fpr:+([0-9A-F]{40}):", shown, re.M)[0], key.fingerprint)
        self.assertNotIn("sec:", shown)
        release = dict(re.findall(r"^(\w+): (.+)$", (dists / "Release").read_text(), re.M))
        date = run(["date", "-u", "-d", f"@{release_time(Opts.source)}", "+%a, %d %b %Y %H:%M:%S UTC"],
                   env=dict(os.environ, LC_ALL="C"))[1].strip()
        self.assertEqual({k: release.get(k) for k in ("Origin", "Label", "Suite", "Codename", "Components",
                                                      "Architectures", "Date")},
                         {"Origin": "Vevedozaduzud", "Label": "Vevedozaduzud", "Suite": "stable",
                          "Codename": "stable", "Components": "main", "Architectures": "amd64", "Date": date})
        # Both versions stay listed, each with the hash of its file in the pool.
        packages = (dists / "main/binary-amd64/Packages").read_text()
        for version, deb in (first, second):
            with self.subTest(version):
                stanza = re.search(rf"^Package: {NAME}\n(?:.+\n)*?Version: {re.escape(version)}\n(?:.+\n)*", packages, re.M)
                self.assertIsNotNone(stanza, packages)
                self.assertIn(f"Filename: {pool}/{deb.name}\n", stanza.group(0))
                self.assertIn(f"SHA256: {hashlib.sha256(deb.read_bytes()).hexdigest()}\n", stanza.group(0))
        sources = (repository / f"{NAME}.sources").read_text()
        self.assertEqual(sources, f"Types: deb\nURIs: {server.url}/stable-repository/\nSuites: stable\n"
                                  f"Components: main\nSigned-By: {KEYRING_PATH}\n")

    def test_a_second_run_gives_the_same_bytes(self):
        again = Opts.work / "repository-again"
        build.release(Opts.work / "again-1", repository=again)
        build.release(Opts.work / "again-2", version=second[0], repository=again)
        first_tree, second_tree = tree(Opts.work / "repository"), tree(again)
        self.assertEqual(sorted(first_tree), sorted(second_tree))
        for path in first_tree:
            self.assertEqual(hashlib.sha256(first_tree[path]).hexdigest(),
                             hashlib.sha256(second_tree[path]).hexdigest(), path)

    def test_a_published_version_with_other_bytes_is_refused_and_nothing_changes(self):
        repository = Opts.work / "repository-1-copy"
        shutil.copytree(Opts.work / "repository-1", repository)
        before = tree(repository)
        # The same version again, built with another description: other bytes, same file name.
        status, out = build.release(Opts.work / "other-bytes", repository=repository, check=False,
                                    extra=["-D", "CPACK_DEBIAN_PACKAGE_DESCRIPTION=other bytes"])
        print(f"second build of {first[0]} with other bytes: exit {status}:\n"
              + "\n".join(line for line in out.splitlines() if "apt-repository" in line or "Error" in line),
              file=sys.stderr)
        self.assertNotEqual(status, 0, out)
        self.assertIn("already in", out)
        self.assertEqual(tree(repository), before)
        # A failed release vouches for nothing.
        self.assertEqual(list((Opts.work / "other-bytes").glob("SHA256SUMS*")), [])

    def test_each_architecture_in_the_pool_gets_its_index(self):
        # The first release's package relabelled for two other architectures, added in one call
        # as a release of those would add them.
        repository = Opts.work / "repository-architectures"
        shutil.copytree(Opts.work / "repository-1", repository)
        debs = []
        for arch in ("arm64", "armhf"):
            unpacked = Opts.work / f"unpacked-{arch}"
            shutil.rmtree(unpacked, ignore_errors=True)
            run(["dpkg-deb", "-R", first[1], unpacked])
            control = unpacked / "DEBIAN/control"
            control.write_text(re.sub(r"^Architecture: .*$", f"Architecture: {arch}", control.read_text(), flags=re.M))
            debs.append(Opts.work / f"{NAME}_{first[0]}_{arch}.deb")
            run(["dpkg-deb", "--root-owner-group", "-b", unpacked, debs[-1]])
        run([Path(Opts.source) / "packaging/linux/apt-repository.sh", repository, "--key", key.file,
             "--password-file", key.password_file, "--time", str(release_time(Opts.source)), "--", *debs])
        dists = repository / "dists/stable"
        release = (dists / "Release").read_text()
        self.assertRegex(release, r"(?m)^Architectures: amd64 arm64 armhf$")
        for arch in ("amd64", "arm64", "armhf"):
            with self.subTest(arch):
                packages = (dists / f"main/binary-{arch}/Packages").read_text()
                self.assertEqual(re.findall(r"^Architecture: (.*)$", packages, re.M), [arch])
                self.assertIn(f" main/binary-{arch}/Packages.gz\n", release)
        self.assertEqual(gpgv(repository / KEYRING, dists / "InRelease")[0], 0)

    def test_sha256sums_signed_and_a_changed_one_fails(self):
        for release in ("release-1", "release-2"):
            folder = Opts.work / release
            with self.subTest(release):
                status, out = gpgv(Opts.work / "repository" / KEYRING, folder / "SHA256SUMS.asc", folder / "SHA256SUMS")
                self.assertEqual(status, 0, out)
                self.assertEqual(run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder, check=False)[0], 0)
        changed = Opts.work / "changed-SHA256SUMS"
        changed.write_text((Opts.work / "release-1" / "SHA256SUMS").read_text().replace("  ", "  x", 1))
        status, out = gpgv(Opts.work / "repository" / KEYRING, Opts.work / "release-1" / "SHA256SUMS.asc", changed)
        print(f"SHA256SUMS changed after its signature: gpgv exit {status}:\n{out}", file=sys.stderr)
        self.assertNotEqual(status, 0)
        self.assertIn("BAD signature", out)

    def test_the_passphrase_is_in_no_file_no_output_and_no_command_line(self):
        self.assertEqual(watch.leaks, [], "a command line held the passphrase")
        secret = key.passphrase.encode()
        for folder in (build.dir, Opts.work / "repository", Opts.work / "release-1"):
            for path in folder.rglob("*"):
                if path.is_file():
                    self.assertNotIn(secret, path.read_bytes(), path)
        self.assertNotIn(key.passphrase, build.log.read_text())


class Settings(unittest.TestCase):
    """The OpenPGP key's settings, checked when configuring, as the Authenticode ones are."""

    def configure(self, folder, check=False, **settings):
        args = ["cmake", "--preset", "linux-release", "-B", Opts.work / folder]
        return run(args, clean_environment(**settings), Opts.source, check=check)

    def test_what_is_missing_is_named_in_one_message(self):
        # (what, settings, what the message must name)
        cases = (
            ("required, no key", {"VEVEDOZADUZUD_REQUIRE_SIGNATURE": "ON"}, "VEVEDOZADUZUD_OPENPGP_KEY"),
            ("a repository without a key", {"VEVEDOZADUZUD_APT_REPOSITORY": Opts.work / "nowhere"},
             "VEVEDOZADUZUD_OPENPGP_KEY"),
            ("not a secret key", {"VEVEDOZADUZUD_OPENPGP_KEY": Opts.work / "repository" / KEYRING},
             "an armored secret key"),
            ("an unknown fingerprint", {"VEVEDOZADUZUD_OPENPGP_KEY": "0123456789ABCDEF0123456789ABCDEF01234567",
                                        "GNUPGHOME": key.home}, "0123456789ABCDEF0123456789ABCDEF01234567"),
            ("no passphrase file", {"VEVEDOZADUZUD_OPENPGP_KEY": key.file,
                                    "VEVEDOZADUZUD_SIGN_PASSWORD_FILE": Opts.work / "absent"},
             "VEVEDOZADUZUD_SIGN_PASSWORD_FILE"),
        )
        for what, settings, named in cases:
            with self.subTest(what):
                shutil.rmtree(Opts.work / "settings", ignore_errors=True)
                status, out = self.configure("settings", **settings)
                self.assertNotEqual(status, 0, out)
                self.assertEqual(out.count("CMake Error"), 1, out)
                self.assertIn(named, out)
        self.assertFalse((Opts.work / "nowhere").exists())

    def test_a_fingerprint_in_gnupghome_signs_as_the_key_file_does(self):
        # Same key, same time: the same signature, whichever way the key is given. The value
        # from the environment is not kept: configured again without it, nothing is signed.
        folder = Opts.work / "by-fingerprint"
        self.configure("by-fingerprint", check=True, GNUPGHOME=key.home, VEVEDOZADUZUD_OPENPGP_KEY=key.fingerprint,
                       VEVEDOZADUZUD_SIGN_PASSWORD_FILE=key.password_file)
        run(["cmake", "--build", folder])
        run(["cpack", "--config", folder / "CPackConfig.cmake", "-B", folder / "out"], clean_environment())
        self.assertEqual((folder / "out/SHA256SUMS.asc").read_bytes(),
                         (Opts.work / "release-1/SHA256SUMS.asc").read_bytes())
        _, out = self.configure("by-fingerprint", check=True)
        self.assertIn("SHA256SUMS will have no OpenPGP signature (VEVEDOZADUZUD_OPENPGP_KEY is not set)", out)

    def test_a_wrong_passphrase_leaves_no_checksums(self):
        wrong = Opts.work / "wrong-passphrase"
        wrong.write_text("not-the-passphrase\n")
        folder = Opts.work / "wrong"
        self.configure("wrong", check=True, VEVEDOZADUZUD_OPENPGP_KEY=key.file,
                       VEVEDOZADUZUD_SIGN_PASSWORD_FILE=wrong)
        run(["cmake", "--build", folder])
        (folder / "out").mkdir(exist_ok=True)
        shutil.copyfile(Opts.work / "release-1/SHA256SUMS", folder / "out/SHA256SUMS")
        status, out = run(["cpack", "--config", folder / "CPackConfig.cmake", "-B", folder / "out"],
                          clean_environment(), check=False)
        print(f"a wrong passphrase: exit {status}:\n"
              + "\n".join(line for line in out.splitlines() if "gpg" in line or "SHA256SUMS" in line),
              file=sys.stderr)
        self.assertNotEqual(status, 0, out)
        self.assertNotIn("not-the-passphrase", out)
        self.assertEqual(sorted(p.name for p in (folder / "out").glob("SHA256SUMS*")), [])


def in_root(root, script, check=True):
    """Runs a shell script in the Debian root (scripts/debian-root.sh); returns (status, output)."""
    return run(["bash", "-c", '. scripts/debian-root.sh && in_chroot "$0" "$1"', root, script],
               cwd=Opts.source, check=check)


class InDebianRoot(unittest.TestCase):
    """The user's steps in a minimal Debian 12 root that reaches the repository on 127.0.0.1."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("a Debian root needs root (unshare, mounts, chroot)")
        _, tarball = run(["bash", "-c", ". scripts/debian-root.sh && cached_root_tar bookworm"], cwd=Opts.source)
        cls.root = Opts.work / "root"
        run(["bash", "-c", '. scripts/debian-root.sh && unpack_root "$0" "$1"', tarball.strip().splitlines()[-1],
             cls.root], cwd=Opts.source)
        # What the steps use besides apt, from Debian; then Debian's sources go, so that only
        # the project's repository is read.
        in_root(cls.root, "apt-get -o DPkg::Lock::Timeout=900 update -qq && "
                          "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "
                          "wget unattended-upgrades dex >/dev/null && "
                          "mv /etc/apt/sources.list /etc/apt/sources.list.debian && rm -rf /var/lib/apt/lists/*")
        # Published: the first release's repository; later, the second's.
        cls.served = published / "stable-repository"
        shutil.copytree(Opts.work / "repository-1", cls.served)

    @classmethod
    def tearDownClass(cls):
        run(["bash", "-c", '. scripts/debian-root.sh && remove_root "$0"', cls.root], cwd=Opts.source, check=False)

    def version(self):
        return in_root(self.root, f"dpkg-query -W -f='${{Version}}' {NAME}")[1].strip()

    def test_install_upgrade_unattended_upgrade_and_remove(self):
        url = f"{server.url}/stable-repository"
        # The user's steps: the keyring, its fingerprint, the sources file, install.
        status, out = in_root(self.root, f"wget -nv -O {KEYRING_PATH} {url}/{KEYRING} && "
                                         f"wget -nv -O {SOURCES_PATH} {url}/{NAME}.sources")
        _, shown = run(["gpg", "--show-keys", self.root / KEYRING_PATH.lstrip("/")],
                       env=dict(os.environ, GNUPGHOME=str(key.home)))
        self.assertIn(key.fingerprint, shown.replace(" ", ""))
        status, out = in_root(self.root, "apt-get update && DEBIAN_FRONTEND=noninteractive "
                                         f"apt-get install -y --no-install-recommends {NAME}")
        print(f"install:\n{out}", file=sys.stderr)
        self.assertEqual(self.version(), first[0])

        # The second release published: apt upgrades.
        shutil.rmtree(self.served)
        shutil.copytree(Opts.work / "repository", self.served)
        status, out = in_root(self.root, "apt-get update --error-on=any && "
                                         "DEBIAN_FRONTEND=noninteractive apt-get upgrade -y")
        print(f"upgrade:\n{out}", file=sys.stderr)
        self.assertEqual(self.version(), second[0])

        # unattended-upgrades: back to the first version, then only with the origin allowed.
        in_root(self.root, f"DEBIAN_FRONTEND=noninteractive apt-get install -y --allow-downgrades {NAME}={first[0]}")
        _, out = in_root(self.root, "unattended-upgrade -v")
        print(f"unattended-upgrade without the origin line:\n{out}", file=sys.stderr)
        self.assertEqual(self.version(), first[0])
        _, out = in_root(self.root, f"echo '{ORIGIN_LINE}' >/etc/apt/apt.conf.d/51vevedozaduzud && "
                                    "unattended-upgrade -v")
        print(f"unattended-upgrade with the origin line:\n{out}", file=sys.stderr)
        self.assertEqual(self.version(), second[0])

        # Removed but not purged: the autostart entry stays, and starts nothing.
        entry = self.root / "etc/xdg/autostart/vevedozaduzud.desktop"
        _, out = in_root(self.root, "dex --autostart --dry-run")
        self.assertIn(f"Executing command: {NAME}", out)
        in_root(self.root, f"DEBIAN_FRONTEND=noninteractive apt-get remove -y {NAME}")
        self.assertTrue(entry.exists(), "the conffile went with remove")
        status, out = in_root(self.root, "dex --autostart --verbose")
        print(f"dex --autostart after apt remove: exit {status}: {out!r}", file=sys.stderr)
        self.assertEqual((status, out.strip()), (0, ""))

    def test_apt_refuses_a_tampered_or_foreign_repository(self):
        refusals = self.tampered_repositories()
        in_root(self.root, f"wget -q -O {KEYRING_PATH} {server.url}/stable-repository/{KEYRING}")
        for name, (command, expected) in refusals.items():
            with self.subTest(name):
                script = (f"rm -rf /var/lib/apt/lists/* && printf 'Types: deb\\nURIs: {server.url}/{name}/\\n"
                          f"Suites: stable\\nComponents: main\\nSigned-By: {KEYRING_PATH}\\n' "
                          f">/etc/apt/sources.list.d/tampered.sources && {command}; status=$?; "
                          "rm /etc/apt/sources.list.d/tampered.sources; apt-get clean; exit $status")
                status, out = in_root(self.root, script, check=False)
                print(f"{name}: exit {status}:\n{out}", file=sys.stderr)
                self.assertEqual(status, 100, out)
                self.assertIn(expected, out)

    def tampered_repositories(self):
        """Copies of the first release's repository, each changed after signing, published
        beside it: {name: (the apt command that must fail, what it must say)}."""
        good = Opts.work / "repository-1"
        update = "apt-get update --error-on=any"
        install = f"apt-get update && apt-get install -y --no-install-recommends {NAME}"
        cases = {}

        changed = published / "changed-inrelease"
        shutil.copytree(good, changed)
        release = changed / "dists/stable/InRelease"
        release.write_text(release.read_text().replace("Label: Vevedozaduzud", "Label: Vevedozaduzux"))
        cases[changed.name] = (update, "BADSIG")

        other = published / "other-key"
        shutil.copytree(good, other)
        shutil.rmtree(other / "dists")
        run([Path(Opts.source) / "packaging/linux/apt-repository.sh", other, "--key", other_key.file,
             "--password-file", other_key.password_file, "--time", str(release_time(Opts.source)), "--", first[1]])
        cases[other.name] = (update, "NO_PUBKEY")

        deb = published / "changed-deb"
        shutil.copytree(good, deb)
        [package] = (deb / "pool").rglob("*.deb")
        data = bytearray(package.read_bytes())
        data[-10] ^= 0x01
        package.write_bytes(bytes(data))
        cases[deb.name] = (install, "Hash Sum mismatch")
        return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the source folder to build")
    parser.add_argument("--work", required=True, help="folder for the builds, keys, repositories and root")
    opts, rest = parser.parse_known_args()
    Opts.source, Opts.work = str(Path(opts.source).resolve()), Path(opts.work).resolve()
    for tool in ("gpg", "gpgv", "apt-ftparchive", "git"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (scripts/install-deps.sh apt)", file=sys.stderr)
            return 1
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
