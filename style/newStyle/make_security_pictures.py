#!/usr/bin/env python3
"""Draws the pictures of the security settings page: the disabled radio indicator (beside the
enabled ones of make_settings_pictures.py) and the session list's clear button, with the shapes
of style/make_pictures.py:
    python3 style/newStyle/make_security_pictures.py"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
from make_pictures import disc, polygon, render, rgba, ring, segment, write_png  # noqa: E402

BLUE = "#3761ab"
PALE = "#d3d7dc"


def box(x1, y1, x2, y2):
    return polygon([(x1, y1), (x2, y1), (x2, y2), (x1, y2)])


def waste_bin(size, colour):
    """A bin with a lid and three grooves: remove every listed item."""
    s = size / 24.0
    body = polygon([(6 * s, 8 * s), (18 * s, 8 * s), (17 * s, 21 * s), (7 * s, 21 * s)])
    grooves = [box((x - 0.6) * s, 10.5 * s, (x + 0.6) * s, 18.5 * s) for x in (9.5, 12, 14.5)]
    return [
        (box(4 * s, 5 * s, 20 * s, 6.8 * s), rgba(colour)),
        (box(9.5 * s, 3 * s, 14.5 * s, 5 * s), rgba(colour)),
        (lambda x, y: body(x, y) and not any(g(x, y) for g in grooves), rgba(colour)),
    ]


def main():
    # Same size and ring as the enabled indicators, in a pale grey with a pale centre.
    write_png("form/radio-disabled.png", render(16, 16, [
        (disc(8, 8, 16 * 0.36), rgba("#f0f1f3")),
        (ring(8, 8, 16 * 0.36, 16 * 0.46), rgba(PALE)),
    ]))
    write_png("serverEdit/remove.png", render(24, 24, waste_bin(24, BLUE)))


if __name__ == "__main__":
    main()
