#!/usr/bin/env python3
"""A catalogue from the loopback server reaches the screen: banner, footer and tiles in place."""
import pathlib
import time

from brevane_testing import geometry, processes
from brevane_testing.catalogues import banner, plugin
from brevane_testing.colours import WHITE, distinct_colours, is_spinner_grey, near
from brevane_testing.geometry import BANNER, FOOTER, LIST_STRIP
from brevane_testing.pictures import mean_difference, scaled_rgb

import harness


# Resampling a stretched picture may move an edge pixel's channels by one.
TOLERANCE = 3


def strays(shot, area, colour):
    """Pixels of the area that are not the colour."""
    return shot.count(area, lambda p: not near(colour, TOLERANCE)(p))


def dark_pixels(shot, area):
    return shot.count(area, lambda p: max(p) < 100)


def settled_screenshot(app):
    """A screenshot a moment after the hand-over showed, so no half-finished paint is read."""
    time.sleep(0.3)
    return app.screenshot()


class CatalogueScreenTest(harness.AppTestCase):
    def test_spinners_until_every_picture_has_arrived_then_each_fills_its_place(self):
        catalogue = self.make_catalogue()
        banner_colour, footer_colour, *tile_colours = distinct_colours(7)
        plugins = [plugin(f"Tile {i}", catalogue.picture(f"tile{i}", tile_colours[i], size=(50 + 10 * i, 40)),
                          description="A few words under the name.")
                   for i in range(3)]
        plugins.append(plugin("No picture", "{{BASE}}/images/missing.png", description="Its picture is missing."))
        # The last picture answers late, so the screen without a catalogue can be seen first.
        plugins.append(plugin("Late", catalogue.picture("late", tile_colours[4], route="/_/slow/2000")))
        catalogue.write(banners=[banner(catalogue.picture("banner", banner_colour, size=(40, 10)), "")],
                        footers=[banner(catalogue.picture("footer", footer_colour, size=(300, 20)), "")],
                        plugins=plugins)
        server = self.serve(catalogue.root)
        app = self.start_full_size_app()

        self.assertTrue(processes.wait_for(lambda: any("/_/slow/" in r for r in server.requests()), 10),
                        f"the app never asked for the late picture: {server.requests()}")
        shot = app.screenshot()
        for spinner in (geometry.BANNER_SPINNER, geometry.FOOTER_SPINNER):
            around = (spinner[0] - 7, spinner[1] - 7, 15, 15)
            self.assertGreater(shot.count(around, is_spinner_grey), 10, f"spinner at {spinner} while loading")
        self.assertEqual(shot.colours(LIST_STRIP), {WHITE: 1280 * 441}, "the list stays empty until the hand-over")
        spinner_box = (geometry.BANNER_SPINNER[0] - 7, geometry.BANNER_SPINNER[1] - 7, 15, 15)
        self.assertEqual(shot.count(BANNER, lambda p: p != WHITE), shot.count(spinner_box, lambda p: p != WHITE),
                         "nothing but the spinner in the banner strip")

        app.wait_for_screen(lambda s: s.pixel(*geometry.BANNER_SPINNER) == banner_colour, what="the banner picture")
        shot = settled_screenshot(app)

        # Pictures of any shape are stretched over the whole strip, and nothing else is drawn there.
        self.assertEqual(strays(shot, BANNER, banner_colour), 0)
        self.assertEqual(strays(shot, FOOTER, footer_colour), 0)

        tiles = geometry.ListGeometry(len(plugins))
        self.assertEqual(tiles.height, 504)
        for i, colour in [(0, tile_colours[0]), (1, tile_colours[1]), (2, tile_colours[2]), (4, tile_colours[4])]:
            with self.subTest(tile=i):
                painted = tiles.painted_picture(i)
                self.assertEqual(strays(shot, painted, colour), 0, f"tile {i}'s picture fills {painted}")
                for edge in geometry.ring(painted):
                    self.assertEqual(shot.count(edge, near(colour, TOLERANCE)), 0,
                                     f"tile {i}'s picture spills into {edge}")

        self.assertEqual(shot.colours(tiles.painted_picture(3)), {WHITE: 128 * 108}, "a missing picture leaves white")

        for i in range(len(plugins)):
            with self.subTest(tile=i):
                self.assertGreater(dark_pixels(shot, tiles.painted_icon(i)), 200, f"download icon of tile {i}")
                text = tuple(int(v) for v in tiles.text(i))
                self.assertGreater(dark_pixels(shot, text), 100, f"name and description of tile {i}")

        # Tile 5 does not exist: the right half of the last row stays white up to the scrollbar.
        left, top = tiles.painted_icon(5)[0], tiles.painted_picture(5)[1]
        empty = (left, top, geometry.SCROLLBAR[0] - left, 108)
        self.assertEqual(shot.colours(empty), {WHITE: empty[2] * empty[3]})

    def test_sample_catalogue_shows_its_first_banner_footer_and_tiles_in_document_order(self):
        sample = pathlib.Path(harness.ARGS.source_dir) / "sample"
        self.serve(sample)
        app = self.start_full_size_app()
        tiles = geometry.ListGeometry(9)

        def tiles_painted(shot):
            return shot.count(tiles.painted_picture(0), lambda p: p == WHITE) < 1000

        app.wait_for_screen(tiles_painted, what="the sample's tiles")
        shot = settled_screenshot(app)

        images = sample / "images"
        banners = ["banner-ferrite", "banner-lantern-plate", "banner-bundle"]
        footers = ["footer-newsletter", "footer-support"]
        pictures = ["ferrite", "lantern-plate", "gullwing", "meridian-eq", "thistle", "driftwood", "quarry", "cinder"]

        def closest(area, names):
            drawn = shot.area_bytes(area)
            differences = {name: mean_difference(drawn, scaled_rgb(images / f"{name}.jpg", *area[2:]))
                           for name in names}
            best = min(differences, key=differences.get)
            return best, differences

        best, differences = closest(BANNER, banners)
        self.assertEqual(best, "banner-ferrite", differences)
        self.assertLess(differences[best], 12, differences)

        best, differences = closest(FOOTER, footers)
        self.assertEqual(best, "footer-newsletter", differences)
        self.assertLess(differences[best], 12, differences)

        for i in range(6):   # the rows the strip shows before scrolling
            with self.subTest(tile=i):
                best, differences = closest(tiles.painted_picture(i), pictures)
                self.assertEqual(best, pictures[i], differences)
                self.assertLess(differences[best], 12, differences)


if __name__ == "__main__":
    harness.main()
