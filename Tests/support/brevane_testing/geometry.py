"""Where the app puts the main screen's strips and the list's tiles, for aiming and looking.

The numbers mirror the C++ source: the strip fractions and logo in Source/MainLayout.cpp, the
reference space and tile elements in Source/TileLayout.cpp, the list height in
Source/PluginListComponent.cpp. Tests/support/test_geometry.py reads them there, so a change
on one side alone fails a test.
"""
import struct

# Source/MainLayout.cpp: fractions of the window height, and the logo's of width and height.
HEADER_FRACTION = 0.075
BANNER_FRACTION = 0.1875
LIST_FRACTION = 0.6125
LOGO_FRACTIONS = (0.42, 0.0075, 0.16333333, 0.0625)

# JUCE's default scroll-bar thickness, which the app keeps.
SCROLLBAR_WIDTH = 8

# Source/TileLayout.cpp: the reference space tiles are laid out in.
REFERENCE_WIDTH = 600
ROW_PITCH = 80
MARGIN = 20
# (x in the left column, x in the right column, y below the row's top, width, height)
ICON = (40, 320, 15, 30, 30)
PICTURE = (70, 350, 0, 60, 60)
TEXT = (130, 410, 0, 150, 60)

# Source/PluginListComponent.cpp: the list is round(units * strip height / 245) pixels high.
LIST_HEIGHT_DIVISOR = 245


def f32(value):
    """Rounds to single precision, as the app's float arithmetic does after each step."""
    return struct.unpack("f", struct.pack("f", value))[0]


def fraction_of(size, fraction):
    """A single-precision product rounded halves to even, as juce::roundToInt rounds."""
    return round(f32(size * f32(fraction)))


class MainLayout:
    """The strips, logo and spinner centres for a window's client size, in client pixels."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        header_h = fraction_of(height, HEADER_FRACTION)
        banner_h = fraction_of(height, BANNER_FRACTION)
        list_h = fraction_of(height, LIST_FRACTION)
        footer_top = header_h + banner_h + list_h
        self.header = (0, 0, width, header_h)
        self.banner = (0, header_h, width, banner_h)
        self.list = (0, header_h + banner_h, width, list_h)
        self.footer = (0, footer_top, width, height - footer_top)
        # Unrounded, as hit testing takes it; painting rounds each value on its own.
        self.logo = tuple(f32(size * f32(fraction)) for size, fraction in zip((width, height, width, height),
                                                                              LOGO_FRACTIONS))
        self.painted_logo = tuple(round(v) for v in self.logo)
        self.banner_spinner = (width // 2, header_h + banner_h // 2)
        self.footer_spinner = (width // 2, footer_top + (height - footer_top) // 2)
        self.scrollbar = (width - SCROLLBAR_WIDTH, self.list[1], SCROLLBAR_WIDTH, list_h)


# The main screen at its opening 1280 by 720.
WIDTH, HEIGHT = 1280, 720
OPENING = MainLayout(WIDTH, HEIGHT)
HEADER = OPENING.header
BANNER = OPENING.banner
LIST_STRIP = OPENING.list
FOOTER = OPENING.footer
LOGO = OPENING.logo
PAINTED_LOGO = OPENING.painted_logo
BANNER_SPINNER = OPENING.banner_spinner
FOOTER_SPINNER = OPENING.footer_spinner
SCROLLBAR = OPENING.scrollbar


def centre(rect):
    x, y, w, h = rect
    return int(x + w / 2), int(y + h / 2)


def ring(rect):
    """The one-pixel frame just outside a rectangle, as four areas."""
    x, y, w, h = rect
    return [(x - 1, y - 1, w + 2, 1), (x - 1, y + h, w + 2, 1), (x - 1, y, 1, h), (x + w, y, 1, h)]


def around_logo(layout=OPENING):
    """The header's areas left of, right of and below the painted logo."""
    x, y, w, h = layout.painted_logo
    header_h = layout.header[3]
    return [(0, 0, x, header_h), (x + w, 0, layout.width - x - w, header_h), (x, y + h, w, header_h - y - h)]


def list_units(count):
    """The height of the reference space for `count` tiles: at least one row."""
    return max(1, (count + 1) // 2) * ROW_PITCH + 2 * MARGIN


class ListGeometry:
    """Where the list strip puts each tile for `count` plug-ins, in window coordinates.

    The list is as wide as the strip and round(k * listH / 245) high with k = rows * 80 + 40;
    tiles are laid out in a reference space 600 units wide and stretched on both axes.
    `scroll` is how far the list has been scrolled up, in pixels.
    """

    def __init__(self, count, width=LIST_STRIP[2], top=LIST_STRIP[1], viewport_height=LIST_STRIP[3]):
        self.count, self.top = count, top
        k = ((count + 1) // 2) * ROW_PITCH + 2 * MARGIN
        self.height = round(f32(k * f32(viewport_height / LIST_HEIGHT_DIVISOR)))
        self.sx = f32(width / REFERENCE_WIDTH)
        self.sy = f32(self.height / list_units(count))

    def _local(self, tile, element):
        """A tile element in the list's own coordinates, unrounded."""
        left_x, right_x, y_offset, w, h = element
        x = left_x if tile % 2 == 0 else right_x
        y = (tile // 2) * ROW_PITCH + MARGIN + y_offset
        return (f32(x * self.sx), f32(y * self.sy), f32(w * self.sx), f32(h * self.sy))

    def _on_screen(self, rect, scroll, truncate):
        x, y, w, h = (int(v) for v in rect) if truncate else rect
        return (x, y + self.top - scroll, w, h)

    def picture(self, tile, scroll=0):
        """The unrounded rectangle a click on the picture must land in."""
        return self._on_screen(self._local(tile, PICTURE), scroll, False)

    def icon(self, tile, scroll=0):
        return self._on_screen(self._local(tile, ICON), scroll, False)

    def text(self, tile, scroll=0):
        return self._on_screen(self._local(tile, TEXT), scroll, False)

    def painted_picture(self, tile, scroll=0):
        """The pixels the picture is stretched into: each coordinate truncated on its own."""
        return self._on_screen(self._local(tile, PICTURE), scroll, True)

    def painted_icon(self, tile, scroll=0):
        return self._on_screen(self._local(tile, ICON), scroll, True)
