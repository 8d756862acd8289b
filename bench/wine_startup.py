"""Start-to-exit time of Vevedozaduzud.exe on a date without a notice, against a program that
does nothing, built with the same toolchain: both under one warm Wine, in interleaved runs."""

import argparse
import datetime as dt
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "wine"))
from wine_session import WARSAW, Config, WineSession, find_wine  # noqa: E402

# 1 January has no notice.
QUIET_INSTANT = dt.datetime(2027, 1, 1, 12, 0, tzinfo=dt.timezone.utc)


def time_one(session, exe):
    start = time.monotonic()
    proc, log = session.start_program(QUIET_INSTANT, WARSAW, exe=exe)
    if proc.wait(120) != 0:
        raise RuntimeError(f"{exe} failed; see {log}")
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--baseline", required=True, help="the program that does nothing")
    parser.add_argument("--box-reader", required=True)
    parser.add_argument("--clock-shift", required=True)
    parser.add_argument("--i386-fixups")
    parser.add_argument("--runs", type=int, default=20, help="runs of each program")
    opts = parser.parse_args()
    Config.exe, Config.box_reader, Config.clock_shift = opts.exe, opts.box_reader, opts.clock_shift
    Config.i386_fixups, Config.wine = opts.i386_fixups, find_wine()

    session = WineSession(Config)
    try:
        session.start()
        programs = {"Vevedozaduzud.exe": opts.exe, "empty program": opts.baseline}
        for exe in programs.values():  # warm-up: the first start of each loads its files
            time_one(session, exe)
        times = {name: [] for name in programs}
        for run in range(opts.runs):
            # Alternate which goes first, so that neither always follows the other.
            order = list(programs.items())
            for name, exe in order if run % 2 == 0 else reversed(order):
                times[name].append(time_one(session, exe))
    finally:
        session.stop()

    medians = {name: statistics.median(values) for name, values in times.items()}
    for name, median in medians.items():
        spread = statistics.quantiles(times[name], n=4)
        print(f"{name:18} median {median * 1000:7.1f} ms  (quartiles {spread[0] * 1000:.1f}"
              f" to {spread[2] * 1000:.1f} ms, {len(times[name])} runs)")
    print(f"ratio {medians['Vevedozaduzud.exe'] / medians['empty program']:.3f} (goal: 1.05 or less)")


if __name__ == "__main__":
    main()
