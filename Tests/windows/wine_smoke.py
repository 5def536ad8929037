#!/usr/bin/env python3
"""Starts the Windows executable under Wine on a private Xvfb with openbox, against the sample
catalogue served on 127.0.0.1, and checks its window: title, client size, header and logo,
then the banner, tiles and footer from the catalogue, and a clean exit on a close request.
With a picture host that sends half a picture and then nothing, the catalogue still comes on
screen once the silence limit has passed, and a close during the stall ends the process.

Usage: wine_smoke.py --exe "build/windows/Brevane Installer Loopback.exe" [--source-dir .]
                     [--port 47613] [--artifacts build/windows/smoke]

Screenshots and the app's and server's logs are left in --artifacts. Each run uses a fresh
Wine prefix in a temporary folder and stops its wineserver at the end. wine-repaint.exe, built
beside the executable, stands in for the repaints that Wine never triggers.
"""
import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from brevane_testing import geometry
from brevane_testing.app import TITLE, App
from brevane_testing.colours import is_black, is_bright, is_colourful
from brevane_testing.display import Display
from brevane_testing.mapwatch import MapWatcher
from brevane_testing.geometry import BANNER, FOOTER, LIST_STRIP, PAINTED_LOGO as LOGO
from brevane_testing.pictures import mean_difference, scaled_rgb
from brevane_testing.processes import wait_for
from brevane_testing.servers import CatalogueServer, ServerDidNotStart
from brevane_testing.wine import WinePrefix, repaint_command

ROOT = pathlib.Path(__file__).resolve().parents[2]
ARGS = None

SIZE = (geometry.WIDTH, geometry.HEIGHT)
# Every seventh channel value is plenty for a mean.
SAMPLE_STEP = 7


# The app's silence limit (fetchSilenceLimitMs), and a close's bound while a read is blocked.
SILENCE_LIMIT = 30
QUIT_WITHIN = 1.5
STALLED = "/images/gullwing.jpg"


def served_path(url):
    """The path that a {{BASE}}/... picture address asks the catalogue server for."""
    return urllib.parse.urlsplit(url.replace("{{BASE}}", "http://127.0.0.1")).path


def local_picture(url):
    """The file under sample/ that a {{BASE}}/... picture address names."""
    return ARGS.source_dir / "sample" / served_path(url).lstrip("/")


class WineSmokeTest(unittest.TestCase):
    def setUp(self):
        self.artifacts = ARGS.artifacts
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.wine = WinePrefix()
        self.display = Display()
        self.wine_env = self.wine.env
        self.env = self.wine.on(self.display)
        self.server = None
        self.app = None
        self.app_log = open(self.artifacts / "app.log", "w")

    def tearDown(self):
        if self.app is not None:
            self.app.kill()
        self.wine.stop(self.display)
        if self.server is not None:
            self.server.stop()
        self.display.close()
        self.app_log.close()
        self.wine.remove()

    def prepare_prefix(self):
        self.wine.prepare(self.display, self.app_log)

    def start_server(self, timeout=60):
        """The sample catalogue on the loopback app's fixed port, waiting while another test
        on this machine holds that port."""
        self.server_log = self.artifacts / "requests.log"
        self.server_log.write_text("")
        try:
            self.server = CatalogueServer(ARGS.source_dir / "sample", ARGS.port, log=self.server_log,
                                          busy_wait=timeout)
        except ServerDidNotStart as error:
            self.fail(str(error))

    def serve_with_a_stalled_picture(self):
        """The sample, but one plug-in picture's host sends half the file and then nothing."""
        root = pathlib.Path(tempfile.mkdtemp(prefix="brevane-stalled-"))
        self.addCleanup(shutil.rmtree, root, True)
        shutil.copytree(ARGS.source_dir / "sample", root, dirs_exist_ok=True)
        catalogue = (root / "catalogue.json").read_text()
        self.assertIn("{{BASE}}" + STALLED, catalogue)
        (root / "catalogue.json").write_text(catalogue.replace("{{BASE}}" + STALLED, "{{BASE}}/_/stall-body" + STALLED))
        self.server_log = self.artifacts / "requests.log"
        self.server_log.write_text("")
        try:
            self.server = CatalogueServer(root, ARGS.port, log=self.server_log, busy_wait=60)
        except ServerDidNotStart as error:
            self.fail(str(error))

    def start_app(self):
        self.app = App(self.display, ["wine", str(ARGS.exe)], extra_env=self.wine_env, cwd=str(ARGS.exe.parent),
                       log=self.app_log)
        self.app.find_window(timeout=60, settle=0.5)

    def close_within(self, bound):
        self.assertIsNone(self.app.process.poll(), "the app quit before the close request")
        started = time.monotonic()
        self.app.request_close()
        status = self.app.wait(15)
        elapsed = time.monotonic() - started
        print(f"exited {elapsed:.2f} s after the close request", file=sys.stderr)
        self.assertEqual(status, 0, self.app.output())
        self.assertLess(elapsed, bound, "the process outlived the close")

    def test_a_stalled_picture_host_costs_its_picture_only(self):
        catalogue = json.loads((ARGS.source_dir / "sample" / "catalogue.json").read_text())
        banners = [local_picture(b["Image URL"]) for b in catalogue["Main Banners"]]
        footers = [local_picture(f["Image URL"]) for f in catalogue["Footers"]]
        stalled = "/_/stall-body" + STALLED

        self.prepare_prefix()
        self.serve_with_a_stalled_picture()

        # A close while the read is blocked ends the process at once.
        self.start_app()
        self.assertTrue(wait_for(lambda: stalled in self.server.requests(), 60), "the stalled picture was never asked for")
        time.sleep(1.0)
        self.close_within(QUIT_WITHIN)

        # Left alone, the app gives the host up after the silence limit and shows the rest. The
        # request may come before the window is found, so the lower bound counts from the start.
        started = time.monotonic()
        self.start_app()
        self.assertTrue(wait_for(lambda: self.server.requests().count(stalled) == 2, 60))
        self.wait_for_catalogue(banners, footers, timeout=SILENCE_LIMIT + 20)
        shown_after = time.monotonic() - started
        print(f"catalogue on screen {shown_after:.1f} s after the start", file=sys.stderr)
        self.assertGreater(shown_after, SILENCE_LIMIT, "the stalled picture was given up before the limit")
        self.close_within(QUIT_WITHIN)

    def repaint(self):
        """Makes the app draw its current state."""
        subprocess.run(repaint_command(ARGS.exe),
                       env=self.env, stdout=self.app_log, stderr=subprocess.STDOUT, timeout=30, check=True)
        time.sleep(0.3)

    def wait_for_catalogue(self, banners, footers, timeout=60):
        """The first screenshot whose banner and footer show one of the catalogue's pictures."""
        expected_banners = [scaled_rgb(p, BANNER[2], BANNER[3]) for p in banners]
        expected_footers = [scaled_rgb(p, FOOTER[2], FOOTER[3]) for p in footers]
        deadline = time.monotonic() + timeout
        while True:
            self.repaint()
            shot = self.app.screenshot()
            banner = min(mean_difference(shot.area_bytes(BANNER), e, SAMPLE_STEP) for e in expected_banners)
            footer = min(mean_difference(shot.area_bytes(FOOTER), e, SAMPLE_STEP) for e in expected_footers)
            # JPEG decoding and resampling differ a little; another picture or white differs a lot.
            if banner < 20 and footer < 20:
                return shot
            if time.monotonic() > deadline:
                shot.save(self.artifacts / "not-loaded.png")
                self.fail(f"catalogue pictures never appeared (banner differs by {banner:.0f}, "
                          f"footer by {footer:.0f}); requests: {self.server_log.read_text()!r}")
            time.sleep(0.5)

    def test_window_loads_the_catalogue_and_closes_cleanly(self):
        catalogue = json.loads((ARGS.source_dir / "sample" / "catalogue.json").read_text())
        banners = [local_picture(b["Image URL"]) for b in catalogue["Main Banners"]]
        footers = [local_picture(f["Image URL"]) for f in catalogue["Footers"]]
        plugin_pictures = [served_path(p["Image URL"]) for p in catalogue["Plugins"]]

        self.prepare_prefix()
        self.start_server()
        # Wine takes seconds to start: watch from before the start until the window has settled.
        watcher = MapWatcher(self.display, 600)
        self.app = App(self.display, ["wine", str(ARGS.exe)], extra_env=self.wine_env, cwd=str(ARGS.exe.parent),
                       log=self.app_log)
        self.app.find_window(timeout=60, settle=0.5)
        print(f"window settled {time.monotonic() - self.app.started:.1f} s after start", file=sys.stderr)
        time.sleep(2.0)
        mapped = [w for w in watcher.windows(stop=True) if TITLE in w["titles"]]
        self.assertEqual(len(mapped), 1, f"windows titled {TITLE!r} mapped at start: {mapped}")

        self.assertEqual(self.app.title(), "Brevane Installer")
        self.assertEqual(self.app.geometry()[2:], SIZE, "client area")

        first = self.app.screenshot()
        first.save(self.artifacts / "window.png")
        self.assertGreater(first.count(LOGO, is_bright), 500, "white logo pixels inside the logo rectangle")
        for area in geometry.around_logo():
            self.assertEqual(first.count(area, lambda p: not is_black(p)), 0, f"header outside the logo {area}")

        loaded = self.wait_for_catalogue(banners, footers)
        loaded.save(self.artifacts / "loaded.png")
        left, top, width, height = LIST_STRIP
        for column in ((left, top, width // 2, height), (left + width // 2, top, width // 2, height)):
            self.assertGreater(loaded.count(column, is_colourful), width * height // 20,
                               f"plug-in pictures in the list column {column}")
        self.assertGreater(loaded.count(LOGO, is_bright), 500, "the logo is still drawn")

        requests = self.server_log.read_text().splitlines()
        self.assertIn("/brevane-installer-json", requests)
        for path in plugin_pictures:
            self.assertIn(path, requests, "every plug-in picture was fetched")

        self.assertIsNone(self.app.process.poll(), "the app quit before the close request")
        started = time.monotonic()
        self.app.request_close()
        status = self.app.wait(15)
        print(f"exited {time.monotonic() - started:.1f} s after the close request", file=sys.stderr)
        self.assertEqual(status, 0, self.app.output())
        windows = self.display.run(["xdotool", "search", "--name", "^Brevane Installer$"], check=False)
        self.assertEqual(windows.stdout.split(), [], "no window is left behind")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", type=pathlib.Path, required=True)
    parser.add_argument("--source-dir", type=pathlib.Path, default=ROOT)
    parser.add_argument("--port", type=int, default=47613)
    parser.add_argument("--artifacts", type=pathlib.Path, default=ROOT / "build" / "windows" / "smoke")
    ARGS, rest = parser.parse_known_args()
    ARGS.exe = ARGS.exe.resolve()
    ARGS.source_dir = ARGS.source_dir.resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
