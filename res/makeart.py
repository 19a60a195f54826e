#!/usr/bin/env python3
"""Draws the player's button pictures (4-bit .bmp) and its icon (8-bit .ico).

Run from anywhere: python3 res/makeart.py. The files are written beside this
script and committed; the build embeds them through maudio.rc.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 standard colours, in their usual order.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, FACE, SHADOW, WHITE = 0, 7, 8, 15


def bmp4(pixels, width, height):
    """A bottom-up 4-bit BMP with the 16-colour palette."""
    stride = ((width * 4 + 31) // 32) * 4
    rows = b""
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            row[x // 2] |= pixels[y][x] << (4 if x % 2 == 0 else 0)
        rows += bytes(row)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in VGA16)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(rows), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return head + info + palette + rows


def button(symbol, greyed):
    """24 x 24: black outline, two-pixel white highlight at the top and left,
    two-pixel dark grey shadow at the bottom and right, grey face, black
    symbol in the middle; greyed, the symbol is a checkerboard."""
    n = 24
    px = [[FACE] * n for _ in range(n)]
    for y in range(n):
        for x in range(n):
            if x in (0, n - 1) or y in (0, n - 1):
                px[y][x] = BLACK
                continue
            light = x <= 2 or y <= 2
            dark = x >= n - 3 or y >= n - 3
            if light and dark:
                # where the bands meet, the diagonal parts them
                px[y][x] = WHITE if x + y < n - 1 else SHADOW
            elif light:
                px[y][x] = WHITE
            elif dark:
                px[y][x] = SHADOW
    for (x, y) in symbol:
        if not greyed or (x + y) % 2 == 0:
            px[y][x] = BLACK
    return px


def play_triangle():
    """Pointing right, 6 wide and 12 high, centred."""
    cells = []
    for r in range(12):
        w = min(r, 11 - r) + 1
        for c in range(w):
            cells.append((9 + c, 6 + r))
    return cells


def stop_square():
    return [(x, y) for y in range(8, 16) for x in range(8, 16)]


def icon_palette():
    """The 16 standard colours, a blue ramp for the speaker cone, then a
    colour cube to fill the 256 entries."""
    pal = list(VGA16)
    for i in range(16):
        v = 64 + i * 12
        pal.append((v // 3, v // 2, v))
    for r in range(6):
        for g in range(6):
            for b in range(6):
                if len(pal) < 256:
                    pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:
        pal.append((0, 0, 0))
    return pal


def speaker_icon():
    """32 x 32: a loudspeaker with three sound waves; None is transparent."""
    n = 32
    px = [[None] * n for _ in range(n)]
    # magnet: a navy box
    for y in range(12, 20):
        for x in range(4, 10):
            px[y][x] = 4
    # cone: widens from 8 to 22 pixels high, shaded with the blue ramp
    for x in range(10, 17):
        half = 4 + (x - 10) * 7 // 6
        for y in range(16 - half, 16 + half):
            px[y][x] = 16 + min(15, (x - 10) * 2 + (y - 16 + half) * 6 // (2 * half))
    # outlines
    for y in range(12, 20):
        px[y][3] = BLACK
    for x in range(3, 10):
        px[11][x] = BLACK
        px[20][x] = BLACK
    for x in range(10, 17):
        half = 4 + (x - 10) * 7 // 6
        px[16 - half - 1][x] = BLACK
        px[16 + half][x] = BLACK
    for y in range(16 - 11, 16 + 11):
        px[y][17] = BLACK
    # sound waves: arcs around the cone's mouth
    for radius, colour in ((5, 12), (9, 4), (13, 12)):
        for y in range(n):
            for x in range(19, n):
                d = ((x - 17) ** 2 + (y - 16) ** 2) ** 0.5
                if abs(d - radius) < 0.8 and abs(y - 16) < radius * 0.8:
                    px[y][x] = colour
    return px


def ico8(px):
    n = len(px)
    pal = icon_palette()
    xor = b""
    mask = b""
    mstride = ((n + 31) // 32) * 4
    for y in reversed(range(n)):
        xor += bytes(0 if c is None else c for c in px[y])
        row = bytearray(mstride)
        for x in range(n):
            if px[y][x] is None:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal)
    info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    image = info + palette + xor + mask
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", n, n, 0, 0, 1, 8, len(image), 6 + 16)
    return head + entry + image


def main():
    pictures = {
        "play.bmp": button(play_triangle(), False),
        "stop.bmp": button(stop_square(), False),
        "playgrey.bmp": button(play_triangle(), True),
        "stopgrey.bmp": button(stop_square(), True),
    }
    for name, px in pictures.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(bmp4(px, 24, 24))
    with open(os.path.join(HERE, "maudio.ico"), "wb") as f:
        f.write(ico8(speaker_icon()))


if __name__ == "__main__":
    main()
