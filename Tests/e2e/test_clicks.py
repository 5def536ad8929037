#!/usr/bin/env python3
"""Real presses on the window hand exactly the right addresses to the browser, once each."""

from brevane_testing import geometry
from brevane_testing.catalogues import banner, plugin
from brevane_testing.colours import distinct_colours
from brevane_testing.geometry import centre

import harness

BANNER_LINK = "https://example.test/banner?from=installer"
FOOTER_LINK = "https://example.test/footer"
PRODUCT_0 = "https://example.test/products/zero"
WIN_0 = "https://example.test/downloads/zero-win.zip"
WIN_1 = "https://example.test/downloads/one-win.zip"


def shell_bait(marker):
    """An address that runs `touch marker` if it ever reaches a shell command line."""
    return ("https://example.test/$(touch${IFS}" + str(marker) + ")/`touch${IFS}" + str(marker) + "`"
            + "/;touch${IFS}" + str(marker) + ";|&<>'\"\\!*")


def as_browsers_send(address):
    """The address as the app hands it on: quotes, brackets and backticks percent-encoded."""
    return "".join("%%%02X" % ord(c) if c in '"<>`{}' else c for c in address)


class ClickTest(harness.AppTestCase):
    def test_presses_open_exactly_the_pressed_address_and_nothing_else(self):
        marker = self.workdir / "shell-ran"
        bait = shell_bait(marker)
        catalogue = self.make_catalogue()
        colours = distinct_colours(5)
        catalogue.write(
            banners=[banner(catalogue.picture("banner", colours[0]), BANNER_LINK)],
            footers=[banner(catalogue.picture("footer", colours[1]), FOOTER_LINK)],
            plugins=[
                plugin("Zero", catalogue.picture("zero", colours[2]), PRODUCT_0, WIN_0),
                plugin("One", catalogue.picture("one", colours[3]), bait, WIN_1),
                plugin("Two", catalogue.picture("two", colours[4]), "file:///etc/passwd", "javascript:alert(1)"),
            ])
        self.serve(catalogue.root)
        app = self.start_full_size_app()
        app.wait_for_screen(lambda s: s.pixel(*geometry.BANNER_SPINNER) == colours[0], what="the catalogue")

        home = harness.home_page()
        tiles = geometry.ListGeometry(3)
        logo_x, logo_y, logo_w, logo_h = geometry.LOGO        # (537.6, 5.4, 209.07, 45.0)
        below_tiles = (640, geometry.LIST_STRIP[1] + tiles.height + 20)
        text_of_tile_0 = centre(tiles.text(0))
        missing_tile_3 = centre(tiles.picture(3))

        # (what, client point, mouse button, address expected or None)
        presses = [
            ("logo", (642, 27), 1, home),
            ("logo, first column inside", (538, 27), 1, home),
            ("left of the logo", (537, 27), 1, None),
            ("logo, last column inside", (746, 27), 1, home),
            ("right of the logo", (747, 27), 1, None),
            ("below the logo, still header", (642, 51), 1, None),
            ("header far from the logo", (100, 27), 1, None),
            ("header's last row", (100, 53), 1, None),
            ("banner's first row", (100, 54), 1, BANNER_LINK),
            ("banner", (900, 150), 1, BANNER_LINK),
            ("banner, right button", (900, 150), 3, BANNER_LINK),
            ("footer's first row", (100, 630), 1, FOOTER_LINK),
            ("footer, middle button", (1200, 700), 2, FOOTER_LINK),
            ("tile 0 picture", centre(tiles.picture(0)), 1, PRODUCT_0),
            ("tile 0 icon", centre(tiles.icon(0)), 1, WIN_0),
            ("tile 0 picture, right button", centre(tiles.picture(0)), 3, PRODUCT_0),
            ("tile 0 text", text_of_tile_0, 1, None),
            ("tile 1 picture (shell metacharacters)", centre(tiles.picture(1)), 1, as_browsers_send(bait)),
            ("tile 1 icon", centre(tiles.icon(1)), 1, WIN_1),
            ("tile 2 picture (file: link)", centre(tiles.picture(2)), 1, None),
            ("tile 2 icon (javascript: link)", centre(tiles.icon(2)), 1, None),
            ("where tile 3 would be", missing_tile_3, 1, None),
            ("list strip below the tiles", below_tiles, 1, None),
            ("last row of the list strip", (100, 629), 1, None),
        ]

        expected = []
        for what, point, button, address in presses:
            with self.subTest(press=what):
                self.press(app, what, point, address, expected, button)

        self.stay_quiet()
        self.assertEqual(self.browser.opened(), expected, "no late or repeated hand-overs")
        self.assertEqual(self.browser.argument_counts(), [1] * len(expected), "each address is one argument")
        self.assertFalse(marker.exists(), "a shell ran part of an address")

    def test_logo_opens_the_home_page_before_any_catalogue_and_strips_do_nothing(self):
        # The port is held but never answers: the spinners keep turning and only the logo is live.
        self.serve_silently()
        app = self.start_full_size_app()
        for point in [(900, 150), (900, 400), (900, 675)]:
            app.click(*point)
        app.click(642, 27)
        self.assertEqual(self.browser.wait_for_count(1), [harness.home_page()])
        self.stay_quiet()
        self.assertEqual(self.browser.opened(), [harness.home_page()])


if __name__ == "__main__":
    harness.main()
