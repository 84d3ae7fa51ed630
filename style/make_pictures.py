#!/usr/bin/env python3
"""Draws the raster pictures under newStyle/pics. Run it again after changing a drawing:
    python3 style/make_pictures.py
Plain shapes, 4x4 supersampled, written as RGBA PNG with zlib only."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def rgba(hex_colour, alpha=1.0):
    value = int(hex_colour.lstrip("#"), 16)
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255, alpha)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def segment(x1, y1, x2, y2, width):
    """A stroke with round caps."""
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        px, py = x1 + t * dx, y1 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def ellipse_top(cx, cy, rx, ry, cut_y):
    """The part of an ellipse above a horizontal line (shoulders of the person)."""
    return lambda x, y: y <= cut_y and ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def clip_disc(shape, cx, cy, r):
    inner = disc(cx, cy, r)
    return lambda x, y: shape(x, y) and inner(x, y)


def render(width, height, layers):
    """layers: (shape, (r, g, b, alpha)) drawn in order, each composited over the ones below."""
    rows = []
    for py in range(height):
        row = bytearray([0])
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    r = g = b = a = 0.0
                    for shape, (cr, cg, cb, ca) in layers:
                        if shape(x, y):
                            r = cr * ca + r * (1 - ca)
                            g = cg * ca + g * (1 - ca)
                            b = cb * ca + b * (1 - ca)
                            a = ca + a * (1 - ca)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                pixel = [round(acc[i] / n / alpha) for i in range(3)] + [round(alpha * 255)]
            else:
                pixel = [0, 0, 0, 0]
            row.extend(max(0, min(255, v)) for v in pixel)
        rows.append(bytes(row))
    return width, height, b"".join(rows)


def write_png(path, image):
    width, height, raw = image

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    full = os.path.join(HERE, "newStyle", "pics", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(png)


def main():
    blue = "#3761ab"
    grey = "#9a9a9a"

    # Window corners: two soft quarter discs in the brand blue.
    size = 96
    write_png("wnd/topleft.png", render(size, size, [
        (disc(0, 0, 92), rgba(blue, 0.10)),
        (disc(0, 0, 56), rgba(blue, 0.16)),
    ]))
    write_png("wnd/bottomright.png", render(size, size, [
        (disc(size, size, 92), rgba(blue, 0.10)),
        (disc(size, size, 56), rgba(blue, 0.16)),
    ]))

    # Dialog close: a grey cross.
    write_png("dialog/close.png", render(14, 14, [
        (segment(2, 2, 12, 12, 2), rgba(grey)),
        (segment(12, 2, 2, 12, 2), rgba(grey)),
    ]))

    # Clear button of a line edit: a white cross on a grey disc.
    write_png("dialog/clearicon.png", render(16, 16, [
        (disc(8, 8, 7.5), rgba("#b4b4b4")),
        (segment(5.2, 5.2, 10.8, 10.8, 1.6), rgba("#ffffff")),
        (segment(10.8, 5.2, 5.2, 10.8, 1.6), rgba("#ffffff")),
    ]))

    # Group markers: pointing up when collapsed, down when expanded.
    write_png("contact-list/group_collapsed.png", render(12, 8, [
        (polygon([(1, 7), (6, 1.5), (11, 7)]), rgba("#7a7a7a")),
    ]))
    write_png("contact-list/group_expanded.png", render(12, 8, [
        (polygon([(1, 1), (11, 1), (6, 6.5)]), rgba("#7a7a7a")),
    ]))

    # Default avatar: head and shoulders on a light disc.
    figure = "#8b97ab"
    write_png("contact-list/personal.png", render(64, 64, [
        (disc(32, 32, 32), rgba("#d7dce5")),
        (disc(32, 25, 11), rgba(figure)),
        (clip_disc(ellipse_top(32, 62, 21, 22, 64), 32, 32, 32), rgba(figure)),
    ]))


if __name__ == "__main__":
    main()
