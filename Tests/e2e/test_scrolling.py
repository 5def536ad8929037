#!/usr/bin/env python3
"""The list's scrollbar: drawn in two flat greys for a long list, absent for a short one, and it scrolls."""
import time

from brevane_testing import geometry
from brevane_testing.catalogues import plugin
from brevane_testing.colours import SCROLL_THUMB, SCROLL_TRACK, WHITE, distinct_colours, near
from brevane_testing.geometry import SCROLLBAR

import harness

BAR_LEFT, BAR_TOP, BAR_WIDTH, BAR_HEIGHT = SCROLLBAR


def thumb_rows(shot):
    """The strip rows whose whole 8-pixel width is thumb grey, as (first, last) client y."""
    rows = [y for y in range(BAR_TOP, BAR_TOP + BAR_HEIGHT)
            if all(shot.pixel(x, y) == SCROLL_THUMB for x in range(BAR_LEFT, BAR_LEFT + BAR_WIDTH))]
    return (rows[0], rows[-1]) if rows else None


def list_offsets(shot, tiles, colours):
    """How far the list has moved up, by where each visible left-column picture starts."""
    x = int(tiles.picture(0)[0]) + 10
    column = shot.column(x, BAR_TOP, BAR_HEIGHT)

    def tile_of(p):
        return next((i for i, c in enumerate(colours) if near(c, 3)(p)), None)

    offsets = set()
    for y in range(1, BAR_HEIGHT):
        tile = tile_of(column[y])
        if tile is not None and tile_of(column[y - 1]) != tile:
            offsets.add(tiles.painted_picture(tile)[1] - (BAR_TOP + y))
    return offsets


def scroll_state(shot, tiles, colours):
    """(thumb rows, list offset) when the thumb and the tiles agree on one position, else None."""
    thumb, offsets = thumb_rows(shot), list_offsets(shot, tiles, colours)
    if thumb is None or len(offsets) != 1:
        return None
    offset = next(iter(offsets))
    if abs((thumb[0] - BAR_TOP) - offset * BAR_HEIGHT / tiles.height) > 2:
        return None
    return thumb, offset


class ScrollbarTest(harness.AppTestCase):
    def serve_plugins(self, count):
        catalogue = self.make_catalogue()
        colours = distinct_colours(count)
        catalogue.write(plugins=[plugin(f"Plug-in {i}", catalogue.picture(f"p{i}", colours[i]),
                                        f"https://example.test/products/{i}", f"https://example.test/win/{i}")
                                 for i in range(count)])
        self.serve(catalogue.root)
        return colours

    def assert_bar_is_two_greys(self, shot):
        colours = shot.colours(SCROLLBAR)
        self.assertEqual(set(colours), {SCROLL_TRACK, SCROLL_THUMB}, "only the track and thumb greys")
        thumb = thumb_rows(shot)
        self.assertIsNotNone(thumb)
        first, last = thumb
        self.assertEqual(colours[SCROLL_THUMB], (last - first + 1) * BAR_WIDTH,
                         "the thumb is one square-cornered rectangle as wide as the bar")
        return thumb

    def wait_for_scroll(self, app, tiles, colours, wanted, what):
        """The first screen, of two alike in a row, whose thumb and tiles agree and satisfy `wanted`.

        A screenshot may catch the bar repainted before the list, so one alone proves nothing.
        """
        previous = []

        def settled(shot):
            state = scroll_state(shot, tiles, colours)
            done = state is not None and previous[-1:] == [state] and wanted(*state)
            previous.append(state)
            return done

        shot = app.wait_for_screen(settled, timeout=10, what=what + ", thumb and tiles in step")
        return shot, previous[-1]

    def test_long_list_shows_the_grey_bar_and_scrolls_by_wheel_and_by_dragging_the_thumb(self):
        colours = self.serve_plugins(20)
        tiles = geometry.ListGeometry(20)
        self.assertEqual(tiles.height, 1512)
        app = self.start_full_size_app()
        shot, ((first, last), _) = self.wait_for_scroll(app, tiles, colours, lambda thumb, offset: offset == 0,
                                                        "the tiles at the top")

        self.assertEqual(self.assert_bar_is_two_greys(shot), (first, last))
        self.assertEqual(first, BAR_TOP, "the thumb starts at the top before scrolling")
        expected_length = BAR_HEIGHT * BAR_HEIGHT / tiles.height
        self.assertAlmostEqual(last - first + 1, expected_length, delta=2)

        # The wheel over a tile's picture scrolls the list and opens nothing.
        app.wheel(*geometry.centre(tiles.picture(2)), notches=3)
        shot, (thumb, offset) = self.wait_for_scroll(app, tiles, colours, lambda thumb, offset: offset > 0,
                                                     "the tiles moved up by the wheel")
        self.assertEqual(self.assert_bar_is_two_greys(shot), thumb)

        # Dragging the thumb down by 100 pixels moves the list by 100 × list height / strip height.
        grip = (BAR_LEFT + 4, (thumb[0] + thumb[1]) // 2)
        app.drag(grip, (grip[0], grip[1] + 100))
        shot, (dragged_thumb, dragged_offset) = self.wait_for_scroll(
            app, tiles, colours, lambda t, o: abs(t[0] - thumb[0] - 100) <= 2,
            f"the thumb dragged 100 pixels down from {thumb}")
        self.assertEqual(self.assert_bar_is_two_greys(shot), dragged_thumb)
        self.assertAlmostEqual(dragged_offset - offset, 100 * tiles.height / BAR_HEIGHT, delta=8)

        self.stay_quiet()
        self.assertEqual(self.browser.opened(), [], "scrolling handed nothing to the browser")

    def test_short_list_draws_no_scrollbar(self):
        colours = self.serve_plugins(2)
        tiles = geometry.ListGeometry(2)
        app = self.start_full_size_app()
        picture_1 = tiles.painted_picture(1)
        shot = app.wait_for_screen(lambda s: s.pixel(picture_1[0] + 5, picture_1[1] + 5) == colours[1],
                                   what="the tiles")
        self.assertEqual(shot.colours(SCROLLBAR), {WHITE: BAR_WIDTH * BAR_HEIGHT})

        # Without a bar the list cannot be scrolled either.
        app.wheel(*geometry.centre(tiles.picture(0)), notches=3)
        time.sleep(0.3)
        after = app.screenshot()
        self.assertEqual(after.colours(geometry.LIST_STRIP), shot.colours(geometry.LIST_STRIP))
        self.assertEqual(after.pixel(picture_1[0] + 5, picture_1[1] + 5), colours[1])


if __name__ == "__main__":
    harness.main()
