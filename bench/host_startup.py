"""Start-up cost of the host program on a date without a notice, against two C programs built
by the same compiler: one whose main returns 0, and one that reads the local date as the
program does and returns. Two measures: the CPU time, user plus system, of each start, in
interleaved runs, summed up as a trimmed mean; and the instructions counted by valgrind's
callgrind, which do not move with the machine's load.

Every program runs under the same clock-shifting preload, set to a date without a notice, so
that the benchmark works on any day and all pay the same for the preload."""

import argparse
import datetime as dt
import os
import re
import subprocess
import sys

from trimmed import TRIM, trimmed_mean

# 1 January has no notice; noon UTC is 1 January in Warsaw too.
QUIET_INSTANT = dt.datetime(2027, 1, 1, 12, 0, tzinfo=dt.timezone.utc)
TZ = "Europe/Warsaw"
RUNS = 600
GOAL_CPU = 1.02
GOAL_INSTRUCTIONS = 1.05
PROGRAM, DATE, EMPTY = "vevedozaduzud", "C, reads the local date", "C, main returns 0"


def environment(clock_shift):
    offset = int((QUIET_INSTANT - dt.datetime.now(dt.timezone.utc)).total_seconds())
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD", "TZ")}
    env.update(LD_PRELOAD=clock_shift, CLOCK_SHIFT_SECONDS=str(offset), TZ=TZ)
    return env


def cpu_time_of_one(path, env, devnull):
    """CPU seconds (user + system) of one start to its exit."""
    pid = os.posix_spawn(path, [path], env, file_actions=[
        (os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{path} ended with {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime


def instructions(path, env):
    """Instructions of one start, counted by callgrind (the dynamic loader's included)."""
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", path],
                         env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    found = re.search(r"Collected : (\d+)", out.stderr)
    if out.returncode != 0 or not found:
        raise RuntimeError(f"callgrind failed on {path}:\n{out.stderr}")
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--reads-local-date", required=True)
    parser.add_argument("--main-returns", required=True)
    parser.add_argument("--clock-shift", required=True, help="the clock-shifting preload")
    parser.add_argument("--runs", type=int, default=RUNS, help="runs of each program")
    opts = parser.parse_args()
    programs = {PROGRAM: opts.program, DATE: opts.reads_local_date, EMPTY: opts.main_returns}
    env = environment(os.path.abspath(opts.clock_shift))

    quiet = subprocess.run([opts.program], env=env, capture_output=True, stdin=subprocess.DEVNULL)
    if quiet.returncode != 0 or quiet.stdout:
        sys.exit(f"the program did not end quietly on {QUIET_INSTANT:%d %B}: {quiet}")

    devnull = os.open(os.devnull, os.O_RDWR)
    for path in programs.values():  # warm-up: the first start of each reads its files
        cpu_time_of_one(path, env, devnull)
    times = {name: [] for name in programs}
    for run in range(opts.runs):
        # Alternate the order, so that none always follows another.
        order = list(programs.items())
        for name, path in order if run % 2 == 0 else reversed(order):
            times[name].append(cpu_time_of_one(path, env, devnull))
    counts = {name: instructions(path, env) for name, path in programs.items()}

    means = {name: trimmed_mean(values) for name, values in times.items()}
    print(f"CPU time (user + system) of each start, {opts.runs} interleaved runs each, mean "
          f"without the {TRIM:.0%} lowest and highest; instructions counted by callgrind; "
          f"{os.cpu_count()} CPUs")
    print(f"{'program':26} {'CPU':>9} {'ratio':>6} {'instructions':>13} {'ratio':>6}")
    for name in programs:
        print(f"{name:26} {means[name] * 1e6:6.0f} us {means[name] / means[EMPTY]:6.3f} "
              f"{counts[name]:13,} {counts[name] / counts[EMPTY]:6.3f}")
    cpu = means[PROGRAM] / means[DATE]
    count = counts[PROGRAM] / counts[DATE]
    print(f"against the C program that reads the local date: CPU {cpu:.3f} (goal {GOAL_CPU} or "
          f"less), instructions {count:.3f} (goal {GOAL_INSTRUCTIONS} or less)")


if __name__ == "__main__":
    main()
