#!/usr/bin/env python3
"""The Windows executable under Wine on a display set to 144 and 192 DPI (150 % and 200 %): its
window takes the device size the scale asks for, and a banner and footer of one-pixel columns
at their strips' device size keep their columns, as only pictures kept at the screen's own
resolution do (a copy at the logical size, enlarged again, shows flat grey).

Usage: wine_scale.py --exe "build/windows/Brevane Installer Loopback.exe" [--port 47613]
                     [--artifacts build/windows/scale]

Each scale gets a fresh Wine prefix and display; screenshots and logs are left in --artifacts.

JUCE 7's Windows peer keeps its frame in logical pixels, so with the frame sizes Wine gives,
the client area comes out one or two device pixels short of the exact product. The strips then
differ from their nominal device size by as much, and a picture of that nominal size is
resampled by a hair: the columns are held to a contrast of 0.9 rather than to a 1:1 copy.
"""
import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from brevane_testing import geometry
from brevane_testing.app import App
from brevane_testing.catalogues import CatalogueDir, banner, plugin
from brevane_testing.display import Display
from brevane_testing.pictures import column_contrast, pixel_columns_row, rgb_png
from brevane_testing.servers import CatalogueServer, ServerDidNotStart
from brevane_testing.wine import WinePrefix, repaint_command

ROOT = pathlib.Path(__file__).resolve().parents[2]
ARGS = None

# Wine's display resolution and the scale the app should take from it.
SETTINGS = [(144, 1.5), (192, 2)]
# Device pixels the client area may fall short by (see above), and the least column contrast
# of a sharp strip; an enlarged logical-size copy measures near 0.
FRAME_ROUNDING = 2
SHARP = 0.9


def on_device(rect, scale):
    """A logical rectangle's device pixels: each edge rounded on its own, halves to even, as
    the app rounds them."""
    x, y, w, h = rect
    left, top, right, bottom = (round(v * scale) for v in (x, y, x + w, y + h))
    return left, top, right - left, bottom - top


class WineScaleTest(unittest.TestCase):
    def setUp(self):
        self.workdir = pathlib.Path(tempfile.mkdtemp(prefix="brevane-wine-scale-"))
        self.cleanups = []

    def tearDown(self):
        self.clean_up()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def clean_up(self):
        while self.cleanups:
            self.cleanups.pop()()

    def start_wine(self, dpi, log):
        # Room for a 200 % window and its frame.
        display = Display(width=3840, height=2160)
        self.cleanups.append(display.close)
        wine = WinePrefix(self.workdir / f"prefix-{dpi}")
        wine_env, env = wine.env, wine.on(display)
        self.cleanups.append(lambda: wine.stop(display))
        wine.prepare(display, log)
        # The display resolution, where winecfg keeps it.
        wine.run(display, ["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                           "/d", str(dpi), "/f"], log, timeout=60)
        wine.wait(display)
        return display, wine_env, env

    def serve(self, scale):
        """Banner and footer pictures of one-pixel columns at their strips' device size."""
        catalogue = CatalogueDir(self.workdir / f"catalogue-{scale}")
        pictures = {}
        for name, strip in (("banner", geometry.BANNER), ("footer", geometry.FOOTER)):
            area = on_device(strip, scale)
            pictures[name] = catalogue.png(name, rgb_png(area[2], area[3], pixel_columns_row(area[2])))
        catalogue.write(banners=[banner(pictures["banner"])], footers=[banner(pictures["footer"])],
                        plugins=[plugin("Zero", catalogue.picture("zero", (200, 40, 40)))])
        try:
            server = CatalogueServer(catalogue.root, ARGS.port, busy_wait=60)
        except ServerDidNotStart as error:
            self.fail(str(error))
        self.cleanups.append(server.stop)

    def repaint(self, env, log):
        subprocess.run(repaint_command(ARGS.exe),
                       env=env, stdout=log, stderr=subprocess.STDOUT, timeout=30, check=True)
        time.sleep(0.3)

    def test_window_and_pictures_at_the_displays_resolution(self):
        for dpi, scale in SETTINGS:
            with self.subTest(dpi=dpi):
                try:
                    self.check_scale(dpi, scale)
                finally:
                    self.clean_up()

    def check_scale(self, dpi, scale):
        ARGS.artifacts.mkdir(parents=True, exist_ok=True)
        log = open(ARGS.artifacts / f"app-{dpi}.log", "w")
        self.cleanups.append(log.close)
        display, wine_env, env = self.start_wine(dpi, log)
        self.serve(scale)

        app = App(display, ["wine", str(ARGS.exe)], extra_env=wine_env, cwd=str(ARGS.exe.parent), log=log)
        self.cleanups.append(app.kill)
        app.find_window(timeout=60, settle=0.5)
        width, height = app.geometry()[2:]
        expected = (round(geometry.WIDTH * scale), round(geometry.HEIGHT * scale))
        self.assertTrue(0 <= expected[0] - width <= FRAME_ROUNDING and 0 <= expected[1] - height <= FRAME_ROUNDING,
                        f"client area {width}x{height} at {dpi} DPI, expected {expected[0]}x{expected[1]}")

        # The strips as laid out in the client the app got, less a device pixel at each edge
        # for where the rounding of their edges may fall.
        layout = geometry.MainLayout(round(width / scale), round(height / scale))
        inner = {name: tuple(v + d for v, d in zip(on_device(area, scale), (1, 1, -2, -2)))
                 for name, area in (("banner", layout.banner), ("footer", layout.footer))}

        deadline = time.monotonic() + 60
        while True:
            self.repaint(env, log)
            shot = app.screenshot()
            contrast = {name: column_contrast(shot, area) for name, area in inner.items()}
            if min(contrast.values()) >= SHARP:
                break
            if time.monotonic() > deadline:
                shot.save(ARGS.artifacts / f"not-sharp-{dpi}.png")
                self.fail(f"at {dpi} DPI the strips' columns never showed sharp: contrast "
                          + ", ".join(f"{name} {value:.3f}" for name, value in contrast.items()))
            time.sleep(0.5)
        shot.save(ARGS.artifacts / f"sharp-{dpi}.png")
        print(f"{dpi} DPI: client area {width}x{height}, column contrast "
              + ", ".join(f"{name} {value:.3f}" for name, value in contrast.items()), file=sys.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", type=pathlib.Path, required=True)
    parser.add_argument("--port", type=int, default=47613)
    parser.add_argument("--artifacts", type=pathlib.Path, default=ROOT / "build" / "windows" / "scale")
    ARGS, rest = parser.parse_known_args()
    ARGS.exe = ARGS.exe.resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
