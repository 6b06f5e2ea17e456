"""Make Quillow's Windows icon (quillow.ico) from the bird sprite (bird.gif).

The bird is decoded from the committed GIF, its white surroundings are made
transparent (the white eye, which the outline encloses, stays), and it is
scaled with an area filter into square 48, 32 and 16 pixel images, centred
with transparent bands above and below. Each image is stored the way Windows
reads icons: a 32-bit BGRA bitmap, bottom row first, followed by the 1-bit
mask that older programs use.

Only the standard library is used. The output is committed next to this
script, so building the game does not need Python.

Usage, from the repository root:
    python3 assets/make_icon.py            # rewrite assets/quillow.ico
    python3 assets/make_icon.py --check    # only verify the committed file
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GIF_PATH = os.path.join(HERE, "bird.gif")
ICO_PATH = os.path.join(HERE, "quillow.ico")
SIZES = (48, 32, 16)
WHITE = (255, 255, 255)


def read_sub_blocks(data, pos):
    """The bytes of a chain of GIF data sub-blocks, and the position after it."""
    out = bytearray()
    while True:
        length = data[pos]
        pos += 1
        if length == 0:
            return bytes(out), pos
        out += data[pos:pos + length]
        pos += length


def lzw_decode(data, min_code_size, count):
    """The first count colour indices of GIF LZW data."""
    clear = 1 << min_code_size
    end = clear + 1
    out = []
    bits = 0
    nbits = 0
    pos = 0
    width = min_code_size + 1
    table = [bytes([i]) for i in range(clear)] + [b"", b""]
    previous = None
    while len(out) < count:
        while nbits < width:
            if pos >= len(data):
                raise ValueError("LZW data ends early")
            bits |= data[pos] << nbits
            nbits += 8
            pos += 1
        code = bits & ((1 << width) - 1)
        bits >>= width
        nbits -= width
        if code == clear:
            table = table[:clear + 2]
            width = min_code_size + 1
            previous = None
            continue
        if code == end:
            break
        if code < len(table):
            entry = table[code]
            if previous is not None and len(table) < 4096:
                table.append(previous + entry[:1])
        elif code == len(table) and previous is not None:
            # The code being defined by this very step: previous plus its
            # own first byte.
            entry = previous + previous[:1]
            table.append(entry)
        else:
            raise ValueError("bad LZW code %d" % code)
        out.extend(entry)
        previous = entry
        if len(table) == (1 << width) and width < 12:
            width += 1
    if len(out) < count:
        raise ValueError("LZW data holds %d of %d pixels" % (len(out), count))
    return out[:count]


def decode_gif(data):
    """The first frame of a GIF as rows of (red, green, blue) tuples."""
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        raise ValueError("not a GIF")
    width, height, flags = struct.unpack("<HHB", data[6:11])
    pos = 13
    palette = None
    if flags & 0x80:
        size = 3 << ((flags & 7) + 1)
        palette = data[pos:pos + size]
        pos += size
    while True:
        block = data[pos]
        pos += 1
        if block == 0x21:  # an extension: label, then sub-blocks
            _, pos = read_sub_blocks(data, pos + 1)
        elif block == 0x2C:
            left, top, w, h, flags = struct.unpack("<HHHHB", data[pos:pos + 9])
            pos += 9
            if (left, top, w, h) != (0, 0, width, height):
                raise ValueError("the frame does not cover the picture")
            if flags & 0x80:
                size = 3 << ((flags & 7) + 1)
                palette = data[pos:pos + size]
                pos += size
            if palette is None:
                raise ValueError("no colour table")
            min_code_size = data[pos]
            lzw, pos = read_sub_blocks(data, pos + 1)
            indices = lzw_decode(lzw, min_code_size, w * h)
            order = list(range(h))
            if flags & 0x40:  # interlaced: rows stored in four passes
                order = (list(range(0, h, 8)) + list(range(4, h, 8))
                         + list(range(2, h, 4)) + list(range(1, h, 2)))
            rows = [None] * h
            for stored, y in enumerate(order):
                rows[y] = [tuple(palette[3 * i:3 * i + 3])
                           for i in indices[stored * w:(stored + 1) * w]]
            return rows
        else:
            raise ValueError("unexpected GIF block 0x%02X" % block)


def cut_out(rows):
    """RGBA rows: white reachable from the border becomes transparent."""
    h = len(rows)
    w = len(rows[0])
    clear = [[False] * w for _ in range(h)]
    pending = [(x, y) for x in range(w) for y in (0, h - 1)]
    pending += [(x, y) for y in range(h) for x in (0, w - 1)]
    while pending:
        x, y = pending.pop()
        if not (0 <= x < w and 0 <= y < h) or clear[y][x] or rows[y][x] != WHITE:
            continue
        clear[y][x] = True
        pending += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    return [[(0, 0, 0, 0) if clear[y][x] else rows[y][x] + (255,)
             for x in range(w)] for y in range(h)]


def overlaps(source, target):
    """For each target cell, the source cells it covers and by how much."""
    scale = source / target
    result = []
    for t in range(target):
        start, stop = t * scale, (t + 1) * scale
        cells = []
        s = int(start)
        while s < stop:
            cover = min(stop, s + 1) - max(start, s)
            if cover > 1e-9:
                cells.append((s, cover))
            s += 1
        result.append(cells)
    return result


def scale(rgba, width, height):
    """Area-filtered RGBA, averaging colour weighted by opacity."""
    xs = overlaps(len(rgba[0]), width)
    ys = overlaps(len(rgba), height)
    out = []
    for y_cells in ys:
        row = []
        for x_cells in xs:
            total = [0.0, 0.0, 0.0, 0.0]
            area = 0.0
            for sy, wy in y_cells:
                for sx, wx in x_cells:
                    r, g, b, a = rgba[sy][sx]
                    weight = wx * wy
                    area += weight
                    total[0] += r * a * weight
                    total[1] += g * a * weight
                    total[2] += b * a * weight
                    total[3] += a * weight
            alpha = total[3] / area
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / total[3]) for c in total[:3])
                           + (round(alpha),))
        out.append(row)
    return out


def square(rgba, size):
    """The picture fitted into size x size, centred, keeping its proportions."""
    w = len(rgba[0])
    h = len(rgba)
    if w >= h:
        sw, sh = size, max(1, round(h * size / w))
    else:
        sw, sh = max(1, round(w * size / h)), size
    small = scale(rgba, sw, sh)
    left = (size - sw) // 2
    top = (size - sh) // 2
    canvas = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y in range(sh):
        canvas[top + y][left:left + sw] = small[y]
    return canvas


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


def make_ico(rgba):
    images = [icon_image(square(rgba, size)) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                           len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    with open(GIF_PATH, "rb") as f:
        ico = make_ico(cut_out(decode_gif(f.read())))
    if "--check" in sys.argv[1:]:
        with open(ICO_PATH, "rb") as f:
            if f.read() != ico:
                sys.exit("quillow.ico is not what make_icon.py makes of bird.gif")
        print("quillow.ico ok")
        return
    with open(ICO_PATH, "wb") as f:
        f.write(ico)
    print("wrote quillow.ico: %s pixels, %d bytes"
          % (", ".join("%dx%d" % (s, s) for s in SIZES), len(ico)))


if __name__ == "__main__":
    main()
