#!/usr/bin/env python3
"""Draws the settings menu's entry icons (an off and an on picture each) and the radio button
indicators of the language page, with the shapes of style/make_pictures.py:
    python3 style/newStyle/make_settings_pictures.py"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, HERE)
from make_pictures import disc, polygon, render, rgba, ring, segment, write_png  # noqa: E402
from make_page_pictures import ellipse_ring, person  # noqa: E402

BLUE = "#3761ab"
GREY = "#9aa3ad"
WHITE = "#ffffff"
SIDE = 24


def without(shape, *holes):
    return lambda x, y: shape(x, y) and not any(h(x, y) for h in holes)


def shield(size, colour):
    c = size / 2
    outline = polygon([(c, size * 0.06), (size * 0.86, size * 0.2), (size * 0.82, size * 0.56),
                       (c, size * 0.95), (size * 0.18, size * 0.56), (size * 0.14, size * 0.2)])
    tick = lambda x, y: (segment(size * 0.34, size * 0.5, size * 0.46, size * 0.63, 2.2)(x, y)
                         or segment(size * 0.46, size * 0.63, size * 0.68, size * 0.36, 2.2)(x, y))
    return [(without(outline, tick), rgba(colour))]


def globe(size, colour):
    c = size / 2
    r = size * 0.42
    inside = disc(c, c, r)
    lines = [
        ring(c, c, r - 1.5, r),
        ellipse_ring(c, c, r * 0.45, r, 1.4),
        lambda x, y: inside(x, y) and abs(x - c) <= 0.7,
        lambda x, y: inside(x, y) and abs(y - c) <= 0.7,
        lambda x, y: inside(x, y) and abs(y - (c - r * 0.5)) <= 0.6,
        lambda x, y: inside(x, y) and abs(y - (c + r * 0.5)) <= 0.6,
    ]
    return [(lambda x, y: any(line(x, y) for line in lines), rgba(colour))]


def handset(size, colour):
    s = size / 24.0
    # A receiver: a quarter-ring grip with an ear piece at either end.
    grip = lambda x, y: (ring(17 * s, 7 * s, 9 * s, 12 * s)(x, y) and x <= 17 * s and y >= 7 * s)
    return [
        (grip, rgba(colour)),
        (segment(6.5 * s, 3 * s, 6.5 * s, 8 * s, 5 * s), rgba(colour)),
        (segment(16 * s, 17.5 * s, 21 * s, 17.5 * s, 5 * s), rgba(colour)),
    ]


def radio(size, colour, selected):
    c = size / 2
    layers = [(ring(c, c, size * 0.36, size * 0.46), rgba(colour))]
    if selected:
        layers.append((disc(c, c, size * 0.22), rgba(colour)))
    return layers


def main():
    drawings = {"user": person, "secure": shield, "language": globe, "call": handset}
    for name, drawing in drawings.items():
        write_png("prop/%s.png" % name, render(SIDE, SIDE, drawing(SIDE, GREY)))
        write_png("prop/%s_active.png" % name, render(SIDE, SIDE, drawing(SIDE, WHITE)))

    write_png("form/radio-enabled.png", render(16, 16, radio(16, GREY, False)))
    write_png("form/radio-selected.png", render(16, 16, radio(16, "#3b48b5", True)))


if __name__ == "__main__":
    main()
