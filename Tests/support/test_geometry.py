#!/usr/bin/env python3
"""The Python geometry agrees with the C++ it mirrors, number for number and in its rounding."""
import pathlib
import re
import unittest

from brevane_testing import geometry
from brevane_testing.geometry import ListGeometry, MainLayout

SOURCE = pathlib.Path(__file__).resolve().parents[2] / "Source"


def read(name):
    return (SOURCE / name).read_text()


def numbers(text):
    return tuple(float(n) if "." in n else int(n) for n in re.findall(r"\d+(?:\.\d+)?", text))


class MirrorsTheSourceTest(unittest.TestCase):
    def test_each_constant_matches_its_definition_in_the_source(self):
        # (file, pattern whose groups hold the C++ numbers, the Python mirror)
        cases = [
            ("TileLayout.cpp", r"constexpr int referenceWidth = (\d+);", (geometry.REFERENCE_WIDTH,)),
            ("TileLayout.cpp", r"constexpr int rowPitch = (\d+);", (geometry.ROW_PITCH,)),
            ("TileLayout.cpp", r"constexpr int margin = (\d+);", (geometry.MARGIN,)),
            ("TileLayout.cpp", r"getNumRows \(numTiles\) \* rowPitch \+ (\d+) \* margin", (2,)),
            ("TileLayout.cpp", r"getIconArea \(int tile\).*?scaled \(tile, ([\d, ]+)\)", geometry.ICON),
            ("TileLayout.cpp", r"getPictureArea \(int tile\).*?scaled \(tile, ([\d, ]+)\)", geometry.PICTURE),
            ("TileLayout.cpp", r"getTextArea \(int tile\).*?scaled \(tile, ([\d, ]+)\)", geometry.TEXT),
            ("MainLayout.cpp", r"headerH = fractionOf \(h, ([\d.]+)f\)", (geometry.HEADER_FRACTION,)),
            ("MainLayout.cpp", r"bannerH = fractionOf \(h, ([\d.]+)f\)", (geometry.BANNER_FRACTION,)),
            ("MainLayout.cpp", r"listH = fractionOf \(h, ([\d.]+)f\)", (geometry.LIST_FRACTION,)),
            ("MainLayout.cpp", r"logoArea = \{ \(float\) w \* ([\d.]+)f, \(float\) h \* ([\d.]+)f, "
                               r"\(float\) w \* ([\d.]+)f, \(float\) h \* ([\d.]+)f \}", geometry.LOGO_FRACTIONS),
            ("PluginListComponent.cpp", r"\* (\d+) \+ (\d+);\s*return juce::roundToInt \(\(float\) k \* "
                                        r"\(\(float\) viewportHeight / (\d+)\.0f\)\)",
             (geometry.ROW_PITCH, 2 * geometry.MARGIN, geometry.LIST_HEIGHT_DIVISOR)),
        ]
        for name, pattern, mirror in cases:
            with self.subTest(file=name, pattern=pattern):
                found = re.search(pattern, read(name), re.S)
                self.assertIsNotNone(found, f"{name} no longer says this; update brevane_testing/geometry.py with it")
                self.assertEqual(numbers(" ".join(found.groups())), tuple(mirror))


class MainLayoutTest(unittest.TestCase):
    def test_strips_cover_the_window_and_round_halves_to_even_as_the_app_does(self):
        # (height, header, banner, list, footer)
        cases = [
            (720, 54, 135, 441, 90),
            (24, 2, 4, 15, 3),        # 0.1875 * 24 = 4.5: rounds down to even
            (8, 1, 2, 5, 0),          # 0.1875 * 8 = 1.5: rounds up to even
            (200, 15, 38, 122, 25),   # the window's minimum height
            (1, 0, 0, 1, 0),
        ]
        for height, *expected in cases:
            with self.subTest(height=height):
                layout = MainLayout(300, height)
                strips = [layout.header, layout.banner, layout.list, layout.footer]
                self.assertEqual([s[3] for s in strips], expected)
                self.assertEqual([s[1] for s in strips], [0, expected[0], sum(expected[:2]), sum(expected[:3])],
                                 "each strip starts where the one above ends")
                self.assertEqual(sum(s[3] for s in strips), height)

    def test_opening_screen_matches_what_the_end_to_end_tests_look_at(self):
        self.assertEqual(geometry.PAINTED_LOGO, (538, 5, 209, 45))
        self.assertEqual(geometry.around_logo(), [(0, 0, 538, 54), (747, 0, 533, 54), (538, 50, 209, 4)])
        self.assertEqual((geometry.BANNER_SPINNER, geometry.FOOTER_SPINNER), ((640, 121), (640, 675)))
        self.assertEqual(geometry.SCROLLBAR, (1272, 189, 8, 441))


class ListGeometryTest(unittest.TestCase):
    def test_tiles_alternate_columns_and_stretch_with_the_list(self):
        # (plug-ins, list height, tile, its painted picture, its painted icon)
        cases = [
            (5, 504, 0, (149, 189 + 36, 128, 108), (85, 189 + 63, 64, 54)),
            (5, 504, 3, (746, 189 + 180, 128, 108), (682, 189 + 207, 64, 54)),
            (20, 1512, 19, (746, 189 + 1332, 128, 108), (682, 189 + 1359, 64, 54)),
            # No plug-ins: one empty row still sets the scale.
            (0, 72, 0, (149, 189 + 12, 128, 36), (85, 189 + 21, 64, 18)),
        ]
        for count, height, tile, picture, icon in cases:
            with self.subTest(count=count, tile=tile):
                tiles = ListGeometry(count)
                self.assertEqual(tiles.height, height)
                self.assertEqual(tiles.painted_picture(tile), picture)
                self.assertEqual(tiles.painted_icon(tile), icon)

    def test_scrolling_moves_every_element_up_by_the_scroll(self):
        tiles = ListGeometry(20)
        for element in (tiles.picture, tiles.icon, tiles.text, tiles.painted_picture, tiles.painted_icon):
            with self.subTest(element=element.__name__):
                x, y, w, h = element(7)
                self.assertEqual(element(7, scroll=300), (x, y - 300, w, h))


if __name__ == "__main__":
    unittest.main(verbosity=2)
