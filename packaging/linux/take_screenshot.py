#!/usr/bin/env python3
"""Takes the store screenshot from the real game: packaging/linux/screenshot.png.

Starts a private X server (Xvfb), starts the given build of the game on it,
finds its window (xdotool), and while the bird is still in flight between the
pipes reads the window's pixels back with Xlib's XGetImage. The PNG is written with the icon script's encoder, so nothing but
the standard library, Xvfb, xdotool and libX11 is needed. Its output is
committed; run it again when the game's look changes.

Usage, from the repository root:
    python3 packaging/linux/take_screenshot.py build/default/quillow
"""

import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "assets"))
import draw_icons  # noqa: E402  (for its PNG encoder)

# The moment of the picture, in seconds after the window appears: the bird has
# fallen a little and the pipes have come nearer, and nothing has been hit yet.
PICTURE_S = 0.9


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels need.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def grab(display_name, window):
    """The window's pixels as rows of RGBA tuples (24-bit TrueColor, 32 bits a pixel)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(width),
                     ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
    all_planes, z_pixmap = 0xFFFFFFFF, 2
    image = x11.XGetImage(display, window, 0, 0, width.value, height.value, all_planes, z_pixmap).contents
    if image.bits_per_pixel != 32 or image.byte_order != 0:
        sys.exit("take_screenshot: expected 32-bit pixels in LSB first order")
    rows = []
    for row in range(image.height):
        line = ctypes.string_at(ctypes.addressof(image.data.contents) + row * image.bytes_per_line, image.width * 4)
        rows.append([(line[i + 2], line[i + 1], line[i], 255) for i in range(0, len(line), 4)])
    x11.XDestroyImage(ctypes.pointer(image))
    x11.XCloseDisplay(display)
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryFile() as display_file:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_file.fileno()), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(display_file.fileno(),), stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                display_file.seek(0)
                number = display_file.read().strip()
                if number:
                    break
                time.sleep(0.1)
            env = dict(os.environ, DISPLAY=":" + number.decode())
            env.pop("WAYLAND_DISPLAY", None)
            game = subprocess.Popen([program], env=env)
            try:
                window = int(subprocess.check_output(["xdotool", "search", "--sync", "--name", "^Quillow$"],
                                                     env=env).split()[0])
                time.sleep(PICTURE_S)
                rows = grab(env["DISPLAY"], window)
            finally:
                game.terminate()
                game.wait()
        finally:
            xvfb.terminate()
            xvfb.wait()
    path = os.path.join(HERE, "screenshot.png")
    with open(path, "wb") as out:
        out.write(draw_icons.encode_png(rows))
    print(f"wrote {os.path.relpath(path)}: {len(rows[0])}x{len(rows)}")


if __name__ == "__main__":
    main()
