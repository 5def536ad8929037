"""The end-to-end tests' command line and test case: each test gets its own Xvfb and browser
stub, serves what it needs on the app's loopback port, and everything it starts is stopped when
the test ends. The pieces themselves live in brevane_testing (Tests/support).
"""
import argparse
import pathlib
import shutil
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


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--port", type=int, required=True)
    args, rest = parser.parse_known_args()
    return args, rest


ARGS = None


def main():
    global ARGS
    ARGS, rest = parse_arguments()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


class AppTestCase(unittest.TestCase):
    """Gives each test a fresh display and browser stub, and stops the app at the end.

    A test case class sets `display_scale` for a desktop at that scale.
    """

    display_scale = 1

    def setUp(self):
        self.display = Display(scale=self.display_scale)
        self.browser = BrowserStub()
        self.apps = []
        self.workdir = pathlib.Path(tempfile.mkdtemp(prefix="brevane-e2e-"))

    def tearDown(self):
        for app in self.apps:
            app.kill()
        self.display.close()
        self.browser.remove()
        shutil.rmtree(self.workdir, ignore_errors=True)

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
            expected.append(address)
            self.assertEqual(self.browser.wait_for_count(len(expected)), expected, f"after pressing {what}")
        else:
            # Handing an address over takes a process start; give a wrong one time to show.
            time.sleep(0.15)
            self.assertEqual(self.browser.opened(), expected, f"after pressing {what}")

    def start_app(self, **kwargs):
        app = App(self.display, [ARGS.app], self.browser, **kwargs)
        self.apps.append(app)
        app.find_window()
        return app
