#!/usr/bin/env python3
"""Draws the program's icon (three blue screens wired to an orange node) from one description.

The description is a list of shapes on a 32 x 32 grid. From it come:
- the 32x32 picture of the window, Image1 and the Windows program file (.ico and .png), drawn
  cell by cell as a 256-colour palette image with a one-bit transparency mask; the .ico also
  holds smooth sizes for small icons and screens of higher density;
- the desktop's sizes (16 to 256 pixels, RGBA with smooth edges) under icons/;
- the scalable SVG under icons/.
Run it from anywhere: python3 resources/make_icon.py  (writes beside this script), or with
--check to compare the files there with what the description draws (exit status 1 if they
differ).
"""
import math
import os
import struct
import sys
import zlib

GRID = 32
DESKTOP_SIZES = (16, 22, 24, 48, 64, 128, 256)  # 32 is the palette picture itself
# The Windows icon's sizes beside the 32 x 32 picture: the small icon's and those of screens of
# higher density (150% and 200% of 32), and the largest that Windows shows.
ICO_SIZES = (16, 24, 48, 64, 256)
ICO_PNG_FROM = 256  # sizes from this one up are stored as PNG, as Windows expects
SUBSAMPLES = 4  # per pixel and axis, for the smooth edges of the desktop sizes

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
# Palette index 0 stays black and is only ever used under the transparency mask.
INDEX = {name: i + 1 for i, name in enumerate(NAMES)}


# --- the description -------------------------------------------------------------------------
# ("rect", x0, y0, x1, y1, colour): the cells x0..x1, y0..y1, both ends included.
# ("line", x0, y0, x1, y1, colour): a stroke one cell wide from cell (x0, y0) to cell (x1, y1).
# ("disc", x, y, r, colour): a disc of radius r about the centre of cell (x, y).
# Later shapes cover earlier ones.

def screen(left, top):
    """A monitor 11 wide and 10 high: bezel, blue glass with a glare, neck and foot."""
    return [
        ("rect", left, top, left + 10, top + 7, "bezel"),
        ("rect", left + 1, top + 1, left + 9, top + 6, "screen"),
        ("rect", left + 1, top + 1, left + 9, top + 1, "screen_light"),
        ("rect", left + 1, top + 6, left + 9, top + 6, "screen_dark"),
        ("line", left + 2, top + 4, left + 4, top + 2, "glare"),
        ("rect", left + 2, top + 3, left + 2, top + 3, "glare"),
        ("rect", left + 10, top, left + 10, top, "bezel_light"),
        ("rect", left + 4, top + 8, left + 6, top + 8, "stand"),
        ("rect", left + 2, top + 9, left + 8, top + 9, "bezel"),
    ]


def node(x, y):
    return [
        ("disc", x, y, 3.75, "node_edge"),
        ("disc", x, y, 3.0, "node"),
        ("rect", x - 1, y - 2, x - 1, y - 1, "node_light"),
        ("rect", x - 2, y - 1, x - 2, y - 1, "node_light"),
    ]


def description():
    centre = (16, 16)
    # Wires first: each runs from the middle of a screen's foot or side to the node.
    shapes = [("line", x, y, *centre, "wire") for x, y in ((10, 6), (21, 6), (15, 22), (16, 22))]
    for left, top in ((0, 1), (21, 1), (10, 22)):
        shapes += screen(left, top)
    return shapes + node(*centre)


# --- the 32x32 palette picture: whole cells --------------------------------------------------

def cell_line(x0, y0, x1, y1):
    """The cells of a line one cell wide, as a pixel grid draws it (Bresenham)."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        yield x0, y0
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def cells(shape):
    kind, *args, _ = shape
    if kind == "rect":
        x0, y0, x1, y1 = args
        return ((x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1))
    if kind == "line":
        return cell_line(*args)
    # A cell belongs to the disc when its centre is at least half a cell inside the edge.
    x, y, r = args
    reach = int(r)
    return ((x + dx, y + dy) for dy in range(-reach, reach + 1) for dx in range(-reach, reach + 1)
            if math.hypot(dx, dy) <= r - 0.5)


def grid_picture(shapes):
    """Rows of colour names (None where transparent), GRID x GRID."""
    img = [[None] * GRID for _ in range(GRID)]
    for shape in shapes:
        for x, y in cells(shape):
            if 0 <= x < GRID and 0 <= y < GRID:
                img[y][x] = shape[-1]
    return img


def palette():
    entries = [(0, 0, 0)] + [COLOURS[n] for n in NAMES]
    return entries + [(0, 0, 0)] * (256 - len(entries))


def indexed(img):
    return [[0 if p is None else INDEX[p] for p in row] for row in img]


def palette_dib(img):
    pal = palette()
    pixels = indexed(img)
    header = struct.pack("<IiiHHIIiiII", 40, GRID, GRID * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in pal)
    xor = b"".join(bytes(pixels[y]) for y in reversed(range(GRID)))
    mask = bytearray()
    for y in reversed(range(GRID)):
        bits = 0
        for x in range(GRID):
            bits = (bits << 1) | (1 if img[y][x] is None else 0)
        mask += bits.to_bytes(4, "big")  # 32 bits: already a whole number of 4-byte words
    return header + colours + xor + bytes(mask)


def rgba_dib(size, rows):
    """A 32-bit image with its alpha channel; the mask, which such an image ignores, all clear."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def ico_bytes(img, smooth):
    """The 32 x 32 palette picture first, then each size of smooth (size -> RGBA rows)."""
    images = [(GRID, 8, palette_dib(img))]
    for size in sorted(smooth):
        data = (png_bytes(size, size, 6, smooth[size]) if size >= ICO_PNG_FROM
                else rgba_dib(size, smooth[size]))
        images.append((size, 32, data))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, bits, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(image),
                               offset + len(data))
        data += image
    return directory + entries + data


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(width, height, colour_type, rows, extra_chunks=()):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + b"".join(png_chunk(kind, data) for kind, data in extra_chunks)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def palette_png_bytes(img):
    plte = b"".join(struct.pack("BBB", *c) for c in palette())
    trns = bytes([0]) + bytes([255] * (len(NAMES)))  # only index 0 is see-through
    return png_bytes(GRID, GRID, 3, indexed(img), [(b"PLTE", plte), (b"tRNS", trns)])


# --- the desktop sizes: the same shapes as areas, with smooth edges --------------------------

def covers(shape, px, py):
    """Whether the point (px, py), in grid units, lies inside the shape."""
    kind, *args, _ = shape
    if kind == "rect":
        x0, y0, x1, y1 = args
        return x0 <= px < x1 + 1 and y0 <= py < y1 + 1
    if kind == "disc":
        x, y, r = args
        return math.hypot(px - x - 0.5, py - y - 0.5) <= r
    # A line: a band one unit wide between the cells' centres, its ends squared off half a cell
    # beyond them, so that it covers its end cells as the palette picture does.
    x0, y0, x1, y1 = (v + 0.5 for v in args)
    length = math.hypot(x1 - x0, y1 - y0)
    ux, uy = (x1 - x0) / length, (y1 - y0) / length
    along = (px - x0) * ux + (py - y0) * uy
    across = (px - x0) * -uy + (py - y0) * ux
    return -0.5 <= along <= length + 0.5 and abs(across) <= 0.5


def bounds(shape):
    kind, *args, _ = shape
    if kind == "rect":
        x0, y0, x1, y1 = args
        return x0, y0, x1 + 1, y1 + 1
    if kind == "disc":
        x, y, r = args
        return x + 0.5 - r, y + 0.5 - r, x + 0.5 + r, y + 0.5 + r
    x0, y0, x1, y1 = args
    return min(x0, x1) - 0.5, min(y0, y1) - 0.5, max(x0, x1) + 1.5, max(y0, y1) + 1.5


def smooth_picture(shapes, size):
    """RGBA rows of size x size: each pixel the average of SUBSAMPLES^2 points' colours."""
    fine = size * SUBSAMPLES
    unit = GRID / fine  # grid units per subsample
    samples = [None] * (fine * fine)
    for shape in shapes:
        left, top, right, bottom = bounds(shape)
        colour = COLOURS[shape[-1]]
        for sy in range(max(0, int(top / unit)), min(fine, math.ceil(bottom / unit))):
            py = (sy + 0.5) * unit
            for sx in range(max(0, int(left / unit)), min(fine, math.ceil(right / unit))):
                if covers(shape, (sx + 0.5) * unit, py):
                    samples[sy * fine + sx] = colour
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            total = [0, 0, 0]
            count = 0
            for sy in range(y * SUBSAMPLES, (y + 1) * SUBSAMPLES):
                for sx in range(x * SUBSAMPLES, (x + 1) * SUBSAMPLES):
                    colour = samples[sy * fine + sx]
                    if colour is not None:
                        count += 1
                        for k in range(3):
                            total[k] += colour[k]
            if count:
                row += bytes(round(t / count) for t in total)
                row.append(round(255 * count / SUBSAMPLES ** 2))
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(row)
    return rows


def svg_text(shapes):
    def colour(name):
        return "#%02x%02x%02x" % COLOURS[name]

    def number(value):
        return ("%g" % value)

    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (GRID, GRID, GRID, GRID),
        "  <title>tracert-location</title>",
    ]
    for shape in shapes:
        kind, *args, name = shape
        if kind == "rect":
            x0, y0, x1, y1 = args
            lines.append('  <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                         % (x0, y0, x1 + 1 - x0, y1 + 1 - y0, colour(name)))
        elif kind == "disc":
            x, y, r = args
            lines.append('  <circle cx="%s" cy="%s" r="%s" fill="%s"/>'
                         % (number(x + 0.5), number(y + 0.5), number(r), colour(name)))
        else:
            x0, y0, x1, y1 = (number(v + 0.5) for v in args)
            lines.append('  <line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="1" '
                         'stroke-linecap="square"/>' % (x0, y0, x1, y1, colour(name)))
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode("ascii")


# --- the files -------------------------------------------------------------------------------

def drawn_files():
    """Every file the description gives: its path relative to this folder and its bytes."""
    shapes = description()
    picture = grid_picture(shapes)
    smooth = {size: smooth_picture(shapes, size) for size in DESKTOP_SIZES}
    files = {
        "tracert-location.ico": ico_bytes(picture, {s: smooth[s] for s in ICO_SIZES}),
        "tracert-location.png": palette_png_bytes(picture),
        os.path.join("icons", "tracert-location.svg"): svg_text(shapes),
    }
    for size in DESKTOP_SIZES:
        files[os.path.join("icons", "tracert-location-%d.png" % size)] = png_bytes(
            size, size, 6, smooth[size])
    return files


def png_content(data):
    """A PNG's chunks with the image data decompressed, so that zlib's choices do not count."""
    chunks, pos, image = [], 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            image += body
        else:
            chunks.append((kind, body))
    return data[:8], chunks, zlib.decompress(image)


def same(name, expected, actual):
    if name.endswith(".png") and actual.startswith(b"\x89PNG"):
        try:
            return png_content(expected) == png_content(actual)
        except (zlib.error, struct.error):
            return False
    return expected == actual


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        sys.stderr.write("usage: make_icon.py [--check]\n")
        return 2
    differing = []
    for name, data in drawn_files().items():
        path = os.path.join(here, name)
        if check:
            try:
                with open(path, "rb") as f:
                    on_disk = f.read()
            except OSError:
                on_disk = None
            if on_disk is None or not same(name, data, on_disk):
                differing.append(name)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for name in differing:
        print("differs from the description: %s" % name)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
