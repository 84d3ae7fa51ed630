#!/usr/bin/env python3
"""Draws the raster pictures under newStyle/pics. Run it again after changing a drawing:
    python3 style/make_pictures.py
Plain shapes, 4x4 supersampled, written as RGBA PNG with zlib only."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def rgba(hex_colour, alpha=1.0):
    value = int(hex_colour.lstrip("#"), 16)
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255, alpha)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def segment(x1, y1, x2, y2, width):
    """A stroke with round caps."""
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        px, py = x1 + t * dx, y1 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def ellipse_top(cx, cy, rx, ry, cut_y):
    """The part of an ellipse above a horizontal line (shoulders of the person)."""
    return lambda x, y: y <= cut_y and ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def clip_disc(shape, cx, cy, r):
    inner = disc(cx, cy, r)
    return lambda x, y: shape(x, y) and inner(x, y)


def render(width, height, layers):
    """layers: (shape, (r, g, b, alpha)) drawn in order, each composited over the ones below."""
    rows = []
    for py in range(height):
        row = bytearray([0])
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    r = g = b = a = 0.0
                    for shape, (cr, cg, cb, ca) in layers:
                        if shape(x, y):
                            r = cr * ca + r * (1 - ca)
                            g = cg * ca + g * (1 - ca)
                            b = cb * ca + b * (1 - ca)
                            a = ca + a * (1 - ca)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                pixel = [round(acc[i] / n / alpha) for i in range(3)] + [round(alpha * 255)]
            else:
                pixel = [0, 0, 0, 0]
            row.extend(max(0, min(255, v)) for v in pixel)
        rows.append(bytes(row))
    return width, height, b"".join(rows)


def write_png(path, image):
    width, height, raw = image

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    full = os.path.join(HERE, "newStyle", "pics", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(png)


def lzw_codes(indices, min_code_size):
    """GIF's LZW; the table is reset whenever it fills."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_code_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    emit(clear)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if len(table) + 2 < 4096:
            table[candidate] = len(table) + 2
            if len(table) + 2 > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            size = min_code_size + 1
        current = (index,)
    emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 255)
    return bytes(out)


def write_gif(path, frames, palette, delay_cs):
    """frames: (width, height, rgba) from render, on an opaque background; each pixel takes the
    nearest palette colour (at most 256)."""
    width, height, _ = frames[0]
    bits = max(1, (len(palette) - 1).bit_length())
    table = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0)
    for colour in table:
        gif += bytes(colour)
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for _, _, raw in frames:
        indices = []
        stride = width * 4 + 1
        for y in range(height):
            for x in range(width):
                r, g, b, _ = raw[y * stride + 1 + x * 4: y * stride + 5 + x * 4]
                indices.append(min(range(len(palette)), key=lambda i: (palette[i][0] - r) ** 2 +
                                   (palette[i][1] - g) ** 2 + (palette[i][2] - b) ** 2))
        gif += b"\x21\xf9\x04\x00" + struct.pack("<H", delay_cs) + b"\x00\x00"
        gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        code_size = max(2, bits)
        data = lzw_codes(indices, code_size)
        gif.append(code_size)
        for i in range(0, len(data), 255):
            gif.append(len(data[i:i + 255]))
            gif += data[i:i + 255]
        gif.append(0)
    gif.append(0x3b)
    full = os.path.join(HERE, "newStyle", "pics", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(bytes(gif))


def loading_frames(size=48, dots=8, frame_count=8):
    """A ring of dots; the bright one goes round, the ones behind it fade."""
    accent = (0x37, 0x61, 0xab)
    frames = []
    for frame in range(frame_count):
        layers = [(lambda x, y: True, (255, 255, 255, 1.0))]
        for dot in range(dots):
            angle = 2 * math.pi * dot / dots - math.pi / 2
            cx = size / 2 + math.cos(angle) * size * 0.36
            cy = size / 2 + math.sin(angle) * size * 0.36
            age = (frame - dot) % dots
            alpha = max(0.15, 1.0 - age * 0.2)
            layers.append((disc(cx, cy, size * 0.08), accent + (alpha,)))
        frames.append(render(size, size, layers))
    return frames


def main():
    blue = "#3761ab"
    grey = "#9a9a9a"

    # Window corners: two soft quarter discs in the brand blue.
    size = 96
    write_png("wnd/topleft.png", render(size, size, [
        (disc(0, 0, 92), rgba(blue, 0.10)),
        (disc(0, 0, 56), rgba(blue, 0.16)),
    ]))
    write_png("wnd/bottomright.png", render(size, size, [
        (disc(size, size, 92), rgba(blue, 0.10)),
        (disc(size, size, 56), rgba(blue, 0.16)),
    ]))

    # Dialog close: a grey cross.
    write_png("dialog/close.png", render(14, 14, [
        (segment(2, 2, 12, 12, 2), rgba(grey)),
        (segment(12, 2, 2, 12, 2), rgba(grey)),
    ]))

    # Clear button of a line edit: a white cross on a grey disc.
    write_png("dialog/clearicon.png", render(16, 16, [
        (disc(8, 8, 7.5), rgba("#b4b4b4")),
        (segment(5.2, 5.2, 10.8, 10.8, 1.6), rgba("#ffffff")),
        (segment(10.8, 5.2, 5.2, 10.8, 1.6), rgba("#ffffff")),
    ]))

    # Group markers: pointing up when collapsed, down when expanded.
    write_png("contact-list/group_collapsed.png", render(12, 8, [
        (polygon([(1, 7), (6, 1.5), (11, 7)]), rgba("#7a7a7a")),
    ]))
    write_png("contact-list/group_expanded.png", render(12, 8, [
        (polygon([(1, 1), (11, 1), (6, 6.5)]), rgba("#7a7a7a")),
    ]))

    # Default avatar: head and shoulders on a light disc.
    figure = "#8b97ab"
    write_png("contact-list/personal.png", render(64, 64, [
        (disc(32, 32, 32), rgba("#d7dce5")),
        (disc(32, 25, 11), rgba(figure)),
        (clip_disc(ellipse_top(32, 62, 21, 22, 64), 32, 32, 32), rgba(figure)),
    ]))

    # The history's loading animation: GIF, as QMovie plays it.
    write_gif("loaders/loading.gif", loading_frames(),
              [tuple(round(255 + (c - 255) * t / 15) for c in (0x37, 0x61, 0xab)) for t in range(16)],
              10)


if __name__ == "__main__":
    main()
