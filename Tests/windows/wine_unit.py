#!/usr/bin/env python3
"""Runs the unit tests built for Windows (BrevaneTests.exe) under Wine, on a private Xvfb with
openbox and in a fresh Wine prefix.

Usage: wine_unit.py --exe build/windows/BrevaneTests.exe [--log FILE] [-- GTEST_ARGUMENTS...]

The tests' HTTPS servers sign with the throw-away authority beside the executable
(test-authority), made here first; the tests add it to the prefix's trusted roots, since the
Windows build trusts the system's store only.
The tests' loopback servers are Linux processes, started for them by brevane_testing.launcher
(named to the tests in BREVANE_TEST_LAUNCHER_PORT). The browser hand-off goes from the shell to
winebrowser and on to the xdg-open on Wine's PATH: a recording stub, whose record the tests
read through BREVANE_BROWSER_RECORD.

Tests listed in not_under_wine.txt (a gtest pattern and the reason on each line) are left out;
the list is printed with every run.
"""
import argparse
import os
import pathlib
import signal
import subprocess
import sys
import time

from brevane_testing.browser import BrowserStub
from brevane_testing.certificates import ensure_authority
from brevane_testing.display import Display
from brevane_testing.processes import stop_process
from brevane_testing.servers import child_environment
from brevane_testing.wine import WinePrefix, wine_path

HERE = pathlib.Path(__file__).resolve().parent
EXCLUSIONS = HERE / "not_under_wine.txt"


def exclusions():
    """(pattern, reason) for every test left out under Wine."""
    result = []
    for line in EXCLUSIONS.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            pattern, _, reason = line.partition(" ")
            result.append((pattern, reason.strip()))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", type=pathlib.Path, required=True)
    parser.add_argument("--log", type=pathlib.Path)
    parser.add_argument("--timeout", type=float, default=1800)
    args, gtest_arguments = parser.parse_known_args()
    gtest_arguments = [a for a in gtest_arguments if a != "--"]
    args.exe = args.exe.resolve()
    ensure_authority(args.exe.parent / "test-authority")

    left_out = exclusions()
    print("Left out under Wine:")
    for pattern, reason in left_out:
        print(f"  {pattern}: {reason}")
    if left_out and not any(a.startswith("--gtest_filter") for a in gtest_arguments):
        gtest_arguments.append("--gtest_filter=-" + ":".join(p for p, _ in left_out))

    # A stopped run still stops its servers, Wine and display.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(1))
    wine = WinePrefix()
    prefix = pathlib.Path(wine.path)
    display = Display()
    browser = BrowserStub()
    launcher = None
    env = dict(wine.on(display), PATH=f"{browser.dir}:{os.environ.get('PATH', '')}",
               BREVANE_BROWSER_RECORD=wine_path(browser.record))
    log = open(args.log, "w") if args.log else None
    try:
        wine.prepare(display, log)

        launcher = subprocess.Popen([sys.executable, "-m", "brevane_testing.launcher", "--wine-prefix", str(prefix)],
                                    stdout=subprocess.PIPE, text=True, env=child_environment())
        line = launcher.stdout.readline()
        if not line.startswith("PORT "):
            sys.exit("wine_unit: the launcher did not start")
        env["BREVANE_TEST_LAUNCHER_PORT"] = line.split()[1]

        # GoogleTest writes its report once every test has run: a process ended on the way,
        # whatever status Wine hands back for it, leaves none.
        report = prefix / "report.xml"
        started = time.monotonic()
        result = subprocess.run(["wine", str(args.exe), *gtest_arguments, "--gtest_output=xml:" + wine_path(report)],
                                env=env, cwd=str(args.exe.parent), timeout=args.timeout, check=False)
        print(f"BrevaneTests.exe ran {time.monotonic() - started:.1f} s under Wine, exit status {result.returncode}")
        if result.returncode == 0 and not report.exists():
            print("wine_unit: the tests ended before their report was written: counted as failed")
            return 1
        return result.returncode
    finally:
        wine.stop(display)
        if launcher is not None:
            stop_process(launcher)
        browser.remove()
        display.close()
        wine.remove()
        if log is not None:
            log.close()


if __name__ == "__main__":
    sys.exit(main())
