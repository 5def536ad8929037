#!/usr/bin/env python3
"""Real key presses reach every action in reading order and open its address, once each."""

from brevane_testing import geometry
from brevane_testing.catalogues import banner, plugin
from brevane_testing.colours import distinct_colours

import harness

# The focus outline's outer ring (ActionComponent::outlineColour).
OUTLINE = (0x2f, 0x7c, 0xf6)
PLUGINS = 7


class KeyboardTest(harness.AppTestCase):
    def setUp(self):
        super().setUp()
        catalogue = self.make_catalogue()
        colours = distinct_colours(2 + PLUGINS)
        self.plugins = [(f"https://example.test/products/{i}", f"https://example.test/downloads/{i}.zip")
                        for i in range(PLUGINS)]
        plugins = [plugin(f"Plug-in {i}", catalogue.picture(f"p{i}", colours[2 + i]), product, win)
                   for i, (product, win) in enumerate(self.plugins)]
        # The last plug-in has no download address: Enter on its icon opens nothing, as a click.
        plugins[-1]["WIN URL"] = ""
        catalogue.write(banners=[banner(catalogue.picture("banner", colours[0]), "https://example.test/banner")],
                        footers=[banner(catalogue.picture("footer", colours[1]), "https://example.test/footer")],
                        plugins=plugins)
        self.serve(catalogue.root)
        self.app = self.start_full_size_app()
        self.app.wait_for_screen(lambda s: s.pixel(*geometry.BANNER_SPINNER) == colours[0], what="the catalogue")

    def outline_pixels(self, area):
        return self.app.screenshot().count(area, lambda p: p == OUTLINE)

    def test_tab_walks_every_action_in_reading_order_and_enter_opens_each_once(self):
        expected_order = [harness.home_page(), "https://example.test/banner"]
        for i, (product, win) in enumerate(self.plugins):
            if i < PLUGINS - 1:
                expected_order.append(win)
            expected_order.append(product)
        expected_order.append("https://example.test/footer")

        self.assertEqual(self.outline_pixels((0, 0, geometry.WIDTH, geometry.HEIGHT)), 0, "no outline at start")

        expected = []
        for step in range(2 + 2 * PLUGINS + 1):
            self.app.keys("Tab", "Return")
            action = ["logo", "banner"][step] if step < 2 else (
                "footer" if step == 2 + 2 * PLUGINS else f"tile {(step - 2) // 2} {'icon' if step % 2 == 0 else 'picture'}")
            with self.subTest(action=action):
                if action != f"tile {PLUGINS - 1} icon":
                    expected.append(expected_order[len(expected)])
                    self.assertEqual(self.browser.wait_for_count(len(expected)), expected)
                else:
                    self.stay_quiet()
                    self.assertEqual(self.browser.opened(), expected, "an empty address opens nothing")
                if action == f"tile {PLUGINS - 1} picture":
                    # The last tile lies below the list's first view: the list scrolled to it.
                    self.assertGreater(self.outline_pixels(geometry.LIST_STRIP), 20, "the focused tile is in view")

        # Round again to the logo, and Space presses as Enter does.
        self.app.keys("Tab", "space")
        expected.append(harness.home_page())
        self.assertEqual(self.browser.wait_for_count(len(expected)), expected)
        self.app.keys("shift+Tab", "Return")
        expected.append("https://example.test/footer")
        self.assertEqual(self.browser.wait_for_count(len(expected)), expected)

        self.stay_quiet()
        self.assertEqual(self.browser.opened(), expected, "no late or repeated hand-overs")
        self.assertEqual(self.browser.argument_counts(), [1] * len(expected))

    def test_a_click_takes_the_outline_away_and_arrows_scroll_the_list(self):
        self.app.keys("Tab", "Tab", "Tab")
        self.assertGreater(self.outline_pixels(geometry.LIST_STRIP), 20, "the first tile's icon shows its outline")

        self.app.click(*geometry.BANNER_SPINNER)
        self.browser.wait_for_count(1)
        self.assertEqual(self.outline_pixels((0, 0, geometry.WIDTH, geometry.HEIGHT)), 0, "no outline after a click")

        before = self.app.screenshot().area_bytes(geometry.LIST_STRIP)
        self.app.keys("Tab", "Down", "Down", "Down")
        self.assertNotEqual(self.app.screenshot().area_bytes(geometry.LIST_STRIP), before, "the list scrolled")


if __name__ == "__main__":
    harness.main()
