#!/usr/bin/env python3
"""Draws the pictures of the file lists (the file icon and the three list buttons), with the
shapes of style/make_pictures.py:
    python3 style/newStyle/make_file_pictures.py"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from make_pictures import polygon, render, rgba, segment, write_png  # noqa: E402

GREY = "#c9ced6"
BLUE = "#3761ab"
PALE = "#8aabe3"
WHITE = "#ffffff"


def document(fill, fold):
    """A sheet with a folded corner, leaving room at the bottom for the extension text."""
    sheet = polygon([(10, 4), (30, 4), (38, 12), (38, 44), (10, 44)])
    corner = polygon([(30, 4), (38, 12), (30, 12)])
    return [(sheet, rgba(fill)), (corner, rgba(fold))]


def arrow(colour, down):
    """An arrow into or out of a tray, 28 x 28."""
    tray = [segment(5, 17, 5, 23, 2.5), segment(5, 23, 23, 23, 2.5), segment(23, 23, 23, 17, 2.5)]
    if down:
        shaft = segment(14, 4, 14, 16, 2.5)
        head = polygon([(8.5, 11.5), (19.5, 11.5), (14, 18)])
    else:
        shaft = segment(14, 8, 14, 19, 2.5)
        head = polygon([(8.5, 10), (19.5, 10), (14, 3.5)])
    return [(shape, rgba(colour)) for shape in tray + [shaft, head]]


def star(colour):
    import math
    points = []
    for i in range(10):
        angle = -math.pi / 2 + i * math.pi / 5
        r = 11 if i % 2 == 0 else 4.6
        points.append((14 + r * math.cos(angle), 14.5 + r * math.sin(angle)))
    return [(polygon(points), rgba(colour))]


def main():
    write_png("file-system/file_icon.png", render(48, 48, document(GREY, "#a7aeb9")))
    write_png("file-system/file_icon_select.png", render(48, 48, document(WHITE, PALE)))
    write_png("file-system/in.png", render(28, 28, arrow("#777777", True)))
    write_png("file-system/in_active.png", render(28, 28, arrow(WHITE, True)))
    write_png("file-system/out.png", render(28, 28, arrow("#777777", False)))
    write_png("file-system/out_active.png", render(28, 28, arrow(WHITE, False)))
    write_png("file-system/favorites.png", render(28, 28, star("#777777")))
    write_png("file-system/favorites_active.png", render(28, 28, star(WHITE)))


if __name__ == "__main__":
    main()
