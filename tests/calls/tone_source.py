#!/usr/bin/env python3
"""A microphone for the call tests between client processes: writes a sine of the given pitch as
call PCM (48 kHz, stereo, signed 16 bit) into the FIFO of a PulseAudio pipe source, paced by the
clock, so that the source delivers it as a sound card would: steadily, moments after capture
starts. (The server's own sine source keeps two seconds in hand and gives them in one piece.)

  tone_source.py FIFO HZ

Ends when its parent does or when the source is gone.
"""
import math
import os
import struct
import sys
import time

RATE = 48000
FRAME = 4
AHEAD = 0.02  # seconds written ahead of the clock
# A writer held up longer than this (a full pipe nobody reads, a stalled machine) starts again
# from now rather than catching up in a burst.
LAG = 0.2


def main():
    path, hz = sys.argv[1], float(sys.argv[2])
    parent = os.getppid()
    # One second holds a whole number of periods of any pitch in whole hertz.
    second = b"".join(
        struct.pack("<hh", v, v)
        for v in (round(16383 * math.sin(2 * math.pi * hz * i / RATE)) for i in range(RATE)))
    out = os.open(path, os.O_WRONLY)
    start = time.monotonic()
    written = 0  # frames
    offset = 0  # bytes into `second`
    while os.getppid() == parent:
        due = int((time.monotonic() - start + AHEAD) * RATE)
        if due - written > LAG * RATE:
            written = due - RATE // 100
        while written < due:
            piece = second[offset:offset + (due - written) * FRAME]
            try:
                count = os.write(out, piece)
            except OSError:
                return
            offset = (offset + count) % len(second)
            written += count // FRAME
        time.sleep(0.005)


if __name__ == "__main__":
    main()
