#!/usr/bin/python3
"""A Wine test run killed midway (CTest's time-out sends SIGKILL) leaves its server, display and
prefix behind: the next run of the same name removes them, and nothing that belongs to others."""

import argparse
import json
import os
import select
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from wine_session import (Config, WineSession, clear_leftovers, find_wine, process_start, processes_of_prefix,
                          stop)

SCALE = float(os.environ.get("WINE_TEST_TIME_SCALE", "1"))
START_LIMIT = 900 * SCALE  # a whole session start: wineboot, server, first program


def child_main():
    """The run that gets killed: starts a session, says where its record is, and waits."""
    session = WineSession(Config)
    session.start()
    print(session.record_path(), flush=True)
    time.sleep(3600)


def read_line(proc, seconds):
    ready, _, _ = select.select([proc.stdout], [], [], seconds)
    if not ready:
        raise AssertionError(f"the first run did not start its session within {seconds:.0f} s")
    return proc.stdout.readline().decode().strip()


def display_lock(record):
    return Path(f"/tmp/.X{record['xvfb']['display'].lstrip(':')}-lock")


def locked_by(lock):
    try:
        return int(lock.read_text().strip())
    except (OSError, ValueError):
        return None


class KilledRun(unittest.TestCase):
    def test_next_run_of_the_same_name_removes_what_a_killed_one_left(self):
        first = subprocess.Popen([sys.executable, __file__, "--child", *sys.argv[1:]],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        bystander = record = None
        try:
            line = read_line(first, START_LIMIT)
            if not line:
                self.fail(f"the first run ended early (status {first.wait()})")
            record_path = Path(line)
            record = json.loads(record_path.read_text())
            prefix, xvfb = Path(record["prefix"]), record["xvfb"]
            # Another run's process, whose prefix's name begins like this one's: not to be touched.
            bystander = subprocess.Popen(["sleep", "600"], env=dict(os.environ, WINEPREFIX=f"{prefix}-other"))
            first.kill()
            first.wait()

            # What the killed run left: the tests below would pass vacuously without it.
            self.assertTrue(processes_of_prefix(prefix), "no Wine process outlived the killed run")
            self.assertEqual(process_start(xvfb["pid"]), xvfb["start"], "its Xvfb did not outlive it")
            self.assertTrue(prefix.is_dir())

            second = WineSession(Config)
            try:
                second.start()
                self.assertEqual(second.record_path(), record_path, "the next run has another name")
                self.assertEqual(processes_of_prefix(prefix), [])
                self.assertNotEqual(process_start(xvfb["pid"]), xvfb["start"], "the old Xvfb still runs")
                self.assertFalse(Path(record["root"]).exists(), "the old prefix is still there")
                self.assertNotEqual(locked_by(display_lock(record)), xvfb["pid"], "the old display's lock is still there")
                self.assertIsNone(bystander.poll(), "another prefix's process was ended")
            finally:
                second_record = json.loads(record_path.read_text()) if record_path.exists() else None
                second.stop()
            # A run that ends normally leaves nothing either.
            self.assertFalse(record_path.exists())
            self.assertIsNotNone(second_record)
            self.assertEqual(processes_of_prefix(second_record["prefix"]), [])
            self.assertFalse(Path(second_record["root"]).exists())
        finally:
            stop(first)
            if bystander is not None:
                stop(bystander)
            if record is not None:  # even when the test failed, leave nothing of the first run
                spare = Path(tempfile.mkstemp(suffix=".json")[1])
                spare.write_text(json.dumps(record))
                clear_leftovers(spare)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--child", action="store_true", help="be the run that gets killed")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--box-reader", required=True)
    parser.add_argument("--i386-fixups")
    parser.add_argument("--log-dir", required=True)
    opts, rest = parser.parse_known_args()
    Config.exe, Config.box_reader, Config.i386_fixups = opts.exe, opts.box_reader, opts.i386_fixups
    Config.log_dir, Config.wine = opts.log_dir, find_wine()
    if opts.child:
        child_main()
        return
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
