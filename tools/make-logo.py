#!/usr/bin/env python3
"""Draws the application logo and its mask as 128 x 128 PNG files."""
import math, struct, sys, zlib

SIZE = 128

def png(path, pixels, mode):
    # mode 6: RGBA, mode 0: grey
    raw = b''.join(b'\x00' + bytes(row) for row in pixels)
    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, mode, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))

def coverage(x, y):
    # a rounded square
    r, m = 26, 4
    cx = min(max(x, m + r), SIZE - m - r)
    cy = min(max(y, m + r), SIZE - m - r)
    d = math.hypot(x - cx, y - cy)
    return max(0.0, min(1.0, r - d + 0.5))

logo, mask = [], []
for y in range(SIZE):
    row, mrow = [], []
    for x in range(SIZE):
        a = coverage(x + 0.5, y + 0.5)
        t = y / SIZE
        r, g, b = int(28 + 30 * t), int(94 + 40 * t), int(160 + 50 * t)
        # a white open ring (the "C") and a dot: an address card's person
        d = math.hypot(x - 64, y - 64)
        ang = math.degrees(math.atan2(y - 64, x - 64))
        if 30 <= d <= 42 and not (-40 < ang < 40):
            r, g, b = 250, 250, 250
        if math.hypot(x - 64, y - 58) <= 10 or (d <= 26 and y > 70 and abs(x - 64) < 20 - (y - 70) * 0.2):
            r, g, b = 255, 214, 102
        row += [r, g, b, int(255 * a)]
        mrow.append(int(255 * a))
    logo.append(row)
    mask.append(mrow)

png(sys.argv[1], logo, 6)
png(sys.argv[2], mask, 0)
