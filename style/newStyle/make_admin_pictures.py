#!/usr/bin/env python3
"""Draws the unit tree's branch marks (open and closed) and the add button of the editable tables
in the administration dialogs, with the shapes of style/make_pictures.py:
    python3 style/newStyle/make_admin_pictures.py"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
from make_pictures import polygon, render, rgba, ring, segment, write_png  # noqa: E402

BLUE = "#3761ab"
BRANCH = 16
SIDE = 24


def opened_branch(size, colour):
    """A triangle pointing down: the unit's children are shown."""
    s = size / 16.0
    return [(polygon([(3 * s, 5.5 * s), (13 * s, 5.5 * s), (8 * s, 11 * s)]), rgba(colour))]


def closed_branch(size, colour):
    """A triangle pointing right: the unit's children are hidden."""
    s = size / 16.0
    return [(polygon([(5.5 * s, 3 * s), (11 * s, 8 * s), (5.5 * s, 13 * s)]), rgba(colour))]


def ringed_plus(size, colour):
    """A plus in a ring, beside the table's waste bin."""
    c = size / 2
    return [(ring(c, c, size * 0.36, size * 0.44), rgba(colour)),
            (segment(c, size * 0.3, c, size * 0.7, size * 0.09), rgba(colour)),
            (segment(size * 0.3, c, size * 0.7, c, size * 0.09), rgba(colour))]


def main():
    write_png("administration/opened_branch_icon.png",
              render(BRANCH, BRANCH, opened_branch(BRANCH, BLUE)))
    write_png("administration/closed_branch_icon.png",
              render(BRANCH, BRANCH, closed_branch(BRANCH, BLUE)))
    write_png("administration/add_icon.png", render(SIDE, SIDE, ringed_plus(SIDE, BLUE)))


if __name__ == "__main__":
    main()
