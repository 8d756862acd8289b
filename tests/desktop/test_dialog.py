#!/usr/bin/python3
"""The host program on a desktop: Xvfb, a D-Bus session and the accessibility bus, the dialog
read back and dismissed as a user or an assistive tool would; the terminal box where there is
no desktop or no GTK; the start at login through an autostart runner."""

import argparse
import datetime as dt
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
from pathlib import Path

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

from desktop_session import DesktopSession

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))
from test_notice_box import CAPTION, NOTICES  # noqa: E402  the calendar as the user reads it

WARSAW = "Europe/Warsaw"
EXIT_LIMIT = 10
STILL_OPEN = 0.3  # seconds a dialog must stay before it is dismissed
TERMINAL_BOX = f"{CAPTION}\n{'-' * len(CAPTION)}\n{{}}\n\n[ OK ]\n"
GEMINIDS = NOTICES[(12, 14)]


class Options:
    program = None
    faketime = None
    no_gtk = None
    autostart_entry = None
    dates = None  # (month, day) pairs the dialog test reads; None: every notice date


def noon(month, day, year=2027):
    # Noon UTC is the same calendar day in Warsaw all year round.
    return dt.datetime(year, month, day, 12, 0, tzinfo=dt.timezone.utc)


def window_of(xdisplay, pid):
    """The program's visible top-level window, found by the process id GTK puts on it."""
    net_wm_pid = xdisplay.intern_atom("_NET_WM_PID")
    for window in xdisplay.screen().root.query_tree().children:
        prop = window.get_full_property(net_wm_pid, X.AnyPropertyType)
        if prop and prop.value[0] == pid and window.get_attributes().map_state == X.IsViewable:
            return window
    return None


def press_key(xdisplay, window, name):
    """Focuses the window and types one key through the X server's test extension, as a
    keyboard would."""
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    xdisplay.sync()
    keycode = xdisplay.keysym_to_keycode(XK.string_to_keysym(name))
    xtest.fake_input(xdisplay, X.KeyPress, keycode)
    xtest.fake_input(xdisplay, X.KeyRelease, keycode)
    xdisplay.sync()


def close_window(xdisplay, window):
    """What a window manager sends when the window's close button is clicked."""
    protocols = xdisplay.intern_atom("WM_PROTOCOLS")
    delete = xdisplay.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    xdisplay.sync()


class DesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = DesktopSession(Options.program, Options.faketime)
        cls.session.start()
        cls.xdisplay = display.Display(cls.session.env["DISPLAY"])

    @classmethod
    def tearDownClass(cls):
        cls.xdisplay.close()
        cls.session.stop()

    def start(self, instant, **kwargs):
        proc = self.session.start_program(instant, WARSAW, **kwargs)
        self.addCleanup(self.end, proc)
        return proc

    @staticmethod
    def end(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()

    def assert_exits_with_zero(self, proc):
        try:
            self.assertEqual(proc.wait(EXIT_LIMIT), 0)
        except subprocess.TimeoutExpired:
            self.fail(f"still running {EXIT_LIMIT} s after it should have ended")

    def read_dialog(self, alert):
        """(title, texts of the non-empty labels, names of the buttons) of a dialog."""
        atspi = self.session.atspi
        labels = [label.name for label in self.session.descendants(alert, atspi.ROLE_LABEL)]
        buttons = self.session.descendants(alert, atspi.ROLE_PUSH_BUTTON)
        return alert.name, [text for text in labels if text], buttons

    # The dialog

    def test_every_date_shows_its_text_under_the_caption_with_one_button(self):
        shown = True
        for (month, day), text in sorted(NOTICES.items()):
            if Options.dates is not None and (month, day) not in Options.dates:
                continue
            if not shown:
                break  # no dialog at all, rather than a wrong one: the next dates would only wait
            with self.subTest(date=f"{month:02}-{day:02}"):
                proc = self.start(noon(month, day))
                try:
                    alert = self.session.wait_for_alert(proc.pid)
                except RuntimeError as missing:
                    shown = False
                    self.fail(f"{missing}; the program wrote: {self.session.read_output()!r}")
                title, texts, buttons = self.read_dialog(alert)
                self.assertEqual((title, texts), (CAPTION, [text]))
                self.assertEqual([button.name for button in buttons], ["OK"])
                buttons[0].queryAction().doAction(0)
                self.assert_exits_with_zero(proc)
                self.assertEqual(self.session.read_output(), "")

    def test_the_dialog_waits_for_one_acknowledgement_of_any_kind(self):
        cases = {
            "Escape": lambda window: press_key(self.xdisplay, window, "Escape"),
            "Enter": lambda window: press_key(self.xdisplay, window, "Return"),
            "close button": lambda window: close_window(self.xdisplay, window),
        }
        for name, dismiss in cases.items():
            with self.subTest(name):
                proc = self.start(noon(12, 14))
                self.session.wait_for_alert(proc.pid)
                window = self.session.wait_until(lambda: window_of(self.xdisplay, proc.pid),
                                                  "the dialog's window")
                with self.assertRaises(subprocess.TimeoutExpired):
                    proc.wait(STILL_OPEN)
                dismiss(window)
                self.assert_exits_with_zero(proc)

    # A day without a notice

    def test_a_quiet_date_shows_nothing_and_loads_nothing_but_the_c_library(self):
        for instant in (noon(1, 1), noon(2, 29, 2028), noon(12, 31)):
            with self.subTest(date=instant.date().isoformat()):
                proc = self.start(instant, env={"LD_DEBUG": "files"})
                self.assert_exits_with_zero(proc)
                log = self.session.read_output()
                # What the program needs (the test's own clock preload aside), and what anything
                # loads at run time.
                needed = re.findall(rf"file=(\S+) \[0\];\s+needed by {re.escape(Options.program)} ", log)
                needed.remove(Options.faketime)
                loaded = re.findall(r"file=(\S+) \[0\];\s+dynamically loaded by", log)
                self.assertEqual((needed, loaded), (["libc.so.6"], []))
                self.assertEqual(self.session.alerts(proc.pid), [])

    # Where the dialog cannot be shown

    def test_without_a_dialog_the_box_is_the_terminals(self):
        cases = {
            "no display": dict(display=False),
            "display that cannot be opened": dict(env={"DISPLAY": ":99999"}),
            "no GTK": dict(env={"LD_PRELOAD": f"{Options.faketime} {Options.no_gtk}"}),
        }
        expected = TERMINAL_BOX.format(GEMINIDS)
        for name, kwargs in cases.items():
            with self.subTest(name):
                proc = self.start(noon(12, 14), **kwargs)
                deadline = time.monotonic() + EXIT_LIMIT
                while time.monotonic() < deadline and self.session.read_output() != expected:
                    time.sleep(0.05)
                self.assertEqual(self.session.read_output(), expected)
                self.assertIsNone(proc.poll(), "ended before Enter")
                proc.stdin.write(b"\n")
                proc.stdin.flush()
                self.assert_exits_with_zero(proc)

    # At login

    def test_the_autostart_entry_run_by_dex_shows_the_dialog_unless_the_user_hid_it(self):
        entry_name = "vevedozaduzud-autostart.desktop"
        if Options.autostart_entry:
            entry = Path(Options.autostart_entry).read_text()
        else:
            entry = "[Desktop Entry]\nType=Application\nName=Vevedozaduzud\nExec=vevedozaduzud\n"
        # Installed system-wide (as in /etc/xdg/autostart); a user switches it off with a copy of
        # the same name in ~/.config/autostart holding Hidden=true.
        cases = {"installed": None, "hidden by the user": entry.rstrip("\n") + "\nHidden=true\n"}
        for name, user_copy in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="autostart-") as folder:
                folder = Path(folder)
                for place, text in (("xdg", entry), ("config", user_copy)):
                    if text is not None:
                        (folder / place / "autostart").mkdir(parents=True)
                        (folder / place / "autostart" / entry_name).write_text(text)
                env = self.autostart_environment(folder)
                would_run = subprocess.run(["dex", "--autostart", "--dry-run"], env=env, check=True,
                                           timeout=EXIT_LIMIT, capture_output=True, text=True)
                subprocess.run(["dex", "--autostart"], env=env, check=True, timeout=EXIT_LIMIT,
                               stdout=subprocess.DEVNULL)
                if user_copy is not None:
                    self.assertNotIn("vevedozaduzud", would_run.stdout)
                    time.sleep(STILL_OPEN)
                    self.assertIsNone(self.find_autostarted())
                    continue
                alert = self.session.wait_until(self.find_autostarted, "the autostarted dialog")
                pid = alert.get_application().get_process_id()
                title, texts, buttons = self.read_dialog(alert)
                self.assertEqual((title, texts), (CAPTION, [GEMINIDS]))
                buttons[0].queryAction().doAction(0)
                self.session.wait_until(lambda: not Path(f"/proc/{pid}").exists(), "its end")

    def autostart_environment(self, folder):
        """The entry names the program by name: the PATH finds this one, with its clock moved to a
        notice date (the preload for the program alone, not for dex)."""
        bin_folder = folder / "bin"
        bin_folder.mkdir()
        offset = int((noon(12, 14) - dt.datetime.now(dt.timezone.utc)).total_seconds())
        launcher = bin_folder / "vevedozaduzud"
        launcher.write_text(f"#!/bin/sh\nLD_PRELOAD={Options.faketime} FAKETIME={offset:+d} "
                            f"TZ={WARSAW} exec {Options.program} \"$@\"\n")
        launcher.chmod(0o755)
        return self.session.environment(XDG_CONFIG_HOME=str(folder / "config"),
                                        XDG_CONFIG_DIRS=str(folder / "xdg"),
                                        PATH=f"{bin_folder}:{os.environ['PATH']}")

    def find_autostarted(self):
        for app in self.session.atspi.Registry.getDesktop(0):
            if app is not None and app.name == "vevedozaduzud":
                alerts = self.session.alerts(app.get_process_id())
                if alerts:
                    return alerts[0]
        return None


def screenshot(png, month, day):
    """A picture of the dialog of one date under GTK's default theme. There is no window
    manager here, so no title bar: the desktop's own draws that."""
    with DesktopSession(Options.program, Options.faketime) as session:
        proc = session.start_program(noon(month, day), WARSAW)
        try:
            alert = session.wait_for_alert(proc.pid)
            xdisplay = display.Display(session.env["DISPLAY"])
            window = session.wait_until(lambda: window_of(xdisplay, proc.pid), "its window")
            time.sleep(1)  # drawn
            subprocess.run(["import", "-display", session.env["DISPLAY"], "-window",
                            str(window.id), str(png)], check=True)
            session.descendants(alert, session.atspi.ROLE_PUSH_BUTTON)[0].queryAction().doAction(0)
            proc.wait(EXIT_LIMIT)
        finally:
            if proc.poll() is None:
                proc.kill()
    print(png)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--faketime", required=True, help="libfaketime.so.1, to move the clock")
    parser.add_argument("--no-gtk", required=True, help="the preload that makes GTK unloadable")
    parser.add_argument("--autostart-entry", help="the autostart entry to run (default: a "
                        "minimal one with Exec=vevedozaduzud)")
    parser.add_argument("--screenshot", metavar="PNG", help="write a picture of the dialog and exit")
    parser.add_argument("--date", default="11-17", help="MM-DD for --screenshot")
    parser.add_argument("--dates", help="MM-DD,... : the notice dates whose dialogs are read "
                        "(default: every one)")
    opts, rest = parser.parse_known_args()
    Options.program = str(Path(opts.program).resolve())
    Options.faketime, Options.no_gtk = opts.faketime, opts.no_gtk
    Options.autostart_entry = opts.autostart_entry
    if opts.dates:
        Options.dates = {tuple(int(x) for x in date.split("-")) for date in opts.dates.split(",")}
    if opts.screenshot:
        screenshot(Path(opts.screenshot).resolve(), *(int(x) for x in opts.date.split("-")))
        return
    # The accessibility bindings' own deprecations and import machinery are not this test's.
    warnings.simplefilter("default")
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    warnings.filterwarnings("ignore", category=ImportWarning)
    unittest.main(argv=[sys.argv[0], *rest], warnings=None)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
