#!/usr/bin/env python3
"""The window on a desktop at scale 2: device-sized, pictures as sharp as the screen allows,
and presses landing on what is drawn under them."""
from brevane_testing import geometry
from brevane_testing.catalogues import banner, plugin
from brevane_testing.colours import distinct_colours, is_black
from brevane_testing.pictures import pixel_columns_row, rgb_png

import harness

SCALE = 2
OUTLINE = (0x2f, 0x7c, 0xf6)   # ActionComponent::outlineColour
PRODUCT_0 = "https://example.test/products/zero"
WIN_0 = "https://example.test/downloads/zero-win.zip"


def on_device(rect):
    """A logical rectangle's device pixels at SCALE (the app's rounding of each edge)."""
    x, y, w, h = rect
    left, top, right, bottom = (round(v * SCALE) for v in (x, y, x + w, y + h))
    return left, top, right - left, bottom - top


def centre_of(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


def bounds_of(shot, area, predicate):
    """The smallest (x, y, w, h) holding every pixel of `area` that matches, or None."""
    found = [(x, y) for x, y, p in shot.pixels_in(*area) if predicate(p)]
    if not found:
        return None
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


class ScaleTest(harness.AppTestCase):
    display_scale = SCALE

    def test_device_sized_window_keeps_one_pixel_detail_and_presses_land_on_what_is_drawn(self):
        catalogue = self.make_catalogue()
        banner_area, footer_area = on_device(geometry.BANNER), on_device(geometry.FOOTER)
        # Pictures exactly the strips' device size, in one-pixel columns: only a copy at the
        # device's resolution shows them; one enlarged from the logical size shows grey.
        fine_banner = catalogue.png("banner", rgb_png(banner_area[2], banner_area[3], pixel_columns_row(banner_area[2])))
        fine_footer = catalogue.png("footer", rgb_png(footer_area[2], footer_area[3], pixel_columns_row(footer_area[2])))
        colours = distinct_colours(2)
        catalogue.write(banners=[banner(fine_banner, "https://example.test/banner")],
                        footers=[banner(fine_footer, "https://example.test/footer")],
                        plugins=[plugin("Zero", catalogue.picture("zero", colours[0]), PRODUCT_0, WIN_0),
                                 plugin("One", catalogue.picture("one", colours[1]))])
        self.serve(catalogue.root)

        app = self.start_full_size_app()
        self.assertEqual(app.geometry()[2:], (geometry.WIDTH * SCALE, geometry.HEIGHT * SCALE))

        tiles = geometry.ListGeometry(2)
        picture_area = on_device(tiles.painted_picture(0))
        shot = app.wait_for_screen(lambda s: s.pixel(*centre_of(picture_area)) == colours[0], what="the catalogue")

        for name, area in (("banner", banner_area), ("footer", footer_area)):
            with self.subTest(strip=name):
                expected = pixel_columns_row(area[2]) * area[3]
                shown = shot.area_bytes(area)
                if shown != expected:
                    first = next(i for i, (a, b) in enumerate(zip(shown, expected)) if a != b) // 3
                    self.fail(f"the {name}'s columns are not shown 1:1: first difference at "
                              f"({area[0] + first % area[2]}, {area[1] + first // area[2]})")

        # Where the picture and icon are drawn, found in the screenshot rather than computed.
        # The picture's device pixels are its logical rectangle's doubled, give or take the
        # row and column its fractional edges round to.
        search = on_device((0, geometry.LIST_STRIP[1], geometry.WIDTH // 2, tiles.height))
        drawn_picture = bounds_of(shot, search, lambda p: p == colours[0])
        self.assertIsNotNone(drawn_picture, "tile 0's picture")
        for drawn, expected in zip(drawn_picture, on_device(tiles.picture(0))):
            self.assertLessEqual(abs(drawn - expected), 1, f"picture drawn at {drawn_picture}")
        icon_search = on_device(tiles.painted_icon(0))
        drawn_icon = bounds_of(shot, icon_search, is_black)
        self.assertIsNotNone(drawn_icon, "tile 0's download icon")

        # Before any click the keyboard's first stop is the logo: its outline lies on the
        # logo's device pixels, and Return opens the home page.
        app.keys("Tab")
        logo_area = on_device(geometry.PAINTED_LOGO)
        shot = app.wait_for_screen(lambda s: s.pixel(logo_area[0], logo_area[1] + logo_area[3] // 2) == OUTLINE,
                                   what="the logo's focus outline")
        header = on_device(geometry.HEADER)
        self.assertEqual(bounds_of(shot, header, lambda p: p == OUTLINE), logo_area)
        # Two logical pixels of outline are four device pixels, all of them the outline's colour.
        self.assertEqual(shot.count((logo_area[0], logo_area[1] + 10, 5, 1), lambda p: p == OUTLINE), 4)
        app.keys("Return")
        expected = [f"http://127.0.0.1:{harness.ARGS.port}"]
        self.assertEqual(self.browser.wait_for_count(1), expected, "after Return on the logo")

        # (what, device point, address expected or None)
        left, top = drawn_picture[:2]
        presses = [
            ("tile 0 picture, centre", centre_of(drawn_picture), PRODUCT_0),
            ("tile 0 picture, just inside its top left corner", (left + 1, top + 1), PRODUCT_0),
            ("one device pixel above the picture", (left + 1, top - 1), None),
            ("tile 0 icon, centre of the glyph", centre_of(drawn_icon), WIN_0),
            ("banner", centre_of(banner_area), "https://example.test/banner"),
        ]
        for what, point, address in presses:
            with self.subTest(press=what):
                self.press(app, what, point, address, expected)


if __name__ == "__main__":
    harness.main()
