#!/usr/bin/env python3
"""Draws Tessellon's icon: the scalable SVG and the PNGs of the hicolor theme.

The icon is a rounded tile of random dots in which a square of brighter dots stands out of the
picture plane, casting a shadow. Every shape is defined once, in a 256 x 256 grid, and written
both as SVG and as pixels. The dot cells are snapped to
whole pixels at every size, so the small PNGs stay crisp instead of blurring neighbouring dots;
the round corners are smoothed by 8 x 8 samples per pixel.

Run from anywhere: the files land beside this script (tessellon.svg, <size>/tessellon.png).
Standard library only; the output is the same on every run.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
UNITS = 256

# The tile.
TILE = (8, 8, 248, 248)  # left, top, right, bottom
TILE_RADIUS = 44
TILE_COLOUR = (0x1F, 0x24, 0x38)
TILE_EDGE = (0x3A, 0x42, 0x61)
EDGE_WIDTH = 6

# The dot field: a 14 x 14 grid of cells filling the tile, and the square that stands out
# (columns 4-9, rows 4-9), drawn up and to the left of its shadow.
FIELD_LEFT, FIELD_TOP, CELL = 16, 16, 16
COLUMNS, ROWS = 14, 14
RAISED = (4, 4, 10, 10)  # first column, first row, end column, end row
LIFT = 8  # units the raised square is drawn up and to the left of its shadow
SHADOW = (0x05, 0x07, 0x10, 0.55)  # colour and opacity

FAR = [(0x2B, 0x3F, 0x8F), (0x1F, 0x7A, 0x7A), (0x5B, 0x2A, 0x86), (0x3A, 0x4A, 0x6E), (0x8A, 0x24, 0x4A)]
NEAR = [(0xFF, 0xD2, 0x3F), (0xFF, 0x5A, 0x5F), (0x3D, 0xDA, 0xD7), (0xC0, 0x7C, 0xFF), (0x8C, 0xF0, 0x6B)]


def pick(index, palette):
    """A fixed pseudo-random choice: the same cell gets the same colour on every run."""
    value = (index + 0x9E3779B9) & 0xFFFFFFFF
    value = ((value ^ (value >> 16)) * 0x45D9F3B) & 0xFFFFFFFF
    value = ((value ^ (value >> 16)) * 0x45D9F3B) & 0xFFFFFFFF
    value ^= value >> 16
    return palette[value % len(palette)]


def cells():
    """Every dot of the field as (left, top, right, bottom, colour, raised) in units."""
    result = []
    c0, r0, c1, r1 = RAISED
    for row in range(ROWS):
        for column in range(COLUMNS):
            raised = c0 <= column < c1 and r0 <= row < r1
            if raised:
                continue
            left = FIELD_LEFT + column * CELL
            top = FIELD_TOP + row * CELL
            result.append((left, top, left + CELL, top + CELL, pick(row * COLUMNS + column, FAR), False))
    for row in range(r0, r1):
        for column in range(c0, c1):
            left = FIELD_LEFT + column * CELL - LIFT
            top = FIELD_TOP + row * CELL - LIFT
            result.append((left, top, left + CELL, top + CELL, pick(100 + row * COLUMNS + column, NEAR), True))
    return result


def shadow_rect():
    c0, r0, c1, r1 = RAISED
    return (FIELD_LEFT + c0 * CELL, FIELD_TOP + r0 * CELL, FIELD_LEFT + c1 * CELL, FIELD_TOP + r1 * CELL)


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def tile_outline(segments=32):
    """The tile's rounded rectangle as a convex polygon, each corner arc in `segments` steps."""
    left, top, right, bottom = TILE
    r = TILE_RADIUS
    corners = [  # arc centre and starting angle, clockwise from the top-right corner
        (right - r, top + r, -math.pi / 2),
        (right - r, bottom - r, 0.0),
        (left + r, bottom - r, math.pi / 2),
        (left + r, top + r, math.pi),
    ]
    points = []
    for cx, cy, start in corners:
        for i in range(segments + 1):
            angle = start + (math.pi / 2) * i / segments
            points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    return points


def clip_polygon(polygon, clip):
    """Sutherland-Hodgman: the part of `polygon` inside the convex, clockwise `clip`."""

    def inside(p, a, b):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) >= 0

    def cross(p, q, a, b):
        x1, y1, x2, y2 = p[0], p[1], q[0], q[1]
        x3, y3, x4, y4 = a[0], a[1], b[0], b[1]
        d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4)
        t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d
        return (x1 + t * (x2 - x1), y1 + t * (y2 - y1))

    output = polygon
    for i in range(len(clip)):
        a, b = clip[i], clip[(i + 1) % len(clip)]
        source, output = output, []
        for j in range(len(source)):
            p, q = source[j], source[(j + 1) % len(source)]
            if inside(q, a, b):
                if not inside(p, a, b):
                    output.append(cross(p, q, a, b))
                output.append(q)
            elif inside(p, a, b):
                output.append(cross(p, q, a, b))
        if not output:
            break
    return output


def svg_cell(left, top, right, bottom, colour, outline):
    """A dot as an SVG rect, or as a path where the tile's round corner cuts it. (Clipping is
    done here rather than with clip-path, which not every SVG renderer honours.)"""
    corners = [(left, top), (right, top), (right, bottom), (left, bottom)]
    if all(rounded_rect_distance(x, y, TILE, TILE_RADIUS) <= 0 for x, y in corners):
        return '    <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (
            left, top, right - left, bottom - top, hex_colour(colour))
    points = clip_polygon(corners, outline)
    if len(points) < 3:
        return None
    d = "M" + " L".join("%.2f,%.2f" % p for p in points) + " Z"
    return '    <path d="%s" fill="%s"/>' % (d.replace(".00", ""), hex_colour(colour))


def write_svg(path):
    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        "  <title>Tessellon</title>",
        '  <rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="%s"/>'
        % (TILE[0], TILE[1], TILE[2] - TILE[0], TILE[3] - TILE[1], TILE_RADIUS, hex_colour(TILE_COLOUR)),
        '  <g shape-rendering="crispEdges">',
    ]
    outline = tile_outline()
    field = cells()
    for left, top, right, bottom, colour, raised in field:
        if not raised:
            cell = svg_cell(left, top, right, bottom, colour, outline)
            if cell is not None:
                out.append(cell)
    sl, st, sr, sb = shadow_rect()
    out.append(
        '    <rect x="%d" y="%d" width="%d" height="%d" fill="%s" fill-opacity="%.2f"/>'
        % (sl, st, sr - sl, sb - st, hex_colour(SHADOW[:3]), SHADOW[3])
    )
    for left, top, right, bottom, colour, raised in field:
        if raised:
            out.append(
                '    <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                % (left, top, right - left, bottom - top, hex_colour(colour))
            )
    out.append("  </g>")
    inset = EDGE_WIDTH / 2
    out.append(
        '  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="none" stroke="%s" stroke-width="%d"/>'
        % (
            TILE[0] + inset,
            TILE[1] + inset,
            TILE[2] - TILE[0] - EDGE_WIDTH,
            TILE[3] - TILE[1] - EDGE_WIDTH,
            TILE_RADIUS - inset,
            hex_colour(TILE_EDGE),
            EDGE_WIDTH,
        )
    )
    out.append("</svg>")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def rounded_rect_distance(x, y, rect, radius):
    """Signed distance from (x, y) to the edge of a rounded rectangle: negative inside."""
    left, top, right, bottom = rect
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - radius


def blend(under, over, alpha):
    return tuple(u + (o - u) * alpha for u, o in zip(under, over))


def render(size):
    """The icon at size x size pixels as rows of (r, g, b, a) bytes."""
    scale = size / UNITS

    def snap(v):
        return round(v * scale)

    # Dots and the shadow in whole pixels; each cell is at least one pixel.
    snapped = []
    for left, top, right, bottom, colour, raised in cells():
        l, t = snap(left), snap(top)
        snapped.append((l, t, max(snap(right), l + 1), max(snap(bottom), t + 1), colour, raised))
    sl, st, sr, sb = (snap(v) for v in shadow_rect())

    def pixel_colour(px, py):
        """The flat colour of the field under pixel (px, py), or None outside it."""
        colour = None
        for l, t, r, b, c, raised in snapped:
            if not raised and l <= px < r and t <= py < b:
                colour = c
        if sl <= px < sr and st <= py < sb:
            base = colour if colour is not None else TILE_COLOUR
            colour = blend(base, SHADOW[:3], SHADOW[3])
        for l, t, r, b, c, raised in snapped:
            if raised and l <= px < r and t <= py < b:
                colour = c
        return colour

    samples = 8
    inner = (TILE[0] + EDGE_WIDTH, TILE[1] + EDGE_WIDTH, TILE[2] - EDGE_WIDTH, TILE[3] - EDGE_WIDTH)
    inner_radius = TILE_RADIUS - EDGE_WIDTH
    near = 0.75 / scale  # a pixel whose centre is farther than this from an edge lies on one side

    def sample(x, y, flat):
        """The colour at (x, y) in units, or None outside the tile."""
        if rounded_rect_distance(x, y, TILE, TILE_RADIUS) > 0:
            return None
        if rounded_rect_distance(x, y, inner, inner_radius) > 0:
            return TILE_EDGE
        return flat if flat is not None else TILE_COLOUR

    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            flat = pixel_colour(px, py)
            x, y = (px + 0.5) / scale, (py + 0.5) / scale
            outer_edge = abs(rounded_rect_distance(x, y, TILE, TILE_RADIUS))
            inner_edge = abs(rounded_rect_distance(x, y, inner, inner_radius))
            if outer_edge > near and inner_edge > near:
                colours = [sample(x, y, flat)]
            else:
                colours = [
                    sample((px + (sx + 0.5) / samples) / scale, (py + (sy + 0.5) / samples) / scale, flat)
                    for sy in range(samples)
                    for sx in range(samples)
                ]
            inside = [c for c in colours if c is not None]
            if not inside:
                row += bytes(4)
                continue
            row += bytes(round(sum(c[i] for c in inside) / len(inside)) for i in range(3))
            row.append(round(255 * len(inside) / len(colours)))
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    write_svg(os.path.join(HERE, "tessellon.svg"))
    for size in SIZES:
        folder = os.path.join(HERE, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "tessellon.png"), size, render(size))


if __name__ == "__main__":
    main()
