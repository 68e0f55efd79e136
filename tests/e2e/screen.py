#!/usr/bin/env python3
"""Reads the X screen of $DISPLAY through Xlib, faster than ImageMagick's import:

    screen.py colour X Y     the mean colour of the 3 x 3 pixels around X, Y as rrggbb
    screen.py picture FILE   the whole screen as a PNG file
    screen.py serve          the same commands, and "summary SETTINGS_FILE" (see
                             settings_summary.py), one per line from standard input;
                             each answer ends with a line holding a single "."
                             (a session keeps one of these running: starting Python
                             for every look at the screen costs too much time)
"""
import ctypes
import os
import struct
import sys
import zlib


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_connection = None


def connect():
    global _connection
    if _connection is not None:
        return _connection
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XDisplayWidth.argtypes = xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open display %s" % os.environ.get("DISPLAY"))
    xlib.XDestroyImage = None
    xlib.XFree.argtypes = [ctypes.c_void_p]
    _connection = (xlib, display)
    return _connection


def grab(x, y, width, height):
    """The pixels of a rectangle of the root window as rows of (r, g, b) bytes."""
    xlib, display = connect()
    if width <= 0:
        width, height = xlib.XDisplayWidth(display, 0), xlib.XDisplayHeight(display, 0)
    image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, width, height, 0xFFFFFFFF, 2)
    if not image:
        sys.exit("cannot read the screen at %d,%d" % (x, y))
    im = image.contents
    if im.bits_per_pixel != 32:
        sys.exit("unexpected screen format: %d bits per pixel" % im.bits_per_pixel)
    raw = ctypes.string_at(im.data, im.bytes_per_line * height)
    rows = []
    for r in range(height):
        line = raw[r * im.bytes_per_line: r * im.bytes_per_line + 4 * width]
        # Little-endian 32-bit pixels: blue, green, red, unused.
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(bytes(rgb))
    xlib.XFree(im.data)
    xlib.XFree(image)
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    body = zlib.compress(b"".join(b"\0" + row for row in rows), 1)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", body) + chunk(b"IEND", b""))


def colour(x, y):
    _, _, rows = grab(x - 1, y - 1, 3, 3)
    sums = [sum(row[c::3][i] for row in rows for i in range(3)) for c in range(3)]
    return "%02x%02x%02x" % tuple((s + 4) // 9 for s in sums)


def main(argv):
    if len(argv) == 4 and argv[1] == "colour":
        print(colour(int(argv[2]), int(argv[3])))
        return 0
    if len(argv) == 3 and argv[1] == "picture":
        write_png(argv[2], *grab(0, 0, 0, 0))
        return 0
    if len(argv) == 2 and argv[1] == "serve":
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import settings_summary
        for line in sys.stdin:
            words = line.split()
            try:
                if len(words) == 3 and words[0] == "colour":
                    print(colour(int(words[1]), int(words[2])))
                elif len(words) == 2 and words[0] == "picture":
                    write_png(words[1], *grab(0, 0, 0, 0))
                elif len(words) >= 2 and words[0] == "summary":
                    settings_summary.main(line.split(None, 1)[1].strip())
            except Exception as error:  # an answer is owed whatever happens
                print("error: %s" % error, file=sys.stderr)
            print(".", flush=True)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
