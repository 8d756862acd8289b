"""A private Wine prefix, X display and wineserver for running Windows programs in tests,
at a chosen wall-clock instant and time zone."""

import atexit
import getpass
import hashlib
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path, PurePosixPath

WARSAW = "Europe/Warsaw"
# Wine's own fonts (Tahoma, Marlett, ...) from Debian's fonts-wine, which Wine does not read there.
WINE_FONTS = Path("/usr/share/wine/fonts")
ROOT_PREFIX = "vevedozaduzud-wine-"  # each session's folder in the temporary directory

class Config:
    exe = None
    exe_without_manifest = None
    box_reader = None
    clock_shift = None
    i386_fixups = None
    wine = None
    # Another Wine than this machine's: a folder with its `wine`, `wine64`, `wineserver`,
    # `wineserver64` and `fonts` (scripts/wine-root.sh makes one for Debian 13's Wine 10); None for the machine's own.
    wine_dir = None
    log_dir = None
    keep = False


def find_loader(name):
    """A Wine loader (`wine` or `wine64`): the one the environment names in capitals, else
    Debian's, called directly so that LD_PRELOAD reaches no 64-bit shell script, else PATH's."""
    if os.environ.get(name.upper()):
        return os.environ[name.upper()]
    if os.path.exists(f"/usr/lib/wine/{name}"):
        return f"/usr/lib/wine/{name}"
    return shutil.which(name) or name


def find_wine():
    return find_loader("wine")  # the 32-bit loader


def find_wineserver(arch="win32"):
    if os.environ.get("WINESERVER"):
        return os.environ["WINESERVER"]
    # A 64-bit prefix needs the 64-bit server; 32-bit programs in it still use the 32-bit loader.
    order = ("wineserver64",) if arch == "win64" else ("wineserver32", "wineserver64")
    for candidate in (f"/usr/lib/wine/{name}" for name in order):
        if os.path.exists(candidate):
            return candidate
    return shutil.which("wineserver") or "wineserver"


def i386_emulated():
    """True when i386 programs run through qemu's binfmt entry (the kernel cannot run them)."""
    entry = Path("/proc/sys/fs/binfmt_misc/qemu-i386")
    return entry.exists() and entry.read_text().startswith("enabled")


def no_core_files():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Deadline:
    def __init__(self, seconds, what):
        self.end = time.monotonic() + seconds
        self.what = what

    def left(self, cap=None):
        remaining = self.end - time.monotonic()
        if remaining <= 0:
            raise AssertionError(f"{self.what}: time limit exceeded")
        return remaining if cap is None else min(cap, remaining)


def process_start(pid):
    """The start time of process `pid` (clock ticks since boot), or None if there is no such
    process: with the pid it tells a recorded process from a later one that reuses its number."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return int(stat[stat.rindex(")") + 2:].split()[19])


def end_recorded(record):
    """Kills the process that `record` ({"pid", "start"}) names, if it is still that process."""
    if record and record.get("start") is not None and process_start(record["pid"]) == record["start"]:
        try:
            os.kill(record["pid"], signal.SIGKILL)
        except ProcessLookupError:
            pass
        return True
    return False


def processes_of_prefix(prefix):
    """The ids of the processes whose environment names exactly this Wine prefix."""
    wanted = b"WINEPREFIX=" + os.fsencode(str(prefix))
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            environ = (entry / "environ").read_bytes()
        except OSError:
            continue
        if wanted in environ.split(b"\0"):
            found.append(int(entry.name))
    return found


class WineSession:
    """One prefix, one Xvfb and one persistent wineserver for the whole run. `arch` is "win32",
    or "win64" for 64-bit Windows (package wine64), where the 32-bit programs under test run as
    they do on most users' machines."""

    def __init__(self, cfg, screen="1024x768x24", locale="pl_PL.UTF-8", arch="win32", user=None, log_pixels=None):
        self.cfg = cfg
        # The display's dots per inch as Windows' scaling sets them (144 is 150 %); None: Wine's 96.
        self.log_pixels = log_pixels
        # Wine names the prefix's user, and so the profile folder, after USER.
        self.user = user or getpass.getuser()
        # Also decides Wine's ANSI code page, fixed for the life of the prefix's server.
        self.locale = locale
        self.arch = arch
        self.root = Path(tempfile.mkdtemp(prefix=ROOT_PREFIX))
        self.prefix = self.root / "prefix"
        self.logs = Path(cfg.log_dir) if cfg.log_dir else self.root / "logs"
        self.logs.mkdir(parents=True, exist_ok=True)
        for old in self.logs.glob("[0-9][0-9][0-9]-*"):  # a previous run's, numbered like ours
            old.unlink()
        self.screen = screen
        self.xvfb = None
        self.display = None
        self.wine = cfg.wine
        wine_dir = Path(cfg.wine_dir).resolve() if cfg.wine_dir else None
        if wine_dir:
            self.wine = str(wine_dir / "wine")
        # The loader that sets up the prefix and runs its own 64-bit tools (reg.exe's 64-bit view).
        if arch == "win64":
            self.system_wine = str(wine_dir / "wine64") if wine_dir else find_loader("wine64")
        else:
            self.system_wine = self.wine
        if wine_dir:
            self.wineserver = str(wine_dir / ("wineserver64" if arch == "win64" else "wineserver"))
        else:
            self.wineserver = find_wineserver(arch)
        self.fonts = wine_dir / "fonts" if wine_dir else WINE_FONTS
        self.emulated = i386_emulated()
        self.preload = []
        if self.emulated:
            if not cfg.i386_fixups:
                raise RuntimeError("i386 code runs under qemu here: pass --i386-fixups (qemu_i386_fixups.so)")
            self.preload = [str(Path(cfg.i386_fixups).resolve())]
        self.env = None
        self.record = None
        self.acp = None
        self.counter = 0

    # -- lifecycle -------------------------------------------------------------------------

    def start(self):
        # On a normal exit; a killed run (CTest's time-out sends SIGKILL) is cleared by the next
        # run of the same name, in _claim_name.
        atexit.register(self.stop)
        no_core_files()
        self._start_xvfb()
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("WINE") and k not in ("LD_PRELOAD", "DISPLAY", "TZ")}
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": self.arch,
            # No Mono or Gecko prompts, and no menu entries on the host for installed shortcuts.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            "WINESERVER": self.wineserver,
            "WINEDEBUG": "fixme-all",
            "LANG": self.locale,
            "LC_ALL": self.locale,
            "TZ": WARSAW,
            "DISPLAY": self.display,
            "USER": self.user,
            "LOGNAME": self.user,
        })
        if self.preload:
            env["LD_PRELOAD"] = " ".join(self.preload)
        self.env = env
        self._claim_name()
        self._run_logged("wineboot", [self.system_wine, "wineboot", "-i"], 600)
        self._run_logged("wineserver-wait", [self.wineserver, "-w"], 300)
        self.unlink_home_folders()
        self.install_fonts()
        # A persistent server started here: the clock-shifted program must never be the one to start it.
        self._run_logged("wineserver", [self.wineserver, "-p"], 60)
        self._run_logged("crash-dialog", [self.wine, "reg", "add", r"HKCU\Software\Wine\WineDbg",
                                          "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"], 120)
        if self.log_pixels:
            # Read when the first window opens; no program has opened one yet.
            self._run_logged("log-pixels", [self.wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                            "/t", "REG_DWORD", "/d", str(self.log_pixels), "/f"], 120)
        reply, _ = self.box_reader(["acp"], 120)
        self.acp = reply.get("acp")

    def unlink_home_folders(self):
        """Wine links the user's Desktop, Documents, Downloads and the like to the real home
        folder: folders of the prefix's own take their place, so no test writes there."""
        for users in (self.prefix / "drive_c" / "users").iterdir():
            for folder in users.iterdir():
                if folder.is_symlink():
                    folder.unlink()
                    folder.mkdir()

    def install_fonts(self):
        """Copies Wine's own fonts into the prefix, so that boxes are drawn as on Windows:
        caption buttons in Marlett, text in Tahoma."""
        if not self.fonts.is_dir():
            raise RuntimeError(f"no {self.fonts}: install fonts-wine (scripts/install-deps.sh wine)")
        fonts = self.prefix / "drive_c" / "windows" / "Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        for font in sorted(self.fonts.iterdir()):
            if not (fonts / font.name).exists():
                shutil.copyfile(font, fonts / font.name)

    def stop(self, keep_logs=False):
        if self.root is None:
            return
        if self.env is not None:
            try:
                subprocess.run([self.wineserver, "-k"], env=self.env, timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                subprocess.run([self.wineserver, "-w"], env=self.env, timeout=60,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                pass
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if self.cfg.keep:
            print(f"kept {self.root}", file=sys.stderr)
        elif keep_logs:
            shutil.rmtree(self.prefix, ignore_errors=True)
            print(f"logs kept in {self.logs}", file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)
        if self.record is not None:
            self.record.unlink(missing_ok=True)
        self.root = None

    # -- what a killed run leaves --------------------------------------------------------------

    def name(self):
        """The run's name: the same for the next run of this test in this build (its log folder,
        or the program under test) and locale, different for other checkouts and sessions."""
        place = Path(self.cfg.log_dir or self.cfg.exe or os.getcwd()).resolve()
        digest = hashlib.sha256(os.fsencode(str(place))).hexdigest()[:16]
        arch = "" if self.arch == "win32" else f"-{self.arch}"
        dpi = f"-{self.log_pixels}dpi" if self.log_pixels else ""
        return f"{digest}-{self.env['LC_ALL']}{arch}{dpi}"

    def record_path(self):
        return Path(tempfile.gettempdir()) / f"vevedozaduzud-wine-run-{self.name()}.json"

    def _claim_name(self):
        """Clears what an earlier run of the same name left, then records what this run
        starts, for the next run to find if this one is killed."""
        path = self.record_path()
        clear_leftovers(path)
        path.write_text(json.dumps({
            "owner": {"pid": os.getpid(), "start": process_start(os.getpid())},
            "root": str(self.root),
            "prefix": str(self.prefix),
            "wineserver": self.wineserver,
            "xvfb": {"pid": self.xvfb.pid, "start": process_start(self.xvfb.pid), "display": self.display},
        }))
        self.record = path

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        log = open(self.logs / "xvfb.log", "wb")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        os.close(write_fd)
        log.close()
        with os.fdopen(read_fd) as r:
            number = r.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb gave no display number; see {self.logs / 'xvfb.log'}")
        self.display = ":" + number

    def _log(self, name):
        self.counter += 1
        return self.logs / f"{self.counter:03d}-{name}.log"

    def _run(self, name, argv, timeout):
        """Runs `argv` to its end with its output in a log; returns (exit status, log path)."""
        path = self._log(name)
        with open(path, "wb") as log:
            rc = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                timeout=timeout).returncode
        return rc, path

    def _run_logged(self, name, argv, timeout):
        rc, path = self._run(name, argv, timeout)
        if rc != 0:
            raise RuntimeError(f"{' '.join(argv)} failed with {rc}; see {path}")

    def run(self, args, timeout):
        """Runs `wine ARGS` to its end and returns its exit status."""
        return self._run("run", [self.wine, *args], timeout)[0]

    def run_output(self, args, timeout):
        """Runs `wine ARGS` to its end; returns its exit status and all it printed."""
        rc, path = self._run("run", [self.wine, *args], timeout)
        return rc, path.read_bytes().decode("utf-8", "replace")

    # -- helpers used by the cases -----------------------------------------------------------

    def start_program(self, instant, tz, args=(), debug=None, launcher=(), exe=None):
        """Start the program (or `exe`) so that it sees `instant`; returns (process, log path)."""
        env = dict(self.env)
        env["TZ"] = tz
        env["CLOCK_SHIFT_SECONDS"] = str(round(instant.timestamp() - time.time()))
        env["LD_PRELOAD"] = " ".join(self.preload + [str(Path(self.cfg.clock_shift).resolve())])
        if debug:
            env["WINEDEBUG"] = debug
        path = self._log("program")
        log = open(path, "wb")
        proc = subprocess.Popen([self.wine, *launcher, str(Path(exe or self.cfg.exe).resolve()), *args], env=env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        return proc, path

    def box_reader_start(self, args):
        # Output to a file: Wine's background processes would keep a pipe open.
        out = self._log("box_reader")
        err = out.with_suffix(".err")
        with open(out, "wb") as o, open(err, "wb") as e:
            proc = subprocess.Popen([self.wine, str(Path(self.cfg.box_reader).resolve()), *args], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=o, stderr=e)
        return proc, out

    def box_reader_finish(self, proc, out, timeout):
        try:
            rc = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise AssertionError(f"box_reader did not answer within {timeout:.0f} s; see {out}")
        lines = [line for line in out.read_text(encoding="utf-8").splitlines() if line.strip()]
        if not lines:
            raise AssertionError(f"box_reader printed nothing (status {rc}){tail(out.with_suffix('.err'))}")
        return json.loads(lines[-1]), rc

    def box_reader(self, args, timeout):
        proc, out = self.box_reader_start(args)
        return self.box_reader_finish(proc, out, timeout)

    def registry_values(self, key, timeout=120, loader=None):
        """{name: data} of the values of registry `key` (texts as they are, numbers as ints), or
        None if there is no such key. Read through `reg export`, whose file is UTF-16 whatever
        the prefix's code pages; by the 32-bit `reg`, as 32-bit programs see the registry, unless
        `loader` is another Wine loader."""
        windows_path = r"C:\windows\temp\registry-values.reg"
        exported = self.prefix / "drive_c" / "windows" / "temp" / "registry-values.reg"
        exported.unlink(missing_ok=True)
        rc, _ = self._run("reg-export", [loader or self.wine, "reg", "export", key, windows_path, "/y"], timeout)
        if rc != 0:
            return None
        text = exported.read_bytes().decode("utf-16")
        exported.unlink()
        found = {}
        for line in text.splitlines():
            match = REG_FILE_VALUE.match(line)
            if match:
                name, string, dword = match.groups()
                found[reg_file_text(name)] = reg_file_text(string) if dword is None else int(dword, 16)
        return found


# A line of a .reg file with a text or a number: "name"="text" or "name"=dword:0000002a.
REG_FILE_VALUE = re.compile(r'^"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-fA-F]{8}))$')


def reg_file_text(quoted):
    return re.sub(r"\\(.)", r"\1", quoted)  # .reg files escape backslash and quote


def drive_files(drive):
    """Every file and folder under a prefix's drive C: but the temporary ones, relative and
    case-folded (Wine spells some folders differently from Windows)."""
    found = set()
    for path in drive.rglob("*"):
        relative = PurePosixPath(path.relative_to(drive))
        if "temp" not in (part.casefold() for part in relative.parts):
            found.add(str(relative).casefold())
    return found


def clear_leftovers(path):
    """Ends and removes what the run recorded in `path` left: its Wine server and the processes
    of its prefix, its Xvfb, its display's lock and its folder. Nothing else is touched."""
    try:
        record = json.loads(path.read_text())
    except FileNotFoundError:
        return
    except ValueError:  # killed while writing: nothing had been started from it yet
        path.unlink()
        return
    if process_start(record["owner"]["pid"]) == record["owner"]["start"]:
        raise RuntimeError(f"another run of this name is in progress (process {record['owner']['pid']}); see {path}")
    prefix = Path(record["prefix"])
    if prefix.is_dir():
        # The server finds its socket through the prefix, so this reaches only that prefix's server.
        env = dict(os.environ, WINEPREFIX=str(prefix))
        env.pop("LD_PRELOAD", None)
        try:
            subprocess.run([record["wineserver"], "-k"], env=env, timeout=60,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired):
            pass
    for pid in processes_of_prefix(prefix):  # any that outlived their server
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    xvfb = record["xvfb"]
    # Killed, Xvfb leaves its display's lock and socket: ours if the lock names our Xvfb and
    # that number is not some later process's.
    ours = end_recorded(xvfb) or process_start(xvfb["pid"]) is None
    number = xvfb["display"].lstrip(":")
    lock = Path(f"/tmp/.X{number}-lock")
    try:
        locked_by = int(lock.read_text().strip())
    except (OSError, ValueError):
        locked_by = None
    if ours and locked_by == xvfb["pid"]:
        lock.unlink(missing_ok=True)
        Path(f"/tmp/.X11-unix/X{number}").unlink(missing_ok=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and (processes_of_prefix(prefix)
                                           or process_start(xvfb["pid"]) == xvfb["start"]):
        time.sleep(0.1)
    root = Path(record["root"])
    if root.parent == Path(tempfile.gettempdir()) and root.name.startswith(ROOT_PREFIX):  # only a session's own
        shutil.rmtree(root, ignore_errors=True)
    path.unlink()


def add_session_arguments(parser):
    """The options of a test driver that its sessions need."""
    parser.add_argument("--box-reader", required=True)
    parser.add_argument("--clock-shift", required=True)
    parser.add_argument("--i386-fixups", help="qemu_i386_fixups.so, needed where i386 code runs under qemu")
    parser.add_argument("--log-dir", help="keep the Wine logs here")
    parser.add_argument("--keep", action="store_true", help="keep the prefix and logs")
    parser.add_argument("--wine-dir", help="run another Wine: a folder made by scripts/wine-root.sh")


def configure(opts, exe=None):
    """Config from the options of add_session_arguments, with `exe` as the program under test."""
    Config.exe, Config.box_reader, Config.clock_shift = exe, opts.box_reader, opts.clock_shift
    Config.i386_fixups, Config.log_dir, Config.keep = opts.i386_fixups, opts.log_dir, opts.keep
    Config.wine = find_wine()
    Config.wine_dir = getattr(opts, "wine_dir", None)


def started_session(cfg, **options):
    """A started WineSession; if it cannot start, its logs are kept and the error goes on."""
    session = WineSession(cfg, **options)
    try:
        session.start()
    except BaseException:
        session.stop(keep_logs=True)
        raise
    return session


def tail(log, lines=15):
    """The end of a Wine log, for a failure message (the log itself may be gone by then)."""
    text = log.read_text(encoding="utf-8", errors="replace").splitlines()
    return f"\n--- {log.name}, last lines:\n" + "\n".join(text[-lines:])


def stop(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait()
