#!/usr/bin/env python3
"""Draws the raster pictures of the contact panel, the member picker and the group dialog, with
the shapes of style/make_pictures.py:
    python3 style/newStyle/make_contact_pictures.py"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from make_pictures import disc, polygon, render, rgba, ring, segment, write_png  # noqa: E402

BLUE = "#3761ab"
GREY = "#9a9a9a"
WHITE = "#ffffff"


def rounded_box(x1, y1, x2, y2, r):
    def inside(x, y):
        if not (x1 <= x <= x2 and y1 <= y <= y2):
            return False
        cx = min(max(x, x1 + r), x2 - r)
        cy = min(max(y, y1 + r), y2 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def minus(outer, inner):
    return lambda x, y: outer(x, y) and not inner(x, y)


def main():
    # Search field icon: a grey magnifier.
    write_png("contact-list/search_btn.png", render(16, 16, [
        (ring(6.5, 6.5, 3.6, 5.4), rgba(GREY)),
        (segment(10.2, 10.2, 14, 14, 2.2), rgba(GREY)),
    ]))

    # Dialog close picture: a blue cross.
    write_png("cross.png", render(16, 16, [
        (segment(3, 3, 13, 13, 2), rgba(BLUE)),
        (segment(13, 3, 3, 13, 2), rgba(BLUE)),
    ]))

    # Check box indicators: an empty rounded box, and a blue one with a white tick.
    write_png("form/cb.png", render(24, 24, [
        (minus(rounded_box(2, 2, 22, 22, 4), rounded_box(3.5, 3.5, 20.5, 20.5, 3)), rgba("#c4c4c4")),
    ]))
    write_png("form/cb_checked.png", render(24, 24, [
        (rounded_box(2, 2, 22, 22, 4), rgba(BLUE)),
        (segment(7, 12.5, 10.5, 16, 2.4), rgba(WHITE)),
        (segment(10.5, 16, 17, 8.5, 2.4), rgba(WHITE)),
    ]))


if __name__ == "__main__":
    main()
