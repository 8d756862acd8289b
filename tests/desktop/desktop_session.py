"""A desktop session of its own for a test: a virtual X display, a D-Bus session bus and the
accessibility bus, and the program started in it at a chosen instant, its windows read back
through the accessibility interface. Everything started here is ended by stop()."""

import ctypes
import datetime as dt
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
START_LIMIT = 20  # seconds for the display, the buses or a dialog to appear
POLL = 0.05
PR_SET_PDEATHSIG = 1


def ends_with_this_process():
    """Run in each child before it starts: the kernel ends it when this process ends, even
    when this one is killed outright (as CTest does past a test's time limit)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class DesktopSession:
    """Xvfb, a session bus and the accessibility bus; start() sets DISPLAY and
    DBUS_SESSION_BUS_ADDRESS in this process too, so that pyatspi reads this session."""

    def __init__(self, program, faketime_library):
        self.program = program
        self.faketime_library = faketime_library
        self.folder = Path(tempfile.mkdtemp(prefix="desktop-session-"))
        self.processes = []
        self.env = {}
        self.atspi = None

    def start(self):
        self._start_display()
        self._start_bus()
        with self._log("at-spi-bus-launcher") as log:
            self.processes.append(subprocess.Popen(
                [AT_SPI_BUS_LAUNCHER, "--launch-immediately"], env=self.environment(),
                stdout=subprocess.DEVNULL, stderr=log, preexec_fn=ends_with_this_process))
        os.environ.update(self.env)
        import pyatspi  # reads the session bus named in the environment when first used
        self.atspi = pyatspi
        self.wait_until(self._accessibility_bus_up, "the accessibility bus")

    def stop(self):
        for proc in reversed(self.processes):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _log(self, name):
        return open(self.folder / f"{name}.log", "wb")

    def environment(self, **extra):
        """This process's environment with the session's display and buses, and `extra`."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                            "LD_PRELOAD", "FAKETIME", "TZ", "XDG_RUNTIME_DIR")}
        env.update(self.env)
        env.update(extra)
        return env

    def _start_display(self):
        read, write = os.pipe()
        with self._log("xvfb") as log:
            self.processes.append(subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                pass_fds=[write], stdout=subprocess.DEVNULL, stderr=log,
                preexec_fn=ends_with_this_process))
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb did not start; see {self.folder / 'xvfb.log'}")
        self.env["DISPLAY"] = f":{number}"

    def _start_bus(self):
        with self._log("dbus-daemon") as log:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   env=self.environment(), stdout=subprocess.PIPE, stderr=log, text=True,
                                   preexec_fn=ends_with_this_process)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        if not address:
            raise RuntimeError(f"no session bus; see {self.folder / 'dbus-daemon.log'}")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The accessibility bus's socket and any other per-session file go here, not to $HOME.
        self.env["XDG_RUNTIME_DIR"] = str(self.folder)

    def _accessibility_bus_up(self):
        try:
            self.atspi.Registry.getDesktop(0).childCount
            return True
        except Exception:  # the registry is not there yet
            return False

    def wait_until(self, condition, what, limit=START_LIMIT):
        """The first true answer of `condition`, asked until `limit` seconds have passed."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            found = condition()
            if found:
                return found
            time.sleep(POLL)
        raise RuntimeError(f"{what} did not appear within {limit} s")

    # The program

    def start_program(self, instant, tz, env=None, display=True):
        """Starts the program with its clock moved to `instant` (an aware datetime), seen from
        time zone `tz`. Standard input is a pipe that stays open, so a terminal box would wait;
        standard output goes to a file (read_output). Only the program gets the clock preload."""
        offset = int((instant - dt.datetime.now(dt.timezone.utc)).total_seconds())
        extra = {"LD_PRELOAD": self.faketime_library, "FAKETIME": f"{offset:+d}", "TZ": tz}
        extra.update(env or {})
        run_env = self.environment(**extra)
        if not display:
            del run_env["DISPLAY"]
        self.output = self.folder / f"output-{len(self.processes)}.txt"
        with open(self.output, "wb") as output:
            proc = subprocess.Popen([self.program], env=run_env,
                                    stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT,
                                    preexec_fn=ends_with_this_process)
        self.processes.append(proc)
        return proc

    def read_output(self):
        return self.output.read_bytes().decode("utf-8", "replace")

    def alerts(self, pid):
        """The alerts of the application of process `pid`, as accessibility objects."""
        desktop = self.atspi.Registry.getDesktop(0)
        found = []
        for app in desktop:
            if app is None:
                continue
            try:
                if app.get_process_id() != pid:
                    continue
                for child in app:
                    if child is not None and child.getRole() == self.atspi.ROLE_ALERT:
                        found.append(child)
            except Exception:  # an application that went away while being read
                continue
        return found

    def wait_for_alert(self, pid, limit=START_LIMIT):
        return self.wait_until(lambda: self.alerts(pid), f"a dialog of process {pid}", limit)[0]

    def descendants(self, node, role):
        """Every descendant of `node` with the given role, in order."""
        found = []
        for child in node:
            if child is None:
                continue
            if child.getRole() == role:
                found.append(child)
            found.extend(self.descendants(child, role))
        return found
