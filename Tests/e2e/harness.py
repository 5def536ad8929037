"""The end-to-end tests' command line and test case: each test gets its own Xvfb and browser
stub, serves what it needs on the app's loopback port, and everything it starts is stopped when
the test ends. The pieces themselves live in brevane_testing (Tests/support).

An `--app` ending in .exe runs under Wine, in one prefix made for the run. What Wine does
unlike Windows is made up for here, never in the app: a repainter stands in for the vertical
blanks Wine never reports (Tests/windows/wine_repaint.c); a hand-off to the browser starts
winebrowser, a Wine process of its own, so it is given longer to arrive or to stay away; and
the shell hands the browser a few characters of an address in another form (see
as_handed_over).
"""
import argparse
import atexit
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from brevane_testing.app import App
from brevane_testing.browser import BrowserStub
from brevane_testing.catalogues import CatalogueDir
from brevane_testing.display import Display
from brevane_testing.geometry import HEIGHT, WIDTH
from brevane_testing.servers import CatalogueServer, SilentServer
from brevane_testing.wine import WinePrefix, repaint_command


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--port", type=int, required=True)
    args, rest = parser.parse_known_args()
    args.wine = args.app.lower().endswith(".exe")
    return args, rest


ARGS = None
# The run's Wine prefix, when the app is a Windows executable.
WINE = None


def main():
    global ARGS, WINE
    ARGS, rest = parse_arguments()
    if ARGS.wine:
        ARGS.app = str(pathlib.Path(ARGS.app).resolve())
        WINE = WinePrefix()
        atexit.register(WINE.remove)
        display = Display()
        try:
            WINE.prepare(display)
        finally:
            WINE.stop(display)
            display.close()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


# How long a hand-off to the browser may take to arrive, and how long one that should not
# come is waited for.
HANDOFF_SECONDS = 3
QUIET_SECONDS = 0.15
WINE_HANDOFF_SECONDS = 10
WINE_QUIET_SECONDS = 2.5
# Repaints a second under Wine: a little over a display's 60.
WINE_REPAINT_MS = 15


def home_page():
    """The loopback build's home page: its server address alone, no path."""
    return as_handed_over(f"http://127.0.0.1:{ARGS.port}")


def as_handed_over(address):
    """An address as the browser is handed it. Under Wine, the shell adds the root path to a
    bare host, turns backslashes into slashes and escapes `|`, all as browsers read them
    anyway."""
    if not ARGS.wine:
        return address
    address = address.replace("\\", "/").replace("|", "%7C")
    scheme, separator, rest = address.partition("://")
    if separator and "/" not in rest:
        address += "/"
    return address


class AppTestCase(unittest.TestCase):
    """Gives each test a fresh display and browser stub, and stops the app at the end.

    A test case class sets `display_scale` for a desktop at that scale.
    """

    display_scale = 1

    def setUp(self):
        self.display = Display(scale=self.display_scale)
        self.browser = BrowserStub(WINE_HANDOFF_SECONDS if ARGS.wine else HANDOFF_SECONDS)
        self.apps = []
        self.workdir = pathlib.Path(tempfile.mkdtemp(prefix="brevane-e2e-"))
        self.repainter = None
        if ARGS.wine:
            self.start_repainter()

    def start_repainter(self):
        self.repainter = subprocess.Popen(repaint_command(ARGS.app, WINE_REPAINT_MS),
                                          env=WINE.on(self.display), stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def tearDown(self):
        if ARGS.wine:
            WINE.stop(self.display)
            self.repainter.wait(30)
        for app in self.apps:
            app.kill()
        self.display.close()
        self.browser.remove()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def stay_quiet(self):
        """Waits as long as a hand-off that should not come would take to show."""
        time.sleep(WINE_QUIET_SECONDS if ARGS.wine else QUIET_SECONDS)

    def start_full_size_app(self, attempts=3, **kwargs):
        """An app whose window has settled at its opening size, for tests of what it shows.

        When the window was still re-created on its way to the screen, a loaded machine
        sometimes left it at its 300 by 200 minimum; it now reaches the screen once, at its
        opening size. test_window asserts that size; tests of what the window shows start the
        app again rather than fail on a size they do not test.
        """
        for attempt in range(attempts):
            app = self.start_app(**kwargs)
            size = tuple(app.geometry()[2:])
            if size == (WIDTH * self.display_scale, HEIGHT * self.display_scale):
                return app
            print(f"note: the window settled at {size[0]}x{size[1]}, starting the app again", file=sys.stderr)
            app.kill()
        raise AssertionError(f"the window settled at {size[0]}x{size[1]} in {attempts} starts")

    def make_catalogue(self):
        return CatalogueDir(tempfile.mkdtemp(dir=self.workdir))

    def serve(self, root):
        """The catalogue server on the app's port for the rest of the test."""
        server = CatalogueServer(root, ARGS.port, log=tempfile.mktemp(dir=self.workdir, suffix=".log"))
        self.addCleanup(server.stop)
        return server

    def serve_silently(self, answer=b""):
        server = SilentServer(ARGS.port, answer)
        self.addCleanup(server.stop)
        return server

    def press(self, app, what, point, address, expected, button=1):
        """A real press at a client point, after which `address` must be the browser's next
        hand-over, or nothing when it is None; `expected`, the addresses handed over so far,
        grows by it."""
        app.click(*point, button=button)
        if address is not None:
            expected.append(as_handed_over(address))
            self.assertEqual(self.browser.wait_for_count(len(expected)), expected, f"after pressing {what}")
        else:
            self.stay_quiet()
            self.assertEqual(self.browser.opened(), expected, f"after pressing {what}")

    def start_app(self, **kwargs):
        if ARGS.wine:
            command = ["wine", ARGS.app]
            # A file, not a pipe: the Wine processes the app starts would hold a pipe open.
            log = open(self.workdir / f"app-{len(self.apps)}.log", "w")
            self.addCleanup(log.close)
            kwargs = dict(kwargs, extra_env=dict(WINE.env, **kwargs.get("extra_env", {})),
                          cwd=str(pathlib.Path(ARGS.app).parent), log=log)
        else:
            command = [ARGS.app]
        app = App(self.display, command, self.browser, **kwargs)
        self.apps.append(app)
        if not ARGS.wine:
            app.find_window()
            return app
        # Wine takes seconds to start a program. A first Wine program of a test may fail to
        # start (see WinePrefix.run): the repainter, which never ends by itself, is started again.
        app.find_window(timeout=60, settle=0.5)
        if self.repainter.poll() is not None:
            print(f"note: the repainter had ended with status {self.repainter.returncode}, starting it again",
                  file=sys.stderr)
            self.start_repainter()
        return app
