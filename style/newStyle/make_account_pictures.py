#!/usr/bin/env python3
"""Draws the field and exit pictures of the account settings page, with the shapes of
style/make_pictures.py and style/newStyle/make_page_pictures.py:
    python3 style/newStyle/make_account_pictures.py"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, HERE)
from make_pictures import disc, polygon, render, rgba, segment, write_png  # noqa: E402
from make_page_pictures import ICON, box, padlock  # noqa: E402

RED = "#ee0000"


def cloud(size, colour):
    s = size / 24.0
    return [
        (disc(8 * s, 14 * s, 4.5 * s), rgba(colour)),
        (disc(13 * s, 10.5 * s, 6 * s), rgba(colour)),
        (disc(18 * s, 14.5 * s, 4 * s), rgba(colour)),
        (box(8 * s, 14 * s, 18 * s, 18.5 * s), rgba(colour)),
    ]


def exit_door(size, colour):
    """An open door frame with an arrow leaving it to the right."""
    s = size / 24.0
    w = 2 * s
    return [
        (segment(4 * s, 4 * s, 13 * s, 4 * s, w), rgba(colour)),
        (segment(4 * s, 4 * s, 4 * s, 20 * s, w), rgba(colour)),
        (segment(4 * s, 20 * s, 13 * s, 20 * s, w), rgba(colour)),
        (segment(9 * s, 12 * s, 19 * s, 12 * s, w), rgba(colour)),
        (polygon([(17 * s, 7.5 * s), (22 * s, 12 * s), (17 * s, 16.5 * s)]), rgba(colour)),
    ]


def main():
    write_png("form/lock.png", render(24, 24, padlock(24, ICON)))
    write_png("form/cloud.png", render(24, 24, cloud(24, ICON)))
    write_png("form/exit.png", render(24, 24, exit_door(24, RED)))


if __name__ == "__main__":
    main()
