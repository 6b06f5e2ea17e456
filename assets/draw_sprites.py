"""Draw Quillow's two sprites: the bird (bird.gif) and the pipe (pipe.jpg).

Both pictures are computed pixel by pixel in plain Python.  The GIF is encoded
here too, so its palette layout is exactly what the game expects.  The JPEG is
handed to ImageMagick's ``convert`` as a PPM, so ImageMagick is needed to run
this script.

The two output files are committed next to this script; the game's build
embeds them as they are and never runs this script, so building the game does
not need Python or ImageMagick.

Usage, from the repository root:
    python3 assets/draw_sprites.py            # redraw assets/bird.gif and assets/pipe.jpg
    python3 assets/draw_sprites.py --check    # only verify the committed files
"""

import math
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BIRD_PATH = os.path.join(HERE, "bird.gif")
PIPE_PATH = os.path.join(HERE, "pipe.jpg")

# ---------------------------------------------------------------------------
# Bird
# ---------------------------------------------------------------------------

BIRD_W, BIRD_H = 50, 34

# Palette indices.  251 is the white background and 252 is the transparent
# index named in the GIF; no pixel uses 252, so the sprite stays fully opaque
# even in decoders that honour transparency.  The colours sit at low indices.
INK = 0         # outline and pupil
YELLOW = 1      # body
GOLD = 2        # shading on the lower body
ORANGE = 3      # upper beak
RED_ORANGE = 4  # lower beak
CREAM = 5       # wing
WHITE = 251     # background and the eye
CLEAR = 252     # transparent index, deliberately never drawn

BIRD_PALETTE = {
    INK: (0, 0, 0),
    YELLOW: (250, 204, 40),
    GOLD: (232, 162, 24),
    ORANGE: (250, 120, 24),
    RED_ORANGE: (222, 78, 20),
    CREAM: (255, 242, 176),
    WHITE: (255, 255, 255),
    # An unlikely colour, so a stray use of the transparent index would show.
    CLEAR: (255, 0, 255),
}


def ellipse(cx, cy, rx, ry, angle=0.0):
    """Set of pixels whose centres fall inside the ellipse.

    angle (degrees) turns the ellipse's x axis; positive turns clockwise on
    screen, since y grows downward.
    """
    ca = math.cos(math.radians(angle))
    sa = math.sin(math.radians(angle))
    pts = set()
    for y in range(BIRD_H):
        for x in range(BIRD_W):
            ox, oy = x + 0.5 - cx, y + 0.5 - cy
            dx = (ox * ca + oy * sa) / rx
            dy = (-ox * sa + oy * ca) / ry
            if dx * dx + dy * dy <= 1.0:
                pts.add((x, y))
    return pts


def polygon(verts):
    """Set of pixels whose centres fall inside a convex or simple polygon."""
    pts = set()
    n = len(verts)
    for y in range(BIRD_H):
        for x in range(BIRD_W):
            px, py = x + 0.5, y + 0.5
            inside = False
            for i in range(n):
                x1, y1 = verts[i]
                x2, y2 = verts[(i + 1) % n]
                if (y1 > py) != (y2 > py):
                    if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                        inside = not inside
            if inside:
                pts.add((x, y))
    return pts


def paint(img, shape, fill, outline=True):
    """Paint a shape; with outline, its edge pixels are drawn in ink.

    Each part gets its own black rim, so parts painted later (wing, eye, beak)
    stay readable against the body at this tiny size.
    """
    for (x, y) in shape:
        edge = False
        if outline:
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if (nx, ny) not in shape:
                    edge = True
                    break
        img[y][x] = INK if edge else fill


def draw_bird():
    img = [[WHITE] * BIRD_W for _ in range(BIRD_H)]

    body = ellipse(23.0, 17.5, 18.0, 16.0)
    paint(img, body, YELLOW)
    # A darker belly crescent gives the round body some volume.
    belly = ellipse(23.0, 24.0, 15.0, 8.0) - ellipse(24.0, 20.5, 16.5, 9.0)
    for (x, y) in belly & body:
        if img[y][x] == YELLOW:
            img[y][x] = GOLD

    # Wings spread: one raised up and back, one swept down and back, both
    # reaching past the body so the silhouette reads as a bird in flight.
    paint(img, ellipse(10.5, 10.0, 10.5, 4.5, 30.0), CREAM)
    paint(img, ellipse(10.5, 23.5, 10.5, 4.5, -26.0), CREAM)

    # A big eye near the front of the head, pupil looking ahead.
    eye = ellipse(30.5, 10.5, 8.0, 8.0)
    paint(img, eye, WHITE)
    for (x, y) in ellipse(33.5, 10.5, 2.6, 3.6):
        img[y][x] = INK

    # Two-lipped beak pointing right, drawn last so it sits on the face.
    upper_beak = polygon([(31.0, 16.5), (44.0, 16.5), (49.0, 20.5), (31.0, 21.5)])
    paint(img, upper_beak, ORANGE)
    lower_beak = polygon([(31.0, 20.5), (47.0, 20.5), (44.0, 25.5), (32.0, 25.5)])
    paint(img, lower_beak, RED_ORANGE)

    return img


def lzw_encode(indices, min_code_size=8):
    """GIF-flavoured LZW: variable-width codes, LSB-first, clear at 4096."""
    clear = 1 << min_code_size
    eoi = clear + 1
    out = bytearray()
    bitbuf = 0
    bitcount = 0

    def emit(code, width):
        nonlocal bitbuf, bitcount
        bitbuf |= code << bitcount
        bitcount += width
        while bitcount >= 8:
            out.append(bitbuf & 0xFF)
            bitbuf >>= 8
            bitcount -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, eoi + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    prefix = b""
    for value in indices:
        candidate = prefix + bytes([value])
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            # The decoder widens one code later than the encoder adds the
            # entry, so widen once the next code no longer fits.
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        prefix = bytes([value])
    if prefix:
        emit(table[prefix], width)
    emit(eoi, width)
    if bitcount:
        out.append(bitbuf & 0xFF)
    return bytes(out)


def encode_gif(img, palette):
    h = len(img)
    w = len(img[0])
    gif = bytearray(b"GIF89a")
    # Logical screen without a global colour table: the local one is the only
    # palette, so there is exactly one place the colours come from.
    gif += struct.pack("<HHBBB", w, h, 0x00, 0, 0)
    # Graphic Control Extension: transparency flag set, transparent index 252.
    gif += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x01, 0, CLEAR, 0)
    # Image descriptor with a 256-entry local colour table (size field 7).
    gif += struct.pack("<BHHHHB", 0x2C, 0, 0, w, h, 0x80 | 7)
    for i in range(256):
        gif += bytes(palette.get(i, (0, 0, 0)))
    gif.append(8)
    data = lzw_encode([v for row in img for v in row], 8)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        gif.append(len(chunk))
        gif += chunk
    gif.append(0)
    gif.append(0x3B)
    return bytes(gif)


# ---------------------------------------------------------------------------
# Pipe
# ---------------------------------------------------------------------------

PIPE_W, PIPE_H = 112, 547
CAP_H = 40
SHAFT_LEFT, SHAFT_RIGHT = 13, 99   # shaft spans x in [13, 99): 86 px, centred

PIPE_WHITE = (255, 255, 255)
PIPE_EDGE = (38, 82, 22)        # dark line that traces the pipe's outline
PIPE_GREEN = (112, 190, 48)     # main body colour
PIPE_LIGHT = (170, 232, 100)    # highlight stripe, light coming from the left
PIPE_SHADE = (78, 142, 34)      # shaded band on the right side


def pipe_column_colour(x, left, right):
    """Colour of one column of a green tube spanning [left, right)."""
    if x == left or x == right - 1:
        return PIPE_EDGE
    span = right - left
    t = (x - left) / span
    if 0.10 <= t < 0.22:
        return PIPE_LIGHT
    if t >= 0.80:
        return PIPE_SHADE
    return PIPE_GREEN


def draw_pipe():
    rows = []
    for y in range(PIPE_H):
        in_cap = y < CAP_H or y >= PIPE_H - CAP_H
        row = []
        for x in range(PIPE_W):
            if in_cap:
                # Caps are drawn as their own full-width tube with a rim line
                # top and bottom, so the joint with the shaft is visible.
                if y in (0, CAP_H - 1, PIPE_H - CAP_H, PIPE_H - 1):
                    row.append(PIPE_EDGE)
                else:
                    row.append(pipe_column_colour(x, 0, PIPE_W))
            elif SHAFT_LEFT <= x < SHAFT_RIGHT:
                row.append(pipe_column_colour(x, SHAFT_LEFT, SHAFT_RIGHT))
            else:
                row.append(PIPE_WHITE)
        rows.append(row)
    return rows


def find_imagemagick():
    """Locate ImageMagick's convert, not some other tool of the same name.

    Debian installs the real binary under a versioned name, so those are
    tried before a plain "convert", which may be a wrapper or a different
    program; whichever is used must say it is ImageMagick.
    """
    names = ["convert-im6.q16", "convert-im6", "magick", "convert"]
    for name in names:
        cand = shutil.which(name)
        if not cand:
            continue
        try:
            res = subprocess.run([cand, "-version"], capture_output=True,
                                 text=True, timeout=30)
        except OSError:
            continue
        if res.returncode == 0 and "ImageMagick" in res.stdout:
            return cand
    sys.exit("draw_sprites: ImageMagick's convert is needed to write pipe.jpg")


def fix_jfif(jpeg):
    """Make sure the file opens with JFIF 1.01 at 96 x 96 dpi.

    -strip removes metadata and ImageMagick's versions differ in what they
    write into APP0, so the header is rewritten here rather than trusted.
    """
    assert jpeg[:2] == b"\xFF\xD8", "not a JPEG"
    app0 = b"\xFF\xE0" + struct.pack(">H", 16) + b"JFIF\x00" + bytes([1, 1, 1]) \
        + struct.pack(">HH", 96, 96) + b"\x00\x00"
    rest = jpeg[2:]
    if rest[:2] == b"\xFF\xE0" and rest[4:9] == b"JFIF\x00":
        seglen = struct.unpack(">H", rest[2:4])[0]
        rest = rest[2 + seglen:]
    return b"\xFF\xD8" + app0 + rest


def encode_pipe_jpeg(rows):
    ppm = bytearray(b"P6\n%d %d\n255\n" % (PIPE_W, PIPE_H))
    for row in rows:
        for rgb in row:
            ppm += bytes(rgb)
    convert = find_imagemagick()
    cmd = [convert, "ppm:-", "-strip", "-sampling-factor", "2x2",
           "-interlace", "none", "-density", "96", "-units", "PixelsPerInch",
           "-quality", "92", "jpg:-"]
    res = subprocess.run(cmd, input=bytes(ppm), capture_output=True, check=True)
    return fix_jfif(res.stdout)


# ---------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------

def lzw_decode(data, min_code_size):
    clear = 1 << min_code_size
    eoi = clear + 1
    pos = 0
    bitbuf = 0
    bitcount = 0
    out = []
    width = min_code_size + 1
    table = None
    prev = None
    while True:
        while bitcount < width:
            if pos >= len(data):
                return out
            bitbuf |= data[pos] << bitcount
            pos += 1
            bitcount += 8
        code = bitbuf & ((1 << width) - 1)
        bitbuf >>= width
        bitcount -= width
        if code == clear:
            table = [[i] for i in range(clear)] + [None, None]
            width = min_code_size + 1
            prev = None
            continue
        if code == eoi:
            return out
        if prev is None:
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            table.append(prev + entry[:1])
        else:
            entry = prev + prev[:1]
            table.append(entry)
        out.extend(entry)
        prev = entry
        if len(table) == (1 << width) and width < 12:
            width += 1


def check_gif(path):
    data = open(path, "rb").read()
    assert data[:6] == b"GIF89a", "header"
    w, h, packed = struct.unpack("<HHB", data[6:11])
    assert (w, h) == (BIRD_W, BIRD_H), "screen size %dx%d" % (w, h)
    pos = 13
    if packed & 0x80:
        pos += 3 * (2 << (packed & 7))
    gce = None
    images = []
    while True:
        block = data[pos]
        if block == 0x3B:
            break
        if block == 0x21:
            label = data[pos + 1]
            pos += 2
            body = bytearray()
            while data[pos]:
                body += data[pos + 1:pos + 1 + data[pos]]
                pos += 1 + data[pos]
            pos += 1
            if label == 0xF9:
                gce = bytes(body)
        elif block == 0x2C:
            x, y, iw, ih, ipacked = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
            pos += 10
            assert ipacked & 0x80, "local colour table flag"
            entries = 2 << (ipacked & 7)
            assert entries == 256, "local colour table has %d entries" % entries
            lct = data[pos:pos + 3 * entries]
            pos += 3 * entries
            mcs = data[pos]
            pos += 1
            lzw = bytearray()
            while data[pos]:
                lzw += data[pos + 1:pos + 1 + data[pos]]
                pos += 1 + data[pos]
            pos += 1
            images.append((x, y, iw, ih, lct, lzw_decode(bytes(lzw), mcs), gce))
        else:
            raise AssertionError("unexpected block 0x%02X" % block)
    assert len(images) == 1, "%d frames" % len(images)
    x, y, iw, ih, lct, pixels, img_gce = images[0]
    assert (x, y, iw, ih) == (0, 0, BIRD_W, BIRD_H), "image rect"
    assert img_gce is not None and img_gce[0] & 1 and img_gce[3] == CLEAR, "GCE"
    assert tuple(lct[3 * WHITE:3 * WHITE + 3]) == (255, 255, 255), "index 251"
    assert len(pixels) == BIRD_W * BIRD_H, "pixel count %d" % len(pixels)
    assert CLEAR not in pixels, "a pixel uses the transparent index"
    assert pixels == [v for row in draw_bird() for v in row], "pixels differ"
    used = sorted(set(pixels))
    print("bird.gif ok: %dx%d, %d bytes, one frame, 256-entry local palette, "
          "transparent index %d unused, indices used %s"
          % (iw, ih, len(data), CLEAR, used))


def check_jpeg(path):
    data = open(path, "rb").read()
    assert data[:2] == b"\xFF\xD8", "SOI"
    pos = 2
    app0 = sof = None
    while pos < len(data):
        assert data[pos] == 0xFF, "marker at %d" % pos
        marker = data[pos + 1]
        if marker == 0xDA:
            break
        seglen = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        seg = data[pos + 4:pos + 2 + seglen]
        if marker == 0xE0 and seg[:5] == b"JFIF\x00" and app0 is None:
            app0 = seg
        if 0xC1 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            raise AssertionError("non-baseline frame marker FF%02X" % marker)
        if marker == 0xC0:
            sof = seg
        pos += 2 + seglen
    assert app0 is not None, "JFIF APP0"
    assert data[2:4] == b"\xFF\xE0", "APP0 first"
    assert app0[5:7] == b"\x01\x01", "JFIF version %d.%02d" % (app0[5], app0[6])
    units = app0[7]
    xd, yd = struct.unpack(">HH", app0[8:12])
    assert (units, xd, yd) == (1, 96, 96), "density"
    assert sof is not None, "SOF0"
    prec, h, w, ncomp = struct.unpack(">BHHB", sof[:6])
    assert (prec, w, h, ncomp) == (8, PIPE_W, PIPE_H, 3), "SOF0 fields"
    samp = [sof[6 + 3 * i + 1] for i in range(3)]
    assert samp == [0x22, 0x11, 0x11], "sampling %s" % samp
    print("pipe.jpg ok: baseline SOF0 %dx%d, 3 components, sampling %s, "
          "JFIF 1.01, 96x96 dpi, %d bytes"
          % (w, h, " ".join("%02X" % s for s in samp), len(data)))


def main():
    if "--check" not in sys.argv[1:]:
        with open(BIRD_PATH, "wb") as f:
            f.write(encode_gif(draw_bird(), BIRD_PALETTE))
        with open(PIPE_PATH, "wb") as f:
            f.write(encode_pipe_jpeg(draw_pipe()))
    check_gif(BIRD_PATH)
    check_jpeg(PIPE_PATH)


if __name__ == "__main__":
    main()
