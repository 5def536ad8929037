"""Wine for the tests: a prefix of their own, the environment that runs a Windows program in it
on a private display, and the stop that leaves no Wine process behind."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from .app import TITLE


def repaint_command(exe, every_ms=None):
    """The command that has wine-repaint.exe, built beside `exe`, repaint the app's window:
    once, or every `every_ms` until it is killed. Under Wine, JUCE 7 repaints only when the
    system asks it to (see Tests/windows/wine_repaint.c)."""
    helper = pathlib.Path(exe).parent / "wine-repaint.exe"
    return ["wine", str(helper), TITLE, *([str(every_ms)] if every_ms is not None else [])]


def wine_path(path):
    """The Windows name of a Linux path: Wine maps drive Z: to the root."""
    return "Z:" + str(path).replace("/", "\\")


class WinePrefix:
    """A fresh Wine prefix in a temporary folder (or at `path`), removed by remove()."""

    def __init__(self, path=None):
        self.path = path if path is not None else tempfile.mkdtemp(prefix="brevane-wine-")
        self.env = dict(WINEPREFIX=str(self.path),
                        WINEDEBUG=os.environ.get("BREVANE_WINEDEBUG", "-all"),
                        # No Mono or Gecko installer dialogs, no menu entries in the home folder.
                        WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d")

    def on(self, display):
        """The environment that runs Wine programs in this prefix on `display`."""
        return dict(display.env, **self.env)

    def run(self, display, args, log=None, timeout=180):
        """Runs a Wine command to its end; its output goes to `log` (an open file) when given,
        and to stderr when it fails.

        A Wine command started just after the prefix's last wineserver has ended has failed now
        and then on a loaded machine, without a word: it is tried once more before it counts
        as failed.
        """
        for attempt in (1, 2):
            result = subprocess.run(args, env=self.on(display), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, errors="replace", timeout=timeout, check=False)
            if log is not None:
                log.write(result.stdout)
            if result.returncode == 0:
                return
            print(f"{' '.join(args)} ended with status {result.returncode}:\n{result.stdout[-4000:]}",
                  file=sys.stderr, flush=True)
            self.stop(display)
        raise RuntimeError(f"{' '.join(args)} failed twice")

    def prepare(self, display, log=None):
        """Creates the prefix and waits until Wine has finished with it."""
        started = time.monotonic()
        self.run(display, ["wineboot", "--init"], log)
        self.wait(display)
        print(f"wine prefix ready in {time.monotonic() - started:.1f} s", file=sys.stderr, flush=True)

    def wait(self, display):
        """Waits until the prefix's Wine programs, and then its wineserver, have ended."""
        subprocess.run(["wineserver", "-w"], env=self.on(display), timeout=180, check=True)

    def stop(self, display):
        """Ends every Wine process of the prefix, which belong to `display`."""
        env = self.on(display)
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "-w"], env=env, timeout=30, check=False)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
