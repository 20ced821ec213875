#!/usr/bin/env python3
"""Reads window captures made with xwd and compares them with the skin sheet (a 24-bit BMP).

    xwd_check.py count CAPTURE X Y W H COLOUR      pixels near COLOUR (RRGGBB, or "lit" for any
                                                   pixel that is not black)
    xwd_check.py differ CAPTURE1 CAPTURE2 X Y W H  pixels that differ between two captures
    xwd_check.py sprite CAPTURE X Y SHEET SX SY W H  pixels of the capture at (X, Y) that differ
                                                   from the sheet's rectangle (SX, SY, W, H)
    xwd_check.py clock CAPTURE SHEET               the elapsed seconds the time digits show (-1 when
                                                   a digit is not one of the sheet's)
Each prints one number.
"""
import struct
import sys

TOLERANCE = 24  # per channel, for anti-aliased text whose core is the exact colour


class Image:
    def __init__(self, width, height, pixel):
        self.width, self.height, self._pixel = width, height, pixel

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        return self._pixel(x, y)


def mask_shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _class, red_mask, green_mask, blue_mask, _bits_rgb,
     _entries, ncolours) = fields[:20]
    if bits_per_pixel not in (24, 32):
        raise SystemExit("%s: %d bits per pixel is not handled" % (path, bits_per_pixel))
    start = header_size + 12 * ncolours
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    masks = [(m, mask_shift(m)) for m in (red_mask, green_mask, blue_mask)]

    def pixel(x, y):
        at = start + y * bytes_per_line + x * step
        v = int.from_bytes(data[at:at + step], order)
        return tuple((v & m) >> s for m, s in masks)

    return Image(width, height, pixel)


def read_bmp(path):
    data = open(path, "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    bits = struct.unpack("<H", data[28:30])[0]
    if bits != 24:
        raise SystemExit("%s: only 24-bit sheets are handled" % path)
    row = (width * 3 + 3) & ~3
    bottom_up = height > 0
    height = abs(height)

    def pixel(x, y):
        line = height - 1 - y if bottom_up else y
        at = offset + line * row + x * 3
        b, g, r = data[at:at + 3]
        return (r, g, b)

    return Image(width, height, pixel)


def near(p, colour):
    if p is None:
        return False
    if colour == "lit":
        return p != (0, 0, 0)
    want = (int(colour[0:2], 16), int(colour[2:4], 16), int(colour[4:6], 16))
    return all(abs(a - b) <= TOLERANCE for a, b in zip(p, want))


def box(x, y, w, h):
    for dy in range(h):
        for dx in range(w):
            yield x + dx, y + dy


def sprite_mismatches(capture, x, y, sheet, sx, sy, w, h):
    return sum(1 for dx, dy in box(0, 0, w, h) if capture.rgb(x + dx, y + dy) != sheet.rgb(sx + dx, sy + dy))


# Time display: the digits of minutes and seconds, and the digit strip of the sheet.
DIGIT_PLACES = (28, 39, 57, 68)
DIGIT_Y = 193


def shown_digit(capture, sheet, x):
    for d in range(10):
        if sprite_mismatches(capture, x, DIGIT_Y, sheet, 320, 14 * d, 9, 14) == 0:
            return d
    return None


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "count":
        image = read_xwd(args[0])
        x, y, w, h = map(int, args[1:5])
        print(sum(1 for px, py in box(x, y, w, h) if near(image.rgb(px, py), args[5])))
    elif command == "differ":
        a, b = read_xwd(args[0]), read_xwd(args[1])
        x, y, w, h = map(int, args[2:6])
        print(sum(1 for px, py in box(x, y, w, h) if a.rgb(px, py) != b.rgb(px, py)))
    elif command == "sprite":
        capture, sheet = read_xwd(args[0]), read_bmp(args[3])
        x, y = int(args[1]), int(args[2])
        print(sprite_mismatches(capture, x, y, sheet, *map(int, args[4:8])))
    elif command == "clock":
        capture, sheet = read_xwd(args[0]), read_bmp(args[1])
        digits = [shown_digit(capture, sheet, x) for x in DIGIT_PLACES]
        if None in digits:
            print(-1)
        else:
            print((digits[0] * 10 + digits[1]) * 60 + digits[2] * 10 + digits[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
