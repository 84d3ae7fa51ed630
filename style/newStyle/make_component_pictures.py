#!/usr/bin/env python3
"""Draws the pictures of the shared QML components: the check box states beside form/cb_checked.png
and the administration icons (add, people, groups, folders, erase, search), with the shapes of
style/make_pictures.py:
    python3 style/newStyle/make_component_pictures.py"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, HERE)
from make_pictures import disc, polygon, render, rgba, ring, segment, write_png  # noqa: E402
from make_page_pictures import person, plus, rounded_box  # noqa: E402

BLUE = "#3761ab"
WHITE = "#ffffff"
GREY = "#a0a4a8"
PALE = "#d3d7dc"
SIDE = 24


def minus(outer, inner):
    return lambda x, y: outer(x, y) and not inner(x, y)


def tick(colour):
    return [(segment(7, 12.5, 10.5, 16, 2.4), rgba(colour)),
            (segment(10.5, 16, 17, 8.5, 2.4), rgba(colour))]


def badge_plus(size, colour):
    """A small plus in a disc at the lower right, for the "add ..." icons."""
    c = size * 0.76
    return [(disc(c, c, size * 0.24), rgba(WHITE)),
            (disc(c, c, size * 0.2), rgba(colour)),
            (segment(c, c - size * 0.11, c, c + size * 0.11, size * 0.06), rgba(WHITE)),
            (segment(c - size * 0.11, c, c + size * 0.11, c, size * 0.06), rgba(WHITE))]


def small_person(size, colour, dx, scale):
    s = size * scale
    return [(disc(dx + s / 2, size * 0.3, s * 0.2), rgba(colour)),
            (lambda x, y: y <= size * 0.8 and ((x - dx - s / 2) / (s * 0.36)) ** 2
             + ((y - size * 0.82) / (s * 0.38)) ** 2 <= 1, rgba(colour))]


def group(size, colour):
    return small_person(size, colour, size * 0.02, 0.62) + small_person(size, colour, size * 0.36, 0.62)


def folder(size, colour):
    return [(polygon([(size * 0.08, size * 0.22), (size * 0.4, size * 0.22), (size * 0.48, size * 0.3),
                      (size * 0.92, size * 0.3), (size * 0.92, size * 0.82), (size * 0.08, size * 0.82)]),
             rgba(colour))]


def units(size, colour):
    """Three boxes joined as a tree: an organisational unit."""
    s = size / 24.0
    return [(rounded_box(8 * s, 2 * s, 16 * s, 8 * s, 1.5 * s), rgba(colour)),
            (segment(12 * s, 8 * s, 12 * s, 12 * s, 1.6 * s), rgba(colour)),
            (segment(5 * s, 12 * s, 19 * s, 12 * s, 1.6 * s), rgba(colour)),
            (segment(5 * s, 12 * s, 5 * s, 15 * s, 1.6 * s), rgba(colour)),
            (segment(19 * s, 12 * s, 19 * s, 15 * s, 1.6 * s), rgba(colour)),
            (rounded_box(1 * s, 15 * s, 9 * s, 21 * s, 1.5 * s), rgba(colour)),
            (rounded_box(15 * s, 15 * s, 23 * s, 21 * s, 1.5 * s), rgba(colour))]


def waste_bin(size, colour):
    s = size / 24.0
    body = polygon([(6 * s, 8 * s), (18 * s, 8 * s), (17 * s, 21 * s), (7 * s, 21 * s)])
    grooves = [rounded_box((x - 0.6) * s, 10.5 * s, (x + 0.6) * s, 18.5 * s, 0.3 * s) for x in (9.5, 12, 14.5)]
    return [(rounded_box(4 * s, 5 * s, 20 * s, 6.8 * s, 0.5 * s), rgba(colour)),
            (rounded_box(9.5 * s, 3 * s, 14.5 * s, 5 * s, 0.5 * s), rgba(colour)),
            (lambda x, y: body(x, y) and not any(g(x, y) for g in grooves), rgba(colour))]


def magnifier(size, colour):
    return [(ring(size * 0.42, size * 0.42, size * 0.22, size * 0.3), rgba(colour)),
            (segment(size * 0.62, size * 0.62, size * 0.88, size * 0.88, size * 0.1), rgba(colour))]


def main():
    # The check box states: unchecked (a grey box) and checked while disabled (grey with a tick).
    write_png("form/cb-disabled.png", render(SIDE, SIDE, [
        (minus(rounded_box(2, 2, 22, 22, 4), rounded_box(3.5, 3.5, 20.5, 20.5, 3)), rgba("#c4c4c4")),
    ]))
    write_png("form/cb-checked-disabled.png", render(SIDE, SIDE, [
        (rounded_box(2, 2, 22, 22, 4), rgba(PALE)),
    ] + tick(WHITE)))

    icons = {
        "add_button": plus(SIDE, BLUE),
        "add_button_disable": plus(SIDE, GREY),
        "add_user": person(SIDE, BLUE) + badge_plus(SIDE, BLUE),
        "add_user_disable": person(SIDE, GREY) + badge_plus(SIDE, GREY),
        "add_group": group(SIDE, BLUE) + badge_plus(SIDE, BLUE),
        "add_group_disable": group(SIDE, GREY) + badge_plus(SIDE, GREY),
        "folder": folder(SIDE, BLUE),
        "folder_white": folder(SIDE, WHITE),
        "folder_gray": folder(SIDE, GREY),
        "group": group(SIDE, BLUE),
        "group_white": group(SIDE, WHITE),
        "group_gray": group(SIDE, GREY),
        "delete_icon": waste_bin(SIDE, BLUE),
        "delete_icon_white": waste_bin(SIDE, WHITE),
        "ou": units(SIDE, BLUE),
        "users": group(SIDE, BLUE),
        "search": magnifier(SIDE, GREY),
    }
    for name, layers in icons.items():
        write_png("administration/%s.png" % name, render(SIDE, SIDE, layers))


if __name__ == "__main__":
    main()
