#!/usr/bin/env python3
"""Draws the game's icons: the bird sprite on a transparent square.

Writes icons/quillow-<size>.png for the hicolor icon theme and the web page
(with a maskable one for an installed page), and
packaging/windows/quillow.ico for the Windows executable: for each small size
a 32-bit BGRA bitmap, bottom row first, followed by the 1-bit mask that older
programs use, and for Explorer's large views a 256 px image stored as a PNG, as
Windows Vista and later read it (a bitmap that size would be 256 KiB). The bird is the same drawing as the sprite (draw_sprites.py);
the white around it becomes transparent, while the white of its eye stays. Standard library only. Its
output is committed, so building and installing the game need no Python.

Usage, from the repository root:
    python3 assets/draw_icons.py            # rewrite the icons
    python3 assets/draw_icons.py --check    # only verify the committed files
"""

import os
import struct
import sys
import zlib

import draw_sprites as sprites

SIZES = (16, 32, 48, 64, 128)
# The web page's icons, named by its manifest: the sizes a browser asks for
# when the page is installed, and one to be cut to any shape ("maskable").
WEB_SIZES = (192, 512)
MASKABLE_SIZE = 512
# A maskable icon's picture must lie inside the circle of 40 % of its side
# around its centre; the bird's square takes 56 % of the side, so its corners
# stay inside. The rest is the play area's white, as the game shows the bird.
MASKABLE_SHARE = 0.56
MASKABLE_BACKGROUND = (255, 255, 255, 255)
ICO_SIZES = (256, 48, 32, 16)
# Sizes from this one up are stored as PNG in the .ico.
ICO_PNG_FROM = 256
HERE = os.path.dirname(os.path.abspath(__file__))
# The Windows icon is only packaging: it lives with the other Windows resources.
ICO_PATH = os.path.join("..", "packaging", "windows", "quillow.ico")


def background_mask(img):
    """The white pixels reachable from the border: the sprite's background."""
    height, width = len(img), len(img[0])
    outside = set()
    todo = [(x, y) for x in range(width) for y in (0, height - 1)]
    todo += [(x, y) for y in range(height) for x in (0, width - 1)]
    while todo:
        x, y = todo.pop()
        if (x, y) in outside or not (0 <= x < width and 0 <= y < height):
            continue
        if img[y][x] != sprites.WHITE:
            continue
        outside.add((x, y))
        todo += [(x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)]
    return outside


def square_rgba(img):
    """The sprite centred on a transparent square, as rows of RGBA tuples."""
    height, width = len(img), len(img[0])
    side = max(width, height)
    outside = background_mask(img)
    top, left = (side - height) // 2, (side - width) // 2
    rows = [[(0, 0, 0, 0)] * side for _ in range(side)]
    for y in range(height):
        for x in range(width):
            if (x, y) not in outside:
                rows[top + y][left + x] = sprites.BIRD_PALETTE[img[y][x]] + (255,)
    return rows


def scale(rows, size):
    """Area-averaged scaling with premultiplied alpha, so edges stay clean."""
    side = len(rows)
    out = []
    for ty in range(size):
        y0, y1 = ty * side / size, (ty + 1) * side / size
        line = []
        for tx in range(size):
            x0, x1 = tx * side / size, (tx + 1) * side / size
            acc = [0.0, 0.0, 0.0, 0.0]
            total = 0.0
            for sy in range(int(y0), min(side, int(y1 + 0.999999))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(side, int(x1 + 0.999999))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = rows[sy][sx]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
                    total += w
            alpha = acc[3] / total
            if acc[3] > 0:
                pixel = tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),)
            else:
                pixel = (0, 0, 0, 0)
            line.append(pixel)
        out.append(line)
    return out


def maskable(square, size):
    """The bird centred on an opaque square, small enough for any mask."""
    side = round(size * MASKABLE_SHARE)
    bird = scale(square, side)
    offset = (size - side) // 2
    rows = [[MASKABLE_BACKGROUND] * size for _ in range(size)]
    for y in range(side):
        for x in range(side):
            r, g, b, a = bird[y][x]
            br, bg, bb, _ = MASKABLE_BACKGROUND
            rows[offset + y][offset + x] = (round((r * a + br * (255 - a)) / 255), round((g * a + bg * (255 - a)) / 255),
                                            round((b * a + bb * (255 - a)) / 255), 255)
    return rows


def encode_png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icon_image(rgba):
    """One icon image: BITMAPINFOHEADER, BGRA pixels and the AND mask."""
    size = len(rgba)
    mask_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         size * size * 4 + size * mask_stride, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rgba):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def encode_ico(square):
    images = [encode_png(scale(square, size)) if size >= ICO_PNG_FROM else icon_image(scale(square, size))
              for size in ICO_SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(ICO_SIZES, images):
        # A side of 256 is written as 0.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                           len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    square = square_rgba(sprites.draw_bird())
    files = {os.path.join("icons", f"quillow-{size}.png"): encode_png(scale(square, size)) for size in SIZES}
    for size in WEB_SIZES:
        files[os.path.join("icons", f"quillow-{size}.png")] = encode_png(scale(square, size))
    files[os.path.join("icons", f"quillow-maskable-{MASKABLE_SIZE}.png")] = encode_png(maskable(square, MASKABLE_SIZE))
    files[ICO_PATH] = encode_ico(square)
    if "--check" in sys.argv[1:]:
        for name, data in files.items():
            with open(os.path.join(HERE, name), "rb") as committed:
                if committed.read() != data:
                    sys.exit(f"{name} is not what draw_icons.py draws; run it again")
        print("icons ok")
        return
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)
        print(f"wrote {os.path.normpath(os.path.join('assets', name))}")


if __name__ == "__main__":
    main()
