#!/usr/bin/env python3
"""Draws TressikAdm.exe's icon (admin/windows/resources/TressikAdm.ico) after the desktop icon
packaging/tressikadm.svg: the list sheet with its folded corner, three lines, and the green
badge with a check mark, at 16, 32 and 48 pixels, as 32-bit images with alpha.

The icon is kept in the repository; run this again after changing the picture:
    python3 scripts/make-admin-icon.py admin/windows/resources/TressikAdm.ico
"""
import math
import struct
import sys

SHEET = [(10, 4), (30, 4), (38, 12), (38, 44), (10, 44)]
FOLD = [(30, 4), (30, 12), (38, 12)]
LINES = [((15, 17), (27, 17)), ((15, 22), (33, 22)), ((15, 27), (29, 27))]
CHECK = [((28, 35.5), (31.5, 39)), ((31.5, 39), (38, 31.5))]


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def inside(poly, x, y):
    hit = False
    for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def segment_distance(a, b, x, y):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def near_outline(poly, x, y, half):
    return any(segment_distance(a, b, x, y) <= half for a, b in zip(poly, poly[1:] + poly[:1]))


# Layers from back to front: (test(x, y) on the 48-unit canvas, colour).
LAYERS = [
    (lambda x, y: inside(SHEET, x, y), hex_colour("#f4f4f0")),
    (lambda x, y: near_outline(SHEET, x, y, 1.0), hex_colour("#5a6270")),
    (lambda x, y: inside(FOLD, x, y), hex_colour("#dcdcd4")),
    (lambda x, y: near_outline(FOLD, x, y, 1.0), hex_colour("#5a6270")),
    (lambda x, y: any(segment_distance(a, b, x, y) <= 1.0 for a, b in LINES), hex_colour("#8a93a3")),
    (lambda x, y: math.hypot(x - 33, y - 35) <= 10.75, hex_colour("#1d5c28")),
    (lambda x, y: math.hypot(x - 33, y - 35) <= 9.25, hex_colour("#2e8b3e")),
    (lambda x, y: any(segment_distance(a, b, x, y) <= 1.5 for a, b in CHECK), (255, 255, 255)),
]


def render(size, samples=4):
    """Rows of (b, g, r, a), top row first."""
    scale = 48.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    colour, alpha = (0, 0, 0), 0.0
                    for test, layer in LAYERS:
                        if test(x, y):
                            colour, alpha = layer, 1.0
                    for i in range(3):
                        total[i] += colour[i] * alpha
                    total[3] += alpha
            n = samples * samples
            a = total[3] / n
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (round(total[i] / total[3]) for i in range(3))
                row.append((b, g, r, round(a * 255)))
        rows.append(row)
    return rows


def dib(size):
    """One icon image: a BITMAPINFOHEADER of double height, the pixels bottom-up, and an
    all-zero AND mask (the alpha channel decides)."""
    pixels = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(bytes(c for p in row for c in p) for row in reversed(pixels))
    mask_row = ((size + 31) // 32) * 4
    return header + body + bytes(mask_row * size)


def main(target):
    sizes = [16, 32, 48]
    images = [dib(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    out += b"".join(images)
    with open(target, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "admin/windows/resources/TressikAdm.ico")
