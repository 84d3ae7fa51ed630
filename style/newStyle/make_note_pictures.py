#!/usr/bin/env python3
"""Draws the pictures of the notes section: a small (list, add menu) and a big (entry page) icon
for each kind of entry, the folder's small icon and the home icon of the path line, with the
shapes of style/make_pictures.py:
    python3 style/newStyle/make_note_pictures.py"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, HERE)
from make_pictures import disc, polygon, render, rgba, segment, write_png  # noqa: E402
from make_page_pictures import box, key, person, rounded_box  # noqa: E402
from make_component_pictures import folder  # noqa: E402

BLUE = "#3761ab"
WHITE = "#ffffff"
SMALL = 24
BIG = 48


def account(size, colour):
    """A person with a key: a login and its password."""
    s = size / 24.0
    gap = disc(17 * s, 17 * s, 6.5 * s)
    small = [(cut(shape_scaled(shape, 0.7, 0, 0), gap), c) for shape, c in person(size, colour)]
    ring_and_bit = [(shape_scaled(shape, 0.55, size * 0.45, size * 0.45), c)
                    for shape, c in key(size, colour)]
    return small + ring_and_bit


def cut(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def shape_scaled(shape, factor, dx, dy):
    return lambda x, y: shape((x - dx) / factor, (y - dy) / factor)


def memo(size, colour):
    s = size / 24.0
    lines = [segment(7.5 * s, y * s, 16.5 * s, y * s, 1.4 * s) for y in (8, 12, 16)]
    page = rounded_box(4 * s, 2.5 * s, 20 * s, 21.5 * s, 2 * s)
    return [(lambda x, y: page(x, y) and not any(line(x, y) for line in lines), rgba(colour))]


def contact(size, colour):
    """A card with a portrait and two lines."""
    s = size / 24.0
    return [(rounded_box(2 * s, 4 * s, 22 * s, 20 * s, 2 * s), rgba(colour)),
            (disc(8 * s, 10 * s, 2.6 * s), rgba(WHITE)),
            (lambda x, y: y <= 16.5 * s and ((x - 8 * s) / (4 * s)) ** 2
             + ((y - 17 * s) / (4 * s)) ** 2 <= 1, rgba(WHITE)),
            (segment(13.5 * s, 10 * s, 18.5 * s, 10 * s, 1.4 * s), rgba(WHITE)),
            (segment(13.5 * s, 14 * s, 17 * s, 14 * s, 1.4 * s), rgba(WHITE))]


def bank_card(size, colour):
    s = size / 24.0
    return [(rounded_box(2 * s, 5 * s, 22 * s, 19 * s, 2 * s), rgba(colour)),
            (box(2 * s, 8 * s, 22 * s, 10.5 * s), rgba(WHITE)),
            (rounded_box(5 * s, 13.5 * s, 10 * s, 16 * s, 0.6 * s), rgba(WHITE))]


def document(size, colour):
    """A page with a folded corner."""
    s = size / 24.0
    return [(polygon([(5 * s, 2.5 * s), (14 * s, 2.5 * s), (19.5 * s, 8 * s), (19.5 * s, 21.5 * s),
                      (5 * s, 21.5 * s)]), rgba(colour)),
            (polygon([(14 * s, 2.5 * s), (14 * s, 8 * s), (19.5 * s, 8 * s)]), rgba(WHITE)),
            (segment(8 * s, 13 * s, 16.5 * s, 13 * s, 1.4 * s), rgba(WHITE)),
            (segment(8 * s, 17 * s, 16.5 * s, 17 * s, 1.4 * s), rgba(WHITE))]


def home(size, colour):
    s = size / 24.0
    return [(polygon([(12 * s, 3 * s), (22 * s, 12 * s), (2 * s, 12 * s)]), rgba(colour)),
            (box(5 * s, 11 * s, 19 * s, 21 * s), rgba(colour)),
            (box(10 * s, 14 * s, 14 * s, 21 * s), rgba(WHITE))]


def main():
    kinds = {
        "account": account,
        "memo": memo,
        "contact": contact,
        "bankcard": bank_card,
        "file": document,
    }
    for name, draw in kinds.items():
        write_png("note/%s_small.png" % name, render(SMALL, SMALL, draw(SMALL, BLUE)))
        write_png("note/%s_big.png" % name, render(BIG, BIG, draw(BIG, BLUE)))
    # A folder is entered from the list, never shown as a page: no big icon.
    write_png("note/folder_small.png", render(SMALL, SMALL, folder(SMALL, BLUE)))
    write_png("note/home_folder.png", render(SMALL, SMALL, home(SMALL, BLUE)))


if __name__ == "__main__":
    main()
