#!/usr/bin/env python3
"""Draws the program's window icon: a ring with a tail (a "Q") in gold on a deep blue
rounded square. Writes resources/icons/quorvane-<size>.png for each size, RGBA, with no
library beyond Python's own (zlib). Run again after changing the drawing:
    python3 scripts/make-icon.py
"""
import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
BLUE = (30, 58, 138)
GOLD = (245, 197, 66)
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y):
    # Unit coordinates 0..1; corner radius 0.2.
    r = 0.2
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 0 <= x <= 1 and 0 <= y <= 1


def on_ring(x, y):
    d = math.hypot(x - 0.47, y - 0.45)
    return 0.19 <= d <= 0.3


def on_tail(x, y):
    # A thick segment from (0.56, 0.56) to (0.8, 0.8).
    ax, ay, bx, by = 0.56, 0.56, 0.8, 0.8
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    return math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) <= 0.055


def pixel(size, px, py):
    back = mark = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_rounded_square(x, y):
                back += 1
                if on_ring(x, y) or on_tail(x, y):
                    mark += 1
    total = SAMPLES * SAMPLES
    if back == 0:
        return (0, 0, 0, 0)
    share = mark / back
    colour = tuple(round(b * (1 - share) + g * share) for b, g in zip(BLUE, GOLD))
    return colour + (round(255 * back / total),)


def png(size):
    rows = b""
    for py in range(size):
        rows += b"\0" + b"".join(bytes(pixel(size, px, py)) for px in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(folder, f"quorvane-{size}.png"), "wb") as out:
            out.write(png(size))


if __name__ == "__main__":
    main()
