#!/usr/bin/env python3
"""Reads an X window dump (xwd) and checks or converts it: the tests of the real window."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    colours = fields[19]
    offset = header_size + colours * 12
    if bits_per_pixel not in (24, 32):
        raise SystemExit("unsupported xwd depth %d" % bits_per_pixel)
    size = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    shifts = [shift(m) for m in masks]
    rows = []
    for y in range(height):
        start = offset + y * bytes_per_line
        values = [int.from_bytes(data[start + x * size: start + x * size + size], order)
                  for x in range(width)]
        rows.append([tuple((v & m) >> s for m, s in zip(masks, shifts)) for v in values])
    return rows


def write_png(rows, path):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def region(rows, x0, y0, x1, y1):
    return [rows[y][x] for y in range(y0, y1) for x in range(x0, x1)]


def main():
    command, path = sys.argv[1], sys.argv[2]
    rows = read_xwd(path)
    if command == "png":
        write_png(rows, sys.argv[3])
        return 0
    if command == "menubar":
        # the bar: light background with dark text across the top 19 rows; the frame below
        bar = region(rows, 0, 1, 390, 18)
        light = sum(1 for r, g, b in bar if r > 180 and g > 180 and b > 180)
        dark = sum(1 for r, g, b in bar if r < 90 and g < 90 and b < 90)
        below = region(rows, 20, 60, 380, 280)
        blue = sum(1 for r, g, b in below if b > 200 and r < 40 and g < 40)
        print("menu bar light %d dark %d, frame blue %d of %d" % (light, dark, blue, len(below)))
        return 0 if light > len(bar) // 2 and dark > 30 and blue > len(below) * 0.95 else 1
    if command in ("popup", "nopopup"):
        # an open popup covers part of the frame below the File title
        area = region(rows, 10, 30, 60, 80)
        light = sum(1 for r, g, b in area if r > 180 and g > 180 and b > 180)
        print("popup light %d of %d" % (light, len(area)))
        shown = light > len(area) // 2
        return 0 if shown == (command == "popup") else 1
    raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    sys.exit(main())
