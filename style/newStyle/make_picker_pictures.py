#!/usr/bin/env python3
"""Draws the up and down arrows of the list picker (the self-destruct lifetime of a dialog), with
the shapes of style/make_pictures.py:
    python3 style/newStyle/make_picker_pictures.py"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
from make_pictures import polygon, render, rgba, write_png  # noqa: E402

BLUE = "#3761ab"
WIDTH = 12
HEIGHT = 8


def up_arrow(colour):
    """A triangle pointing up: the previous, shorter entry."""
    return [(polygon([(1, 7), (6, 1), (11, 7)]), rgba(colour))]


def down_arrow(colour):
    """A triangle pointing down: the next, longer entry."""
    return [(polygon([(1, 1), (11, 1), (6, 7)]), rgba(colour))]


def main():
    write_png("dialog/picker_up.png", render(WIDTH, HEIGHT, up_arrow(BLUE)))
    write_png("dialog/picker_down.png", render(WIDTH, HEIGHT, down_arrow(BLUE)))


if __name__ == "__main__":
    main()
