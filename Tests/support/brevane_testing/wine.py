"""Wine for the tests: a prefix of their own, the environment that runs a Windows program in it
on a private display, and the stop that leaves no Wine process behind."""
import os
import shutil
import subprocess
import sys
import tempfile
import time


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

    def prepare(self, display, log=None):
        """Creates the prefix and waits until Wine has finished with it. Wine's output goes to
        `log` (an open file) when given, and to stderr when it fails."""
        env = self.on(display)
        started = time.monotonic()
        # A first start has failed now and then on a loaded machine, right after another
        # prefix's Wine had stopped: it is tried once more before the test counts as failed.
        for attempt in (1, 2):
            result = subprocess.run(["wineboot", "--init"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, errors="replace", timeout=180, check=False)
            if log is not None:
                log.write(result.stdout)
            if result.returncode == 0:
                break
            print(f"wineboot --init ended with status {result.returncode}:\n{result.stdout[-4000:]}",
                  file=sys.stderr, flush=True)
            self.stop(display)
            if attempt == 2:
                raise RuntimeError("Wine could not set up its prefix")
        subprocess.run(["wineserver", "-w"], env=env, timeout=180, check=True)
        print(f"wine prefix ready in {time.monotonic() - started:.1f} s", file=sys.stderr, flush=True)

    def stop(self, display):
        """Ends every Wine process of the prefix, which belong to `display`."""
        env = self.on(display)
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "-w"], env=env, timeout=30, check=False)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
