#!/usr/bin/env python3
"""Writes the executable's .ico from the product icon: 16, 32 and 48 pixels as 32-bit images
with an AND mask, and 256 pixels as PNG, all fully opaque.

Usage: make_icon.py SOURCE.png OUTPUT.ico    (scales with ImageMagick's convert)

JUCE's own icon writer leaves the edge pixels slightly transparent, which shows as a faint
fringe on the taskbar; this one flattens the artwork onto black before scaling.
"""
import struct
import subprocess
import sys
import zlib

SIZES = (16, 32, 48, 256)
PNG_FROM = 256


def scaled_rgb(source, size):
    result = subprocess.run(
        ["convert", source, "-background", "black", "-alpha", "remove", "-alpha", "off",
         "-resize", f"{size}x{size}!", "-depth", "8", "rgb:-"],
        capture_output=True, check=True)
    if len(result.stdout) != size * size * 3:
        raise SystemExit(f"make_icon: convert gave {len(result.stdout)} bytes for {size}x{size}")
    return result.stdout


def bitmap_image(size, rgb):
    # Height counts the colour rows and the mask rows together.
    mask_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         size * size * 4 + mask_stride * size, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):   # bottom-up
        row = rgb[y * size * 3:(y + 1) * size * 3]
        rows.append(b"".join(bytes((row[3 * x + 2], row[3 * x + 1], row[3 * x], 255))
                             for x in range(size)))
    # An all-zero AND mask: every pixel is drawn.
    return header + b"".join(rows) + bytes(mask_stride * size)


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_image(size, rgb):
    raw = b"".join(b"\x00" + b"".join(rgb[i:i + 3] + b"\xff"
                                      for i in range(y * size * 3, (y + 1) * size * 3, 3))
                   for y in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    source, output = sys.argv[1:]
    images = []
    for size in SIZES:
        rgb = scaled_rgb(source, size)
        images.append((size, png_image(size, rgb) if size >= PNG_FROM else bitmap_image(size, rgb)))

    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, data in images:
        # A width or height of 0 means 256.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(output, "wb") as out:
        out.write(directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
