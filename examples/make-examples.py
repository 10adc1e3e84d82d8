#!/usr/bin/env python3
"""Draws the example depth pictures (24-bit BMP) and the settings files of the "steps" and "dome"
examples (one step of depth per colour), and a greyscale depth map (8-bit grey PNG, white near).

Each colour of a depth picture stands for a depth in pixels; white is depth 0 with the default
settings and every other depth colour 6. A greyscale depth map is imported instead (File > Import
Depth Map..., or tessellon-render --grey-depth), which cuts it into levels of depth colours.
Run from anywhere: the files land beside this script.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Depth colours as (red, green, blue).
WHITE = (255, 255, 255)
RED = (255, 0, 0)
MAROON = (128, 0, 0)
BLUE = (0, 0, 255)
AQUA = (0, 255, 255)
PURPLE = (128, 0, 128)
FUCHSIA = (255, 0, 255)
NAVY = (0, 0, 128)
LIME = (0, 255, 0)


def write_bmp(name, width, height, pixel):
    row_size = (width * 3 + 3) & ~3
    image = bytearray()
    for y in range(height - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(row_size - len(row))
        image += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(image), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + image)


def ring(x, y):
    d2 = (x - 120) ** 2 + (y - 80) ** 2
    return RED if 35 ** 2 <= d2 <= 62 ** 2 else WHITE


STEP_COLOURS = [RED, MAROON, BLUE, AQUA, PURPLE, FUCHSIA, NAVY]


def steps(x, y):
    # Nested rectangles, each one step nearer than the one around it.
    level = min(x // 12, (239 - x) // 12, y // 11, (159 - y) // 11)
    return WHITE if level == 0 else STEP_COLOURS[min(level - 1, len(STEP_COLOURS) - 1)]


# Block letters "3D" on a 5 x 7 grid of 8-pixel cells.
GLYPHS = {
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "D": ["11100", "10010", "10001", "10001", "10001", "10010", "11100"],
}


def text(x, y):
    cell = 12
    top, left = 38, 48
    for i, ch in enumerate("3D"):
        gx = (x - left - i * 6 * cell) // cell
        gy = (y - top) // cell
        if 0 <= gx < 5 and 0 <= gy < 7 and x >= left + i * 6 * cell and y >= top:
            if GLYPHS[ch][gy][gx] == "1":
                return LIME
    return WHITE


def dome(x, y):
    # A stepped dome: rings one step nearer toward the middle, over a low plinth.
    d = ((x - 320) ** 2 + ((y - 200) * 1.15) ** 2) ** 0.5
    if d < 175:
        return STEP_COLOURS[min(int((175 - d) // 25) + 1, len(STEP_COLOURS) - 1)]
    if 60 <= y < 340 and 40 <= x < 600:
        return RED
    return WHITE


def write_grey_png(name, width, height, grey):
    # Colour type 0 (grey), 8 bits, no filter on any row.
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += bytes(grey(x, y) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png + chunk(b"IEND", b""))


def torus(x, y):
    # A ring lying flat, seen from above: the height of its round tube, white at the top, over a
    # black floor.
    major, tube = 80.0, 36.0
    d = math.hypot(x + 0.5 - 180, y + 0.5 - 120)
    across = d - major
    if abs(across) >= tube:
        return 0
    return round(255 * math.sqrt(tube * tube - across * across) / tube)


def write_steps_settings():
    # The settings file format: header, then 58 values on eight lines (CR LF between lines).
    flags = [0] * 25
    for row in (1, 3, 12, 16, 22):  # Red, Blue, Yellow, Black, Orange (1-based palette rows)
        flags[row - 1] = 1
    depths = {"red": 2, "maroon": 4, "blue": 6, "aqua": 8, "purple": 10, "fuchsia": 12, "navy": 14}
    d = lambda name: depths.get(name, 6)
    lines = [
        ["Format1.0"],
        flags + [0, 0, 0],
        [5, 30, d("red"), d("blue"), d("aqua"), d("purple"), d("fuchsia"), d("maroon")],
        [d("teal"), d("gray"), d("silver"), d("olive"), d("navy"), d("black"), 0, 6],
        [d("yellow"), d("green"), d("lime"), 1, 2],
        [0, 14, 8, 8, 0, 2000],
        [0],
        [2000, 5],
    ]
    content = b"\r\n".join(" ".join(str(v) for v in line).encode("ascii") for line in lines)
    for name in ("steps.oxl", "dome.oxl"):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    write_bmp("ring.bmp", 240, 160, ring)
    write_bmp("steps.bmp", 240, 160, steps)
    write_bmp("text.bmp", 240, 160, text)
    write_bmp("dome.bmp", 640, 400, dome)
    write_grey_png("torus.png", 360, 240, torus)
    write_steps_settings()
