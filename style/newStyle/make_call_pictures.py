#!/usr/bin/env python3
"""Draws the buttons of the one-to-one call window: answer (a green disc with a handset), hang up
(a red disc with the handset turned down) and the microphone switch (on and off):
    python3 style/newStyle/make_call_pictures.py"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir))
sys.path.insert(0, HERE)
from make_pictures import disc, render, rgba, ring, segment, write_png  # noqa: E402
from make_settings_pictures import handset  # noqa: E402

SIDE = 64
WHITE = "#ffffff"


def turned(shape, cx, cy, degrees):
    """The shape turned about (cx, cy)."""
    a = math.radians(-degrees)
    cos_a, sin_a = math.cos(a), math.sin(a)
    return lambda x, y: shape(cx + (x - cx) * cos_a - (y - cy) * sin_a,
                              cy + (x - cx) * sin_a + (y - cy) * cos_a)


def scaled(shape, cx, cy, factor):
    return lambda x, y: shape(cx + (x - cx) / factor, cy + (y - cy) / factor)


def button(background, degrees):
    c = SIDE / 2
    layers = [(disc(c, c, SIDE / 2 - 1), rgba(background))]
    for shape, colour in handset(SIDE, WHITE):
        layers.append((turned(scaled(shape, c, c, 0.6), c, c, degrees), colour))
    return layers


def microphone(background, crossed):
    c = SIDE / 2
    s = SIDE / 64.0
    layers = [
        (disc(c, c, SIDE / 2 - 1), rgba(background)),
        (segment(c, 18 * s, c, 32 * s, 12 * s), rgba(WHITE)),
        (lambda x, y: ring(c, 30 * s, 10 * s, 12.5 * s)(x, y) and y >= 30 * s, rgba(WHITE)),
        (segment(c, 42 * s, c, 47 * s, 2.5 * s), rgba(WHITE)),
        (segment(c - 6 * s, 47.5 * s, c + 6 * s, 47.5 * s, 2.5 * s), rgba(WHITE)),
    ]
    if crossed:
        layers.append((segment(18 * s, 16 * s, 46 * s, 48 * s, 6.5 * s), rgba(background)))
        layers.append((segment(19 * s, 17 * s, 45 * s, 47 * s, 3 * s), rgba(WHITE)))
    return layers


def main():
    write_png("call/call.png", render(SIDE, SIDE, button("#2fa84f", 0)))
    write_png("call/style_newStyle_pics_call_hangup.png",
              render(SIDE, SIDE, button("#d9343a", 135)))
    write_png("call/microphone.png", render(SIDE, SIDE, microphone("#5a7fc0", False)))
    write_png("call/microphone_off.png", render(SIDE, SIDE, microphone("#8a93a3", True)))


if __name__ == "__main__":
    main()
