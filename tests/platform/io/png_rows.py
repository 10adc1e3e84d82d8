#!/usr/bin/python3
"""Decodes an 8-bit RGB PNG without libpng, for the tests of the PNG writer: checks the signature,
every chunk's CRC, the header, and that the IDAT chunks hold exactly one zlib stream (Python's
zlib checks its Adler-32) with nothing after it; undoes each row's filter and writes the rows' R, G,
B bytes, from the top, to OUT.

usage: png_rows.py FILE.png OUT.rgb     exit status 0, or 1 with the reason on stderr
"""
import struct
import sys
import zlib


def fail(reason):
    sys.stderr.write(f"png_rows: {reason}\n")
    sys.exit(1)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def main():
    data = open(sys.argv[1], "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    at, chunks = 8, []
    while at < len(data):
        if at + 12 > len(data):
            fail("a chunk is cut")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(f"bad CRC in {kind!r}")
        chunks.append((kind, body))
        at += 12 + length
    kinds = [k for k, _ in chunks]
    if kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or b"IDAT" not in kinds:
        fail(f"chunks out of order: {kinds}")
    idats = [i for i, k in enumerate(kinds) if k == b"IDAT"]
    if idats != list(range(idats[0], idats[-1] + 1)):
        fail("IDAT chunks are not consecutive")
    width, height, depth, colour, method, filters, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, method, filters, interlace) != (8, 2, 0, 0, 0):
        fail("not 8-bit RGB without interlace")
    stream = zlib.decompressobj()
    raw = stream.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    if not stream.eof or stream.unused_data:
        fail("the zlib stream does not end with the image data")
    stride = 3 * width
    if len(raw) != height * (stride + 1):
        fail(f"{len(raw)} bytes of rows, not {height * (stride + 1)}")
    out = bytearray()
    up = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b = up[i]
            c = up[i - 3] if i >= 3 else 0
            if f == 0:
                pred = 0
            elif f == 1:
                pred = a
            elif f == 2:
                pred = b
            elif f == 3:
                pred = (a + b) >> 1
            elif f == 4:
                pred = paeth(a, b, c)
            else:
                fail(f"filter {f} in row {y}")
            row[i] = (row[i] + pred) & 0xFF
        out += row
        up = row
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
