#!/usr/bin/env python3
"""How much of a banner's finest detail reaches the screen, on desktops at scale 1 and 2.

For each scale the loopback app shows a catalogue whose main banner is made of one-pixel black
and white columns, exactly the strip's size in device pixels (1280x135 at scale 1, 2560x270 at
scale 2), and whose footer is a photo-like 1920x400 JPEG, on a private Xvfb with openbox and,
above scale 1, xsettingsd announcing the scale. From a screenshot of the window it prints:

  column contrast  the banner's: the mean of |v(x+1) - v(x)| / 255 over every pair of
                   neighbouring device pixels in a row, over every row of the strip, v being a
                   pixel's mean channel value. 1.0: each column shown as drawn; 0.0: flat grey.
  photo difference the footer's mean channel difference (0 to 255) from the same JPEG resized
                   by ImageMagick straight to the strip's device size: what is lost, or added,
                   on the way to the screen beyond one resampling.

Usage: sharpness.py --app LOOPBACK_APP --port PORT [--scales 1,2]
"""
import argparse
import pathlib
import shutil
import tempfile
import time

from brevane_testing import geometry
from brevane_testing.app import App
from brevane_testing.catalogues import CatalogueDir, banner, plugin
from brevane_testing.display import Display
from brevane_testing.pictures import column_contrast, mean_difference, pixel_columns_row, rgb_png, scaled_rgb, write_plasma_jpegs
from brevane_testing.servers import CatalogueServer


def device(rect, scale):
    return tuple(v * scale for v in rect)


def measure(app_path, port, scale, workdir):
    banner_area, footer_area = device(geometry.BANNER, scale), device(geometry.FOOTER, scale)
    catalogue = CatalogueDir(workdir / f"scale-{scale}")
    fine = catalogue.png("banner", rgb_png(banner_area[2], banner_area[3], pixel_columns_row(banner_area[2])))
    photo = catalogue.root / "images" / "footer.jpg"
    write_plasma_jpegs([(photo, (1920, 400), 7)], quality=85)
    catalogue.write(banners=[banner(fine)], footers=[banner("{{BASE}}/images/footer.jpg")],
                    plugins=[plugin("Zero", catalogue.picture("zero", (200, 40, 40)))])
    server = CatalogueServer(catalogue.root, port)
    display = Display(scale=scale)
    app = None
    try:
        app = App(display, [app_path])
        app.find_window()
        size = app.geometry()[2:]
        # Loaded once both strips are no longer white where their spinners are not.
        app.wait_for_screen(lambda s: all(s.pixel(0, top + 2) != (255, 255, 255) for top in (banner_area[1], footer_area[1])),
                            what="the banner and footer")
        time.sleep(0.5)
        shot = app.screenshot()
        reference = scaled_rgb(photo, footer_area[2], footer_area[3])
        return size, column_contrast(shot, banner_area), mean_difference(shot.area_bytes(footer_area), reference)
    finally:
        if app is not None:
            app.kill()
        display.close()
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--port", type=int, required=True, help="the port the loopback app was built for")
    parser.add_argument("--scales", default="1,2")
    args = parser.parse_args()
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="brevane-sharpness-"))
    try:
        for scale in (int(s) for s in args.scales.split(",")):
            size, contrast, difference = measure(args.app, args.port, scale, workdir)
            print(f"scale {scale}: window {size[0]}x{size[1]}, banner column contrast {contrast:.3f}, "
                  f"footer photo difference {difference:.2f}", flush=True)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
