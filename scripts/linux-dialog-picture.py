#!/usr/bin/python3
"""Takes the documentation's picture of the Linux dialog, docs/desktop-notice.png: the host
program's notice of 17 November as a Wayland desktop shows it, with the title bar GTK draws.

The compositor is weston with the pixman renderer, run on a private Xvfb display through its X11
backend: unlike the headless backend, that one gives weston a seat, so the dialog gets the focus a
user's dialog has (on a seatless compositor GTK draws it greyed, as a window in the background).
weston-screenshooter saves weston's whole output; the picture is cropped to the dialog and its
shadow. Needs `scripts/install-deps.sh pictures` and a host build (`build/host/vevedozaduzud`).

Usage: scripts/linux-dialog-picture.py [--program PATH] [--date YYYY-MM-DD] [--output PNG]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageChops

ROOT = Path(__file__).resolve().parent.parent
BACKGROUND = (0xD8, 0xD8, 0xD8)
# The compositor's output; the dialog is placed in it by weston's shell.
WIDTH, HEIGHT = 800, 500
MARGIN = 16
# Rows and columns with fewer differing pixels than this are not the dialog (the pointer is
# about 12 by 20 pixels, in a corner).
LEAST_PIXELS = 40

WESTON_INI = f"""\
[core]
idle-time=0
[shell]
background-color=0xff{BACKGROUND[0]:02x}{BACKGROUND[1]:02x}{BACKGROUND[2]:02x}
panel-position=none
locking=false
"""


def dialog_box(picture):
    """The dialog's bounds in a screenshot, or None while it is not there yet."""
    difference = ImageChops.difference(picture.convert("RGB"), Image.new("RGB", picture.size, BACKGROUND))
    mask = difference.convert("L").point(lambda value: 255 if value > 8 else 0)
    pixels = mask.load()
    rows = [y for y in range(mask.height) if sum(pixels[x, y] > 0 for x in range(mask.width)) >= LEAST_PIXELS]
    columns = [x for x in range(mask.width) if sum(pixels[x, y] > 0 for y in range(mask.height)) >= LEAST_PIXELS]
    if not rows or not columns:
        return None
    return (max(columns[0] - MARGIN, 0), max(rows[0] - MARGIN, 0),
            min(columns[-1] + 1 + MARGIN, mask.width), min(rows[-1] + 1 + MARGIN, mask.height))


def wait_for(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.2)
    sys.exit(f"linux-dialog-picture: gave up waiting for {what}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=ROOT / "build/host/vevedozaduzud", type=Path)
    parser.add_argument("--date", default="2026-11-17")
    parser.add_argument("--output", default=ROOT / "docs/desktop-notice.png", type=Path)
    opts = parser.parse_args()
    if not opts.program.is_file():
        sys.exit(f"linux-dialog-picture: no program at {opts.program}: build the host preset first")

    started = []
    with tempfile.TemporaryDirectory(prefix="dialog-picture.") as folder:
        folder = Path(folder)
        os.chmod(folder, 0o700)
        (folder / "weston.ini").write_text(WESTON_INI)
        # A clean environment: no desktop settings, theme or scale of whoever runs this.
        base = {"PATH": "/usr/bin:/bin", "HOME": str(folder), "XDG_RUNTIME_DIR": str(folder),
                "LANG": "C.UTF-8", "XDG_CONFIG_HOME": str(folder / "config")}
        logs = [open(folder / name, "w") for name in ("xvfb.log", "weston.log", "program.log")]
        try:
            read, write = os.pipe()
            started.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                             "-nolisten", "tcp"], pass_fds=[write], env=base,
                                            stdout=logs[0], stderr=logs[0]))
            os.close(write)
            with os.fdopen(read) as answer:
                display = ":" + answer.readline().strip()
            socket = "picture-wayland"
            started.append(subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--use-pixman", f"--socket={socket}", "--debug",
                 f"--config={folder / 'weston.ini'}", f"--width={WIDTH}", f"--height={HEIGHT}"],
                cwd=folder, env={**base, "DISPLAY": display}, stdout=logs[1], stderr=logs[1]))
            wait_for(lambda: (folder / socket).exists(), "weston's socket")
            wayland = {**base, "WAYLAND_DISPLAY": socket}
            started.append(subprocess.Popen(["faketime", f"{opts.date} 12:00", str(opts.program.resolve())],
                                            cwd=folder, env=wayland, stdout=logs[2], stderr=logs[2]))

            def shot():
                for old in folder.glob("wayland-screenshot-*.png"):
                    old.unlink()
                subprocess.run(["weston-screenshooter"], cwd=folder, env=wayland, check=True)
                picture = Image.open(next(folder.glob("wayland-screenshot-*.png")))
                picture.load()
                return picture

            # The dialog is drawn when its box stays the same in two shots in a row.
            previous = [None]

            def steady_dialog():
                picture = shot()
                box = dialog_box(picture)
                settled = box is not None and box == previous[0]
                previous[0] = box
                return (picture, box) if settled else None

            time.sleep(0.5)
            picture, box = wait_for(steady_dialog, "the dialog")
            picture.convert("RGB").crop(box).save(opts.output, optimize=True)
            print(f"{opts.output}: {box[2] - box[0]}x{box[3] - box[1]}")
        finally:
            for process in reversed(started):
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            for log in logs:
                log.close()


if __name__ == "__main__":
    main()
