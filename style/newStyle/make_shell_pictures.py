#!/usr/bin/env python3
"""Draws the section bar's icons and the window and tray icon, with the shapes of
style/make_pictures.py:
    python3 style/newStyle/make_shell_pictures.py"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, HERE)
from make_pictures import disc, polygon, render, rgba, ring, segment, write_png  # noqa: E402
from make_page_pictures import box, key, pencil, person, rounded_box  # noqa: E402

BLUE = "#3761ab"
WHITE = "#ffffff"
SIDE = 64


def bubble(size, colour):
    return [
        (rounded_box(size * 0.08, size * 0.14, size * 0.92, size * 0.7, size * 0.14), rgba(colour)),
        (polygon([(size * 0.22, size * 0.66), (size * 0.42, size * 0.66), (size * 0.18, size * 0.9)]),
         rgba(colour)),
    ]


def sheet(size, colour):
    return [
        (polygon([(size * 0.2, size * 0.08), (size * 0.6, size * 0.08), (size * 0.8, size * 0.28),
                  (size * 0.8, size * 0.92), (size * 0.2, size * 0.92)]), rgba(colour)),
        (polygon([(size * 0.6, size * 0.08), (size * 0.6, size * 0.28), (size * 0.8, size * 0.28)]),
         rgba(WHITE)),
    ]


def gear(size, colour):
    c = size / 2
    teeth = [segment(c, size * 0.1, c, size * 0.9, size * 0.14),
             segment(size * 0.1, c, size * 0.9, c, size * 0.14),
             segment(size * 0.22, size * 0.22, size * 0.78, size * 0.78, size * 0.14),
             segment(size * 0.78, size * 0.22, size * 0.22, size * 0.78, size * 0.14)]
    return [(t, rgba(colour)) for t in teeth] + [
        (disc(c, c, size * 0.3), rgba(colour)),
        (disc(c, c, size * 0.13), rgba(WHITE)),
    ]


def app_icon(size):
    return [
        (rounded_box(0, 0, size, size, size * 0.2), rgba(BLUE)),
        (ring(size / 2, size / 2, size * 0.3, size * 0.4), rgba(WHITE)),
        (box(size * 0.45, size * 0.3, size * 0.55, size * 0.7), rgba(WHITE)),
    ]


def write_ico(path, image):
    """One 32-bit BMP entry with its AND mask, as the ICO reader expects."""
    width, height, raw = image
    stride = width * 4 + 1
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = raw[y * stride + 1:(y + 1) * stride]
        rows.append(b"".join(bytes([row[i + 2], row[i + 1], row[i], row[i + 3]])
                             for i in range(0, len(row), 4)))
    pixels = b"".join(rows)
    mask = bytes(((width + 31) // 32) * 4 * height)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    body = header + pixels + mask
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(body), 6 + 16)
    full = os.path.join(HERE, "pics", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, 1) + entry + body)


def main():
    write_png("panel/contacts_new_active.png", render(SIDE, SIDE, person(SIDE, BLUE)))
    write_png("panel/chats_new_active.png", render(SIDE, SIDE, bubble(SIDE, BLUE)))
    write_png("panel/admin_active.png", render(SIDE, SIDE, key(SIDE, BLUE)))
    write_png("panel/file_active.png", render(SIDE, SIDE, sheet(SIDE, BLUE)))
    write_png("panel/records.png", render(SIDE, SIDE, pencil(SIDE, BLUE)))
    write_png("panel/properties_new_active.png", render(SIDE, SIDE, gear(SIDE, BLUE)))
    write_ico("ico/win-64x64.ico", render(SIDE, SIDE, app_icon(SIDE)))


if __name__ == "__main__":
    main()
