#!/usr/bin/env python3
"""Draws the program's 32x32 icon (three blue screens wired to an orange node) as .ico and .png.

The icon is a 256-colour palette image with a one-bit transparency mask; both files are written
from the same pixels, so the window, Image1 and the Windows program file show the same picture.
Run it from anywhere: python3 resources/make_icon.py  (writes beside this script).
"""
import os
import struct
import zlib

SIZE = 32
CLEAR = None  # a transparent pixel

# Palette: index 0 stays black and is only ever used under the transparency mask.
COLOURS = {
    "wire": (0x3C, 0x3C, 0x46),
    "bezel": (0x2A, 0x2E, 0x3A),
    "bezel_light": (0x8C, 0x94, 0xA6),
    "screen_dark": (0x10, 0x3C, 0xA0),
    "screen": (0x1E, 0x64, 0xDC),
    "screen_light": (0x5A, 0xA0, 0xF5),
    "glare": (0xC8, 0xE1, 0xFF),
    "stand": (0x6E, 0x74, 0x82),
    "node_edge": (0xB4, 0x50, 0x00),
    "node": (0xFF, 0x8C, 0x00),
    "node_light": (0xFF, 0xC8, 0x6E),
}
NAMES = list(COLOURS)
INDEX = {name: i + 1 for i, name in enumerate(NAMES)}


def blank():
    return [[CLEAR] * SIZE for _ in range(SIZE)]


def put(img, x, y, colour):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][x] = colour


def line(img, x0, y0, x1, y1, colour):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        put(img, x0, y0, colour)
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(img, x, y, colour)


def screen(img, left, top):
    """A monitor 11 wide and 10 high: bezel, blue glass with a glare, neck and foot."""
    rect(img, left, top, left + 10, top + 7, "bezel")
    rect(img, left + 1, top + 1, left + 9, top + 6, "screen")
    rect(img, left + 1, top + 1, left + 9, top + 1, "screen_light")
    rect(img, left + 1, top + 6, left + 9, top + 6, "screen_dark")
    line(img, left + 2, top + 4, left + 4, top + 2, "glare")
    put(img, left + 2, top + 3, "glare")
    put(img, left + 10, top, "bezel_light")
    rect(img, left + 4, top + 8, left + 6, top + 8, "stand")
    rect(img, left + 2, top + 9, left + 8, top + 9, "bezel")


def node(img, cx, cy):
    for y in range(cy - 3, cy + 4):
        for x in range(cx - 3, cx + 4):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d <= 6:
                put(img, x, y, "node")
            elif d <= 12:
                put(img, x, y, "node_edge")
    put(img, cx - 1, cy - 1, "node_light")
    put(img, cx - 1, cy - 2, "node_light")
    put(img, cx - 2, cy - 1, "node_light")


def draw():
    img = blank()
    centre = (16, 16)
    screens = [(0, 1), (21, 1), (10, 22)]
    # Wires first: each runs from the middle of a screen's foot or side to the node.
    line(img, 10, 6, centre[0], centre[1], "wire")
    line(img, 21, 6, centre[0], centre[1], "wire")
    line(img, 15, 22, centre[0], centre[1], "wire")
    line(img, 16, 22, centre[0], centre[1], "wire")
    for left, top in screens:
        screen(img, left, top)
    node(img, *centre)
    return img


def palette():
    entries = [(0, 0, 0)] + [COLOURS[n] for n in NAMES]
    return entries + [(0, 0, 0)] * (256 - len(entries))


def indexed(img):
    return [[0 if p is CLEAR else INDEX[p] for p in row] for row in img]


def ico_bytes(img):
    pal = palette()
    pixels = indexed(img)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in pal)
    xor = b"".join(bytes(pixels[y]) for y in reversed(range(SIZE)))
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if img[y][x] is CLEAR else 0)
        mask += bits.to_bytes(4, "big")  # 32 bits: already a whole number of 4-byte words
    image = header + colours + xor + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(img):
    pal = palette()
    pixels = indexed(img)
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)
    plte = b"".join(struct.pack("BBB", *c) for c in pal)
    trns = bytes([0]) + bytes([255] * (len(NAMES)))  # only index 0 is see-through
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"PLTE", plte)
            + png_chunk(b"tRNS", trns) + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    img = draw()
    with open(os.path.join(here, "tracert-location.ico"), "wb") as f:
        f.write(ico_bytes(img))
    with open(os.path.join(here, "tracert-location.png"), "wb") as f:
        f.write(png_bytes(img))


if __name__ == "__main__":
    main()
