#!/usr/bin/env python3
"""Draws the recorder's pictures: the Record button (a red disc on the
player's button face), its greyed form, and the two halves of the level
meter. The Stop pictures are the player's own (res/stop*.bmp).

Run from anywhere: python3 recorder/res/makeart.py. The files are written
beside this script and committed; the build embeds them through vrec.rc.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "res"))
from makeart import bmp4, button, BLACK  # noqa: E402

RED, GREEN, DARK_GREEN = 9, 10, 2


def record_disc():
    """A disc 10 pixels across, centred."""
    return [(x, y) for y in range(7, 17) for x in range(7, 17)
            if (x - 11.5) ** 2 + (y - 11.5) ** 2 <= 25.5]


def record_button(greyed):
    px = button(record_disc(), greyed)
    # the disc is red; greyed, its checkerboard stays black and grey
    if not greyed:
        for (x, y) in record_disc():
            px[y][x] = RED
    return px


def meter(lit):
    """8 x 8 cells of the level bar: lit green with a darker rim, or unlit black."""
    n = 8
    if not lit:
        return [[BLACK] * n for _ in range(n)]
    return [[DARK_GREEN if y in (0, n - 1) else GREEN for x in range(n)] for y in range(n)]


def main():
    pictures = {
        "record.bmp": (record_button(False), 24),
        "recgrey.bmp": (record_button(True), 24),
        "levelon.bmp": (meter(True), 8),
        "leveloff.bmp": (meter(False), 8),
    }
    for name, (px, n) in pictures.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(bmp4(px, n, n))


if __name__ == "__main__":
    main()
