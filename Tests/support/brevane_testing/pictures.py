"""Pictures for catalogues, and pictures scaled as the app draws them."""
import pathlib
import struct
import subprocess
import zlib


def rgb_png(width, height, row_rgb):
    """An opaque PNG whose every row is `row_rgb` (width RGB triples as bytes)."""
    row = b"\x00" + row_rgb

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height))
            + chunk(b"IEND", b""))


def solid_png(width, height, colour):
    """An opaque PNG of one colour, so every pixel it paints is predictable."""
    return rgb_png(width, height, bytes(colour) * width)


def pixel_columns_row(width):
    """One-pixel black and white columns, black first: any resampling but 1:1 greys them."""
    return b"".join(bytes((0, 0, 0) if x % 2 == 0 else (255, 255, 255)) for x in range(width))


def write_solid_png(path, colour, size=(60, 60)):
    pathlib.Path(path).write_bytes(solid_png(*size, colour))


def imagemagick_version():
    return subprocess.run(["convert", "-version"], capture_output=True, text=True, check=True).stdout.splitlines()[0]


def write_plasma_jpegs(pictures, quality, parallel=2):
    """Photo-like JPEG files, (path, (width, height), seed) each: ImageMagick plasma fractals,
    seeded, so the same ImageMagick makes the same bytes every time."""
    running = []
    for path, (w, h), seed in pictures:
        command = ["convert", "-size", f"{w}x{h}", "-seed", str(seed), "plasma:fractal",
                   "-quality", str(quality), "-strip", str(path)]
        running.append(subprocess.Popen(command))
        if len(running) >= parallel:
            if running.pop(0).wait() != 0:
                raise RuntimeError("convert failed")
    for process in running:
        if process.wait() != 0:
            raise RuntimeError("convert failed")


def scaled_rgb(path, width, height):
    """A picture stretched to width x height by ImageMagick, as raw RGB bytes."""
    return subprocess.run(["convert", str(path), "-resize", f"{width}x{height}!", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout


def mean_difference(a, b, step=1):
    """The mean difference of two RGB byte strings' channel values, every `step`-th one."""
    indices = range(0, len(a), step)
    return sum(abs(a[i] - b[i]) for i in indices) / len(indices)


def column_contrast(shot, area):
    """How much of a picture of one-pixel columns a screenshot shows in `area`: the mean
    difference of neighbouring pixels in a row, over 255 (1 when every column shows as drawn,
    0 for flat grey)."""
    x, y, w, h = area
    total = 0
    for row in range(y, y + h):
        values = [sum(shot.pixel(col, row)) / 3 for col in range(x, x + w)]
        total += sum(abs(b - a) for a, b in zip(values, values[1:])) / (255 * (w - 1))
    return total / h
