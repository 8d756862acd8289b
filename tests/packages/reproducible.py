#!/usr/bin/python3
"""Two builds of the committed source, from two clones in two different folders, with different
file times and umasks, give the same ZIP, installer, MSI and Debian package bytes."""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIPPED = 77  # CTest's SKIP_RETURN_CODE: no git checkout to clone
# Each build folder's packages.
PACKAGES = {
    "windows": ("Vevedozaduzud-*-win32.zip", "Vevedozaduzud-*-win32-setup.exe", "Vevedozaduzud-*-win32.msi"),
    "linux-release": ("vevedozaduzud_*.deb",),
    "linux-release-arm64": ("vevedozaduzud_*.deb",),
    "linux-release-armhf": ("vevedozaduzud_*.deb",),
}
A_DAY_EARLIER = -24 * 3600


def build(source, folder, umask, shift):
    """Clones `source` into `folder`, moves its file times by `shift` seconds, builds the
    packages under `umask`; returns {package name: bytes}."""
    # The unsigned default: no signing settings from the caller's environment.
    env = {k: v for k, v in os.environ.items()
           if k != "SOURCE_DATE_EPOCH" and not k.startswith("VEVEDOZADUZUD_")}

    def run(args, cwd):
        subprocess.run(args, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL,
                       preexec_fn=lambda: os.umask(umask))

    run(["git", "clone", "--quiet", str(source), str(folder)], folder.parent)
    for path in folder.rglob("*"):
        if ".git" not in path.parts:
            stat = path.stat()
            os.utime(path, (stat.st_atime + shift, stat.st_mtime + shift), follow_symlinks=False)
    run(["cmake", "--preset", "windows"], folder)
    run(["cmake", "--build", "--preset", "windows", "--target", "Vevedozaduzud"], folder)
    binary = folder / "build" / "windows"
    run(["cpack", "--config", "CPackConfig.cmake"], binary)
    for preset in ("linux-release", "linux-release-arm64", "linux-release-armhf"):
        run(["cmake", "--workflow", "--preset", preset], folder)
    found = {}
    for build_folder, patterns in PACKAGES.items():
        for pattern in patterns:
            [package] = (folder / "build" / build_folder).glob(pattern)
            found[package.name] = package.read_bytes()
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the git checkout whose HEAD is built")
    opts = parser.parse_args()
    source = Path(opts.source).resolve()
    if shutil.which("git") is None or subprocess.run(
            ["git", "-C", str(source), "rev-parse", "HEAD"], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode != 0:
        print("not a git checkout: nothing to clone", file=sys.stderr)
        return SKIPPED
    root = Path(tempfile.mkdtemp(prefix="vevedozaduzud-twice-"))
    try:
        (root / "a").mkdir()
        (root / "second-build" / "elsewhere").mkdir(parents=True)
        first = build(source, root / "a" / "src", 0o022, 0)
        second = build(source, root / "second-build" / "elsewhere" / "vevedozaduzud", 0o002, A_DAY_EARLIER)
        same = True
        for name, data in sorted(first.items()):
            other = second.get(name, b"")
            verdict = "same" if data == other else "DIFFERENT"
            same = same and data == other
            print(f"{name}: {len(data)} bytes, sha256 {hashlib.sha256(data).hexdigest()}; "
                  f"second build {len(other)} bytes, sha256 {hashlib.sha256(other).hexdigest()}: {verdict}")
        return 0 if same else 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
