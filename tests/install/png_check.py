#!/usr/bin/env python3
"""png_check.py FILE WIDTH HEIGHT [--smooth]: exit 0 when FILE is a PNG of that size; with
--smooth, also when its edges are anti-aliased (many partly transparent pixels), not blocky."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, chunks = 8, {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    return width, height, depth, colour, zlib.decompress(chunks[b"IDAT"])


def alphas(width, height, raw):
    """The alpha bytes of an 8-bit RGBA image, rows unfiltered."""
    stride, previous, out = width * 4, bytearray(width * 4), []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.extend(row[3::4])
        previous = row
    return out


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    w, h, depth, colour, raw = read_png(path)
    if (w, h) != (width, height):
        sys.exit(f"{path}: {w}x{h}, expected {width}x{height}")
    if "--smooth" in sys.argv:
        if depth != 8 or colour != 6:
            sys.exit(f"{path}: not 8-bit RGBA")
        partial = sum(1 for a in alphas(w, h, raw) if 0 < a < 255)
        # a disc of diameter d has about 3d rim pixels; a blocky icon has none partly covered
        if partial < w:
            sys.exit(f"{path}: {partial} partly transparent pixels: blocky edges")


main()
