#!/usr/bin/python3
"""The Debian packages for arm64 and armhf against the amd64 one: their fields, program (ELF
machine, NEEDED) and lintian's verdict; each installed with apt in a minimal Debian 12 root of
its architecture under qemu, run on every day of a leap year, and purged; the arm64 dialog on a
desktop, read back and pictured. Needs root (namespaces, chroot) and the three packages built
(the workflows linux-release, linux-release-arm64 and linux-release-armhf)."""

import argparse
import datetime as dt
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from apt_repository import KEYRING, Server  # noqa: E402
from signed import OpenPgpKey  # noqa: E402

SOURCE = Path(__file__).resolve().parents[2]
ROOT_SCRIPT = SOURCE / "scripts" / "debian-root.sh"
DIALOG_TEST = SOURCE / "tests" / "desktop" / "test_dialog.py"
# dpkg architecture: ELF class (bits), ELF machine, multiarch triplet.
ARCHES = {
    "arm64": (64, 183, "aarch64-linux-gnu"),  # EM_AARCH64
    "armhf": (32, 40, "arm-linux-gnueabihf"),  # EM_ARM
}
EF_ARM_ABI_FLOAT_HARD = 0x400
# Fields that may differ between architectures; every other one is the amd64 package's.
PER_ARCH_FIELDS = ("Architecture", "Installed-Size")
LEAP_YEAR = 2028
QUIET_DAY = "2028-01-01"
# Dates whose dialogs are read: the year's first notice, the two irregular texts, the Geminids.
DIALOG_DATES = "01-02,07-17,10-21,12-14"


class Options:
    build = None


def package(arch):
    [deb] = (Path(Options.build) / f"linux-release{'' if arch == 'amd64' else '-' + arch}").glob(
        f"vevedozaduzud_*_{arch}.deb")
    return deb


def run(args, **kwargs):
    kwargs.setdefault("text", True)
    return subprocess.run(args, capture_output=True, **kwargs)


def fields(deb):
    text = run(["dpkg-deb", "--field", str(deb)], check=True).stdout
    return dict(re.findall(r"^(\S+): (.*(?:\n .*)*)", text, re.M))


def contents(deb):
    listing = run(["dpkg-deb", "--contents", str(deb)], check=True).stdout
    # The archive's own top entry ("./"), which some builders write, is no file of the package.
    return sorted(path for path in (line.split()[-1] for line in listing.splitlines()) if path != "./")


def program_of(deb, folder):
    run(["dpkg-deb", "--extract", str(deb), str(folder)], check=True)
    return Path(folder) / "usr" / "bin" / "vevedozaduzud"


def elf_header(path):
    """(class in bits, machine, flags) of an ELF file (little-endian, as both ARM targets are)."""
    data = path.read_bytes()[:64]
    if data[:4] != b"\x7fELF":
        return None
    bits = 64 if data[4] == 2 else 32
    machine = int.from_bytes(data[18:20], "little")
    flags = int.from_bytes(data[48:52] if bits == 64 else data[36:40], "little")
    return bits, machine, flags


def package_faults(deb, arch):
    """What is wrong with `deb` as the package of `arch` (an empty list when nothing): its
    fields and files against the amd64 package, its program's ELF machine and libraries, and
    lintian's verdict."""
    faults = []
    reference, own = fields(package("amd64")), fields(deb)
    if own.get("Architecture") != arch:
        faults.append(f"Architecture: {own.get('Architecture')}")
    for name in sorted(set(reference) | set(own)):
        if name not in PER_ARCH_FIELDS and own.get(name) != reference.get(name):
            faults.append(f"{name}: {own.get(name)!r}, amd64 has {reference.get(name)!r}")
    if contents(deb) != contents(package("amd64")):
        faults.append("its files are not the amd64 package's")
    bits, machine, _ = ARCHES[arch]
    with tempfile.TemporaryDirectory() as folder:
        program = program_of(deb, folder)
        header = elf_header(program)
        if header is None or header[:2] != (bits, machine):
            faults.append(f"ELF class and machine {header and header[:2]}, expected {(bits, machine)}")
        elif arch == "armhf" and not header[2] & EF_ARM_ABI_FLOAT_HARD:
            faults.append("ELF flags: not the hard-float ABI")
        dynamic = run(["readelf", "--dynamic", str(program)]).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", dynamic)
        if needed != ["libc.so.6"]:
            faults.append(f"NEEDED {needed}")
    lintian = run(["lintian", "--fail-on", "error,warning", "--no-tag-display-limit", str(deb)])
    print(f"lintian {deb.name}: exit {lintian.returncode}\n{lintian.stdout}", end="", flush=True)
    if lintian.returncode != 0:
        faults.append(f"lintian: {lintian.stdout.strip()}")
    return faults


class Packages(unittest.TestCase):
    def test_each_package_is_the_amd64_one_for_its_architecture(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                deb = package(arch)
                print(f"{deb.name}: {deb.stat().st_size} bytes; " + "; ".join(
                    f"{k}: {v}" for k, v in fields(deb).items() if k != "Description"))
                self.assertEqual(package_faults(deb, arch), [])

    def test_an_amd64_program_packed_as_arm64_is_refused(self):
        # The checks above must tell a package whose program is not for its architecture.
        with tempfile.TemporaryDirectory() as folder:
            tree = Path(folder) / "tree"
            run(["dpkg-deb", "--raw-extract", str(package("amd64")), str(tree)], check=True)
            control = tree / "DEBIAN" / "control"
            control.write_text(control.read_text().replace("Architecture: amd64", "Architecture: arm64"))
            fake = Path(folder) / "vevedozaduzud_fake_arm64.deb"
            run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(tree), str(fake)], check=True)
            faults = package_faults(fake, "arm64")
        print("faults of the amd64 program packed as arm64:", *faults, sep="\n  ")
        self.assertTrue(any(f.startswith("ELF class and machine (64, 62)") for f in faults), faults)
        self.assertTrue(any("binary-from-other-architecture" in f for f in faults), faults)


def days(year):
    day = dt.date(year, 1, 1)
    while day.year == year:
        yield day.isoformat()
        day += dt.timedelta(days=1)


# Runs the program on each day named on standard input, at noon UTC, the clock moved by
# libfaketime; writes each day's output after a line with its date and one with its exit status.
# Only shell built-ins besides the program: under qemu every other process costs a start.
DAY_LOOP = r"""
while read -r day; do
    echo "=== $day"
    LD_PRELOAD=$FAKETIME_LIBRARY FAKETIME="@$day 12:00:00" TZ=UTC0 "$PROGRAM" </dev/null 2>&1
    echo "=== exit $?"
done
"""


def transcript_days(transcript):
    """{date: (output, exit status)} from a day loop's transcript."""
    found = {}
    for day, output, status in re.findall(r"^=== (\d{4}-\d\d-\d\d)\n(.*?)^=== exit (\d+)\n",
                                          transcript, re.M | re.S):
        found[day] = (output, int(status))
    return found


def amd64_transcript(day_list):
    with tempfile.TemporaryDirectory() as folder:
        program = program_of(package("amd64"), folder)
        env = {"PATH": os.environ["PATH"], "PROGRAM": str(program),
               "FAKETIME_LIBRARY": "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"}
        return run(["bash", "-c", DAY_LOOP], input=day_list, env=env, check=True).stdout


# In a fresh root of the architecture: the file list, apt's install, the day loop, the purge and
# the file list again. Written to files in the bound work folder, one per step.
ROOT_STEPS = r"""
set -euo pipefail
source "$ROOT_SCRIPT"
start=$(date +%s.%N)
tarball=$(cached_root_tar bookworm "$ARCH")
echo "root-tar $(date +%s.%N) $start" >>"$WORK/times"
root=$(mktemp -d "$WORK.root.XXXXXX")
trap 'remove_root "$root"' EXIT
unpack_root "$tarball" "$root"
# Everything but what apt and dpkg keep as their own records and logs.
listing="find / -xdev \( -path /var/cache/apt -o -path /var/lib/apt -o -path /var/log \
    -o -path /var/lib/dpkg/triggers -o -path /var/lib/dpkg/status-old -o -path /var/cache/debconf \
    -o -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path $WORK \) -prune -o -print | sort"
export ROOT_BINDS="$WORK $(dirname "$DEB") $(dirname "$FAKETIME_LIBRARY")"
in_chroot "$root" "$listing" >"$WORK/before"
start=$(date +%s.%N)
in_chroot "$root" "apt-get install -y --no-install-recommends $DEB >$WORK/apt-install 2>&1 && \
    dpkg-query -W -f '\${Status} \${Architecture}' vevedozaduzud >$WORK/status"
echo "install $(date +%s.%N) $start" >>"$WORK/times"
start=$(date +%s.%N)
in_chroot "$root" "PROGRAM=vevedozaduzud FAKETIME_LIBRARY=$FAKETIME_LIBRARY bash $WORK/day-loop \
    <$WORK/days >$WORK/transcript"
echo "days $(date +%s.%N) $start" >>"$WORK/times"
in_chroot "$root" "apt-get purge -y vevedozaduzud >$WORK/apt-purge 2>&1"
in_chroot "$root" "$listing" >"$WORK/after"
# The user's steps with the project's apt repository, served on this machine.
in_chroot "$root" "mkdir -p /etc/apt/keyrings && cp $WORK/keyring.pgp /etc/apt/keyrings/$KEYRING && \
    printf 'Types: deb\nURIs: $REPOSITORY_URL\nSuites: stable\nComponents: main\nSigned-By: %s\n' \
        /etc/apt/keyrings/$KEYRING >/etc/apt/sources.list.d/vevedozaduzud.sources && \
    apt-get -o Dir::Etc::SourceList=/dev/null update --error-on=any >$WORK/repository-apt 2>&1 && \
    apt-get install -y --no-install-recommends vevedozaduzud >>$WORK/repository-apt 2>&1 && \
    dpkg-query -W -f '\${Version} \${Architecture}' vevedozaduzud >$WORK/repository-status"
"""


def release_repository(folder):
    """The three packages released one after another, with a throw-away key, into one apt
    repository, as a publisher would: each workflow's configure, build and package steps with
    the repository's settings. Returns the repository's folder."""
    key = OpenPgpKey(folder, "release", str(SOURCE))
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VEVEDOZADUZUD_") and k not in ("SOURCE_DATE_EPOCH", "GNUPGHOME")}
    env.update(VEVEDOZADUZUD_OPENPGP_KEY=str(key.file), VEVEDOZADUZUD_SIGN_PASSWORD_FILE=str(key.password_file),
               VEVEDOZADUZUD_APT_REPOSITORY=str(folder / "repository"))
    try:
        for preset in ("linux-release", "linux-release-arm64", "linux-release-armhf"):
            build = folder / preset
            for step in (["cmake", "--preset", preset, "-B", str(build)], ["cmake", "--build", str(build)],
                         ["cpack", "--config", str(build / "CPackConfig.cmake"), "-B", str(build / "out")]):
                done = run(step, cwd=SOURCE, env=env)
                if done.returncode != 0:
                    raise AssertionError(f"{' '.join(step)} failed:\n{done.stdout}{done.stderr}")
    finally:
        key.remove()
    return folder / "repository"


def in_root(arch, work, day_list, repository_url):
    """Runs ROOT_STEPS for `arch` in `work`; returns {step: text} of the files it wrote."""
    work.mkdir()
    shutil.copy(work.parent / "repository" / KEYRING, work / "keyring.pgp")
    (work / "days").write_text(day_list)
    (work / "day-loop").write_text(DAY_LOOP)
    env = dict(os.environ, ROOT_SCRIPT=str(ROOT_SCRIPT), ARCH=arch, WORK=str(work), DEB=str(package(arch)),
               FAKETIME_LIBRARY=f"/usr/lib/{ARCHES[arch][2]}/faketime/libfaketime.so.1",
               KEYRING=KEYRING, REPOSITORY_URL=repository_url)
    done = run(["bash", "-c", ROOT_STEPS], env=env)
    found = {f.name: f.read_text(errors="replace") for f in work.iterdir() if f.is_file()}
    found["exit"] = f"{done.returncode}\n{done.stdout}{done.stderr}"
    return found


@unittest.skipUnless(os.geteuid() == 0, "needs root: namespaces and chroot")
class InstalledInARoot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="vevedozaduzud-arm-"))
        cls.day_list = "".join(f"{day}\n" for day in days(LEAP_YEAR))
        started = time.monotonic()
        cls.repository = release_repository(cls.folder)
        cls.server = Server(cls.folder)
        print(f"the repository of the three packages: {time.monotonic() - started:.0f} s")
        # Both roots at once: each is one busy qemu most of the time.
        with ThreadPoolExecutor(len(ARCHES) + 1) as pool:
            reference = pool.submit(amd64_transcript, cls.day_list)
            runs = {arch: pool.submit(in_root, arch, cls.folder / arch, cls.day_list,
                                      f"{cls.server.url}/repository/")
                    for arch in ARCHES}
            cls.reference = reference.result()
            cls.results = {arch: future.result() for arch, future in runs.items()}
        print(f"both roots: {time.monotonic() - started:.0f} s")
        for arch, result in cls.results.items():
            for line in result.get("times", "").splitlines():
                step, end, start = line.split()
                print(f"{arch} {step}: {float(end) - float(start):.1f} s")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def result(self, arch):
        result = self.results[arch]
        self.assertEqual(result["exit"].split("\n", 1)[0], "0", result["exit"])
        return result

    def test_apt_installs_the_package_of_the_roots_architecture(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                self.assertEqual(self.result(arch)["status"], f"install ok installed {arch}")

    def test_every_day_of_a_leap_year_gives_the_amd64_programs_output(self):
        expected = transcript_days(self.reference)
        self.assertEqual(len(expected), 366)
        notices = sorted(day for day, (output, _) in expected.items() if output)
        print(f"amd64: {len(notices)} days with a notice, {366 - len(notices)} quiet")
        self.assertEqual(expected[QUIET_DAY], ("", 0))
        for arch in ARCHES:
            with self.subTest(arch=arch):
                got = transcript_days(self.result(arch)["transcript"])
                differing = [day for day in expected if got.get(day) != expected[day]]
                self.assertEqual(differing, [], f"first: {differing[:1]} "
                                 f"{[got.get(d) for d in differing[:1]]} != {[expected[d] for d in differing[:1]]}")
                self.assertEqual(got[QUIET_DAY], ("", 0))

    def test_one_release_serves_each_architecture_from_the_apt_repository(self):
        dists = self.repository / "dists" / "stable"
        release = (dists / "Release").read_text()
        self.assertEqual(re.findall(r"^Architectures: (.*)$", release, re.M), ["amd64 arm64 armhf"])
        done = run(["gpgv", "--keyring", str(self.repository / KEYRING), str(dists / "InRelease")])
        self.assertEqual(done.returncode, 0, done.stderr)
        version = fields(package("amd64"))["Version"]
        for arch in ("amd64", *ARCHES):
            with self.subTest(arch=arch):
                index = (dists / "main" / f"binary-{arch}" / "Packages").read_text()
                self.assertEqual(re.findall(r"^Architecture: (.*)$", index, re.M), [arch])
                self.assertIn(f"Filename: pool/main/v/vevedozaduzud/vevedozaduzud_{version}_{arch}.deb\n", index)
        # In each root, apt installs the package of the root's architecture from it.
        for arch in ARCHES:
            with self.subTest(root=arch):
                result = self.result(arch)
                print(f"{arch} root, from the repository:", result.get("repository-status"))
                self.assertEqual(result.get("repository-status"), f"{version} {arch}",
                                 result.get("repository-apt"))

    def test_purge_leaves_nothing(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                result = self.result(arch)
                before, after = (set(result[name].splitlines()) for name in ("before", "after"))
                self.assertGreater(len(before), 1000)
                self.assertEqual((sorted(after - before), sorted(before - after)), ([], []))


@unittest.skipUnless(os.geteuid() == 0, "needs root: qemu registered in a private namespace")
class Arm64Dialog(unittest.TestCase):
    """The arm64 program on this machine's desktop, with the multiarch GTK (libgtk-3-0:arm64)."""

    def emulated(self, command):
        """Runs `command` with arm64 programs run by qemu; returns the finished process."""
        script = f'source "{ROOT_SCRIPT}"; register_emulation arm64; exec "$@"'
        return run(["unshare", "--mount", "--propagation", "private", "bash", "-c", script, "emulated",
                    *command], env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))

    def dialog_test(self, arch, *args):
        folder = Path(tempfile.mkdtemp(prefix=f"vevedozaduzud-dialog-{arch}-"))
        self.addCleanup(shutil.rmtree, folder)
        program = program_of(package(arch), folder)
        faketime = f"/usr/lib/{ARCHES.get(arch, (0, 0, 'x86_64-linux-gnu'))[2]}/faketime/libfaketime.so.1"
        return self.emulated(["/usr/bin/python3", str(DIALOG_TEST), "--program", str(program),
                              "--faketime", faketime, "--no-gtk", "/dev/null", *args])

    def test_the_dialog_reads_back_as_on_amd64(self):
        done = self.dialog_test("arm64", "--dates", DIALOG_DATES, "-k", "test_every_date")
        print(done.stderr.splitlines()[-1] if done.stderr else "")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Ran 1 test", done.stderr)

    def test_the_dialog_looks_as_on_amd64(self):
        pictures = {}
        with tempfile.TemporaryDirectory() as folder:
            for arch in ("amd64", "arm64"):
                png = Path(folder) / f"{arch}.png"
                done = self.dialog_test(arch, "--screenshot", str(png), "--date", "10-21")
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                # Pixels only: the picture's metadata holds the time it was taken.
                pictures[arch] = run(["convert", str(png), "rgba:-"], check=True, text=False).stdout
        self.assertGreater(len(pictures["amd64"]), 10000)
        self.assertEqual(pictures["arm64"], pictures["amd64"])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=str(SOURCE / "build"),
                        help="the folder that holds the three release builds")
    opts, rest = parser.parse_known_args()
    Options.build = opts.build
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
