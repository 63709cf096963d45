#!/usr/bin/env python3
"""Draws velquo-launcher.ico (256, 48, 32 and 16 pixels) from the shapes of
packaging/linux/velquo-launcher.svg: the rounded square with its vertical gradient and the V.
Run again when the SVG changes: python3 packaging/windows/make-icon.py"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP, BOTTOM, GOLD = (0x3B, 0x1D, 0x5E), (0x12, 0x0A, 0x1F), (0xE8, 0xC1, 0x5A)
V = [(30, 30), (64, 100), (98, 30), (82, 30), (64, 72), (46, 30)]


def in_rounded_rect(x, y):
    if not (4 <= x <= 124 and 4 <= y <= 124):
        return False
    cx = min(max(x, 28), 100)
    cy = min(max(y, 28), 100)
    return (x - cx) ** 2 + (y - cy) ** 2 <= 24 ** 2


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i, (xi, yi) in enumerate(pts):
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def pixel(x, y):
    """RGBA at a point of the 128-unit drawing."""
    if not in_rounded_rect(x, y):
        return (0, 0, 0, 0)
    if in_polygon(x, y, V):
        return GOLD + (255,)
    t = (y - 4) / 120
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) + (255,)


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 128 / size
                    y = (py + (sy + 0.5) / samples) * 128 / size
                    r, g, b, a = pixel(x, y)
                    acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a]
            a = acc[3]
            row += bytes([round(acc[0] / a), round(acc[1] / a), round(acc[2] / a), round(a / samples ** 2)] if a else [0, 0, 0, 0])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def main():
    images = [(s, render(s)) for s in (256, 48, 32, 16)]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(os.path.join(HERE, "velquo-launcher.ico"), "wb") as out:
        out.write(header + entries + data)


if __name__ == "__main__":
    main()
