"""Start-up cost of Vevedozaduzud.exe on a date without a notice, against the least a Windows
program can be (an entry point that only calls ExitProcess, same toolchain): the CPU time, user
plus system, of the `wine` process of each start, in interleaved runs under one warm Wine,
summed up as a trimmed mean.

Wall-clock times under Wine fall into bands of the scheduler's ticks (about 16 ms), so their
ratio jumps from run to run; CPU time does not."""

import argparse
import datetime as dt
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "wine"))
from trimmed import TRIM, trimmed_mean
from wine_session import WARSAW, Config, WineSession, find_wine  # noqa: E402

# 1 January has no notice.
QUIET_INSTANT = dt.datetime(2027, 1, 1, 12, 0, tzinfo=dt.timezone.utc)
RUNS = 200
EXIT_LIMIT = 120
# Where i386 code runs only under qemu, the emulation's own cost dilutes the ratio.
GOAL = {False: 1.05, True: 1.02}


def cpu_time_of_one(session, exe):
    """CPU seconds (user + system) of one start to its exit."""
    proc, log = session.start_program(QUIET_INSTANT, WARSAW, exe=exe)
    end = time.monotonic() + EXIT_LIMIT
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            break
        if time.monotonic() > end:
            proc.kill()
            raise RuntimeError(f"{exe} still running after {EXIT_LIMIT} s; see {log}")
        time.sleep(0.002)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{exe} ended with {proc.returncode}; see {log}")
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--baseline", required=True, help="the program that only calls ExitProcess")
    parser.add_argument("--box-reader", required=True)
    parser.add_argument("--clock-shift", required=True)
    parser.add_argument("--i386-fixups")
    parser.add_argument("--runs", type=int, default=RUNS, help="runs of each program")
    opts = parser.parse_args()
    Config.exe, Config.box_reader, Config.clock_shift = opts.exe, opts.box_reader, opts.clock_shift
    Config.i386_fixups, Config.wine = opts.i386_fixups, find_wine()

    session = WineSession(Config)
    try:
        session.start()
        programs = {"Vevedozaduzud.exe": opts.exe, "ExitProcess only": opts.baseline}
        for exe in programs.values():  # warm-up: the first start of each loads its files
            cpu_time_of_one(session, exe)
        times = {name: [] for name in programs}
        for run in range(opts.runs):
            # Alternate which goes first, so that neither always follows the other.
            order = list(programs.items())
            for name, exe in order if run % 2 == 0 else reversed(order):
                times[name].append(cpu_time_of_one(session, exe))
    finally:
        session.stop()

    machine = "i386 under qemu" if session.emulated else "native i386"
    means = {name: trimmed_mean(values) for name, values in times.items()}
    print(f"CPU time (user + system) of the wine process, {opts.runs} interleaved runs each, "
          f"mean without the {TRIM:.0%} lowest and highest; {machine}")
    for name, mean in means.items():
        print(f"{name:18} {mean * 1000:7.2f} ms  (median {statistics.median(times[name]) * 1000:.2f} ms)")
    ratio = means["Vevedozaduzud.exe"] / means["ExitProcess only"]
    print(f"ratio {ratio:.3f} (goal on {machine}: {GOAL[session.emulated]} or less)")


if __name__ == "__main__":
    main()
