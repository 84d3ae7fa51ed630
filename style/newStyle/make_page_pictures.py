#!/usr/bin/env python3
"""Draws the pictures of the pages before the application area (log-in, registration, password
reset, server choice, PIN and loading screens), with the shapes of style/make_pictures.py:
    python3 style/newStyle/make_page_pictures.py"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from make_pictures import disc, polygon, render, rgba, ring, segment, write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BLUE = "#3761ad"
ICON = "#6f8fcf"
WHITE = "#ffffff"


def box(x1, y1, x2, y2):
    return polygon([(x1, y1), (x2, y1), (x2, y2), (x1, y2)])


def rounded_box(x1, y1, x2, y2, r):
    inner_h = box(x1 + r, y1, x2 - r, y2)
    inner_v = box(x1, y1 + r, x2, y2 - r)
    corners = [disc(x1 + r, y1 + r, r), disc(x2 - r, y1 + r, r),
               disc(x1 + r, y2 - r, r), disc(x2 - r, y2 - r, r)]
    return lambda x, y: inner_h(x, y) or inner_v(x, y) or any(c(x, y) for c in corners)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ellipse_ring(cx, cy, rx, ry, width):
    outer = ellipse(cx, cy, rx, ry)
    inner = ellipse(cx, cy, rx - width, ry - width)
    return lambda x, y: outer(x, y) and not inner(x, y)


def logo_layers(w, h):
    """A speech bubble in the brand blue holding a white key-hole: the messenger's mark."""
    s = min(w / 65.0, h / 80.0)
    cx, cy, r = w / 2, 36 * s, 30 * s
    return [
        (disc(cx, cy, r), rgba(BLUE)),
        (polygon([(cx - 16 * s, cy + 20 * s), (cx - 22 * s, 78 * s), (cx + 4 * s, cy + 27 * s)]),
         rgba(BLUE)),
        (disc(cx, cy - 6 * s, 9 * s), rgba(WHITE)),
        (polygon([(cx - 5 * s, cy - 2 * s), (cx + 5 * s, cy - 2 * s), (cx + 8 * s, cy + 17 * s),
                  (cx - 8 * s, cy + 17 * s)]), rgba(WHITE)),
    ]


def person(size, colour):
    c = size / 2
    return [
        (disc(c, size * 0.33, size * 0.2), rgba(colour)),
        (lambda x, y: y <= size * 0.92 and ((x - c) / (size * 0.36)) ** 2
         + ((y - size * 0.95) / (size * 0.38)) ** 2 <= 1, rgba(colour)),
    ]


def padlock(size, colour):
    c = size / 2
    return [
        (lambda x, y: ring(c, size * 0.42, size * 0.17, size * 0.26)(x, y) and y <= size * 0.45,
         rgba(colour)),
        (box(c - size * 0.26, size * 0.42, c - size * 0.17, size * 0.5), rgba(colour)),
        (box(c + size * 0.17, size * 0.42, c + size * 0.26, size * 0.5), rgba(colour)),
        (rounded_box(c - size * 0.36, size * 0.45, c + size * 0.36, size * 0.92, size * 0.08),
         rgba(colour)),
        (disc(c, size * 0.64, size * 0.07), rgba(WHITE)),
        (box(c - size * 0.03, size * 0.64, c + size * 0.03, size * 0.8), rgba(WHITE)),
    ]


def eye(w, h, colour):
    cx, cy = w / 2, h / 2
    return [
        (ellipse_ring(cx, cy, w * 0.44, h * 0.3, 1.6), rgba(colour)),
        (disc(cx, cy, h * 0.17), rgba(colour)),
        (segment(w * 0.15, h * 0.85, w * 0.85, h * 0.15, 1.6), rgba(colour)),
    ]


def card(size, colour):
    return [
        (rounded_box(size * 0.08, size * 0.2, size * 0.92, size * 0.8, size * 0.08), rgba(colour)),
        (disc(size * 0.32, size * 0.43, size * 0.09), rgba(WHITE)),
        (box(size * 0.18, size * 0.56, size * 0.46, size * 0.68), rgba(WHITE)),
        (box(size * 0.54, size * 0.38, size * 0.82, size * 0.44), rgba(WHITE)),
        (box(size * 0.54, size * 0.52, size * 0.78, size * 0.58), rgba(WHITE)),
    ]


def key(size, colour):
    return [
        (ring(size * 0.3, size * 0.5, size * 0.08, size * 0.2), rgba(colour)),
        (segment(size * 0.48, size * 0.5, size * 0.9, size * 0.5, size * 0.1), rgba(colour)),
        (segment(size * 0.78, size * 0.5, size * 0.78, size * 0.66, size * 0.09), rgba(colour)),
        (segment(size * 0.66, size * 0.5, size * 0.66, size * 0.62, size * 0.09), rgba(colour)),
    ]


def envelope(size, colour):
    x1, y1, x2, y2 = size * 0.1, size * 0.24, size * 0.9, size * 0.76
    return [
        (rounded_box(x1, y1, x2, y2, size * 0.05), rgba(colour)),
        (segment(x1 + 1.5, y1 + 1.5, size / 2, size * 0.54, 1.6), rgba(WHITE)),
        (segment(x2 - 1.5, y1 + 1.5, size / 2, size * 0.54, 1.6), rgba(WHITE)),
    ]


def plus(size, colour):
    c = size / 2
    return [
        (segment(c, size * 0.2, c, size * 0.8, size * 0.12), rgba(colour)),
        (segment(size * 0.2, c, size * 0.8, c, size * 0.12), rgba(colour)),
    ]


def pencil(size, colour):
    return [
        (segment(size * 0.25, size * 0.75, size * 0.75, size * 0.25, size * 0.16), rgba(colour)),
        (polygon([(size * 0.14, size * 0.86), (size * 0.2, size * 0.64),
                  (size * 0.36, size * 0.8)]), rgba(colour)),
    ]


def cross(size, colour):
    return [
        (segment(size * 0.25, size * 0.25, size * 0.75, size * 0.75, size * 0.12), rgba(colour)),
        (segment(size * 0.75, size * 0.25, size * 0.25, size * 0.75, size * 0.12), rgba(colour)),
    ]


def server_list(size, colour):
    layers = []
    for i in range(3):
        top = size * (0.16 + i * 0.26)
        layers.append((rounded_box(size * 0.12, top, size * 0.88, top + size * 0.2, size * 0.04),
                       rgba(colour)))
        layers.append((disc(size * 0.26, top + size * 0.1, size * 0.04), rgba(WHITE)))
    return layers


def logo_svg():
    """The same mark as logo.png, as a vector drawing for the QML screens."""
    return """<svg xmlns="http://www.w3.org/2000/svg" width="65" height="80" viewBox="0 0 65 80">
  <circle cx="32.5" cy="36" r="30" fill="#3761ad"/>
  <polygon points="16.5,56 10.5,78 36.5,63" fill="#3761ad"/>
  <circle cx="32.5" cy="30" r="9" fill="#ffffff"/>
  <polygon points="27.5,34 37.5,34 40.5,53 24.5,53" fill="#ffffff"/>
</svg>
"""


def main():
    write_png("logo.png", render(65, 80, logo_layers(65, 80)))

    write_png("auth/login.png", render(24, 24, person(24, ICON)))
    write_png("auth/passwd.png", render(24, 24, padlock(24, ICON)))
    write_png("auth/invis.png", render(24, 24, eye(24, 24, ICON)))
    write_png("administration/invis.png", render(24, 20, eye(24, 20, ICON)))
    write_png("form/display-name.png", render(24, 24, card(24, ICON)))
    write_png("reg/key.png", render(24, 24, key(24, ICON)))
    write_png("restore_pwd/email.png", render(24, 24, envelope(24, ICON)))

    write_png("servers/edit_list.png", render(24, 24, server_list(24, BLUE)))
    write_png("servers/add.png", render(24, 24, plus(24, BLUE)))
    write_png("servers/edit.png", render(24, 24, pencil(24, BLUE)))
    write_png("servers/delete.png", render(24, 24, cross(24, BLUE)))

    os.makedirs(os.path.join(HERE, "pics", "svg"), exist_ok=True)
    with open(os.path.join(HERE, "pics", "svg", "loading2.svg"), "w") as out:
        out.write(logo_svg())


if __name__ == "__main__":
    main()
