#!/usr/bin/python3
"""Draws the program's icon into resources/icons/ at the usual sizes.

    resources/make_icons.py

Plain Python (no imaging library). The icon is the program's two-processor
tray icon: an opaque black square with two bars in the default bar colour
(aqua) filled from the bottom, the empty part of each bar see-through. The
16 x 16 drawing's edges are scaled to each size and rounded to whole
pixels, so every pixel is fully one colour: sharp at every size, no blur.
The files are kept in the repository and installed as
share/icons/hicolor/<n>x<n>/apps/quellix.png; run this again after changing
the drawing.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

BLACK = (0, 0, 0, 255)
AQUA = (0, 255, 255, 255)
CLEAR = (0, 0, 0, 0)
# The 16 x 16 drawing: the bars' columns [left, right) and rows [top, bottom)
# in 16ths of the side; each bar's filled part starts at its own row.
BARS = [(1, 7), (9, 15)]
TOP, BOTTOM = 1, 15
FILL_TOP = [7, 4]  # about 57 % and 79 % load


def edge(sixteenths, size):
    return round(sixteenths * size / 16)


def draw(size):
    rows = [[BLACK] * size for _ in range(size)]
    top, bottom = edge(TOP, size), edge(BOTTOM, size)
    for (left, right), fill in zip(BARS, FILL_TOP):
        fill_top = edge(fill, size)
        for y in range(top, bottom):
            for x in range(edge(left, size), edge(right, size)):
                rows[y][x] = AQUA if y >= fill_top else CLEAR
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(OUT, f"quellix-{size}.png"), "wb") as f:
            f.write(png(draw(size)))


if __name__ == "__main__":
    main()
