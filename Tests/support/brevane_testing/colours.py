"""The colours the app draws itself, and tests of single pixels."""
import colorsys

WHITE = (255, 255, 255)
SCROLL_TRACK = (0xEC, 0xEC, 0xEC)
SCROLL_THUMB = (0x80, 0x80, 0x80)


def is_black(p):
    return max(p) <= 8


def is_bright(p):
    return min(p) >= 200


def is_white(p):
    return min(p) >= 250


def is_colourful(p):
    return max(p) - min(p) >= 40


def is_spinner_grey(p):
    """The spinner's #555555 arc and its anti-aliased edges on white or a picture."""
    return p[0] == p[1] == p[2] and 0x30 <= p[0] <= 0xd0


def near(colour, tolerance=0):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def distinct_colours(count):
    """Saturated colours far from white, black and the greys the screen draws itself."""
    colours = []
    for i in range(count):
        r, g, b = colorsys.hsv_to_rgb(i / count, 0.85 if i % 2 else 0.65, 0.9 if i % 3 else 0.7)
        colours.append((round(r * 255), round(g * 255), round(b * 255)))
    return colours
