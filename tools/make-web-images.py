#!/usr/bin/env python3
"""Draws the web site's images (tab and label pieces, buttons, link and task
icons, the page background) into the folder given as the first argument.

Pure Python: shapes are sampled 4 x 4 per pixel for smooth edges; PNG files
keep their alpha channel, GIF files get one transparent colour and their
soft edges blended onto white, the page colour behind them.
"""
import math, os, struct, sys, zlib

SS = 4  # samples per pixel and axis


# ------------------------------------------------------------------ canvas

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]

    def paint(self, inside, colour):
        """Composites colour(x, y) -> (r, g, b[, a]) wherever inside(x, y) holds."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                c = colour(x + 0.5, y + 0.5)
                a = hits / (SS * SS) * (c[3] if len(c) > 3 else 1.0)
                r0, g0, b0, a0 = self.px[y][x]
                na = a + a0 * (1 - a)
                if na <= 0:
                    continue
                mix = lambda s, d: (s * a + d * a0 * (1 - a)) / na
                self.px[y][x] = (mix(c[0], r0), mix(c[1], g0), mix(c[2], b0), na)


def lerp(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def vgradient(stops, h):
    """Colour by height: stops are (fraction, colour) pairs."""
    def colour(x, y):
        t = y / h
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t <= t1:
                return lerp(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0)
        return stops[-1][1]
    return colour


def solid(c):
    return lambda x, y: c


def everywhere(x, y):
    return True


def rounded_rect(x0, y0, x1, y1, r, corners='tl tr bl br'):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        for name, cx, cy in (('tl', x0 + r, y0 + r), ('tr', x1 - r, y0 + r),
                             ('bl', x0 + r, y1 - r), ('br', x1 - r, y1 - r)):
            if name not in corners:
                continue
            if ((x < cx) if name[1] == 'l' else (x > cx)) and ((y < cy) if name[0] == 't' else (y > cy)):
                return math.hypot(x - cx, y - cy) <= r
        return True
    return inside


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def stroke(points, width):
    """A polyline of the given width with round joints."""
    def inside(x, y):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            if math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2:
                return True
        return False
    return inside


def ring(inner, outer):
    return lambda x, y: outer(x, y) and not inner(x, y)


# ------------------------------------------------------------------ files

def write_png(path, canvas):
    raw = b''
    for row in canvas.px:
        raw += b'\x00' + bytes(int(round(v)) for p in row
                              for v in (p[0], p[1], p[2], p[3] * 255))
    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', canvas.w, canvas.h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def write_gif(path, canvas):
    # One transparent index; partly covered pixels are blended onto white.
    rows = []
    for row in canvas.px:
        out = []
        for r, g, b, a in row:
            if a < 0.35:
                out.append(None)
            else:
                out.append(tuple(int(round(c * a + 255 * (1 - a))) for c in (r, g, b)))
        rows.append(out)
    step = 1
    while True:
        colours = sorted({tuple(min(255, (c // step) * step) for c in p) for row in rows for p in row if p})
        if len(colours) <= 255:
            break
        step *= 2
    index = {c: i + 1 for i, c in enumerate(colours)}  # 0 is transparent
    pixels = [0 if p is None else index[tuple(min(255, (c // step) * step) for c in p)]
              for row in rows for p in row]
    palette = [(255, 255, 255)] + colours + [(0, 0, 0)] * (255 - len(colours))

    # LZW with a clear code before the table could grow past 9-bit codes:
    # every decoder reads that the same way, and the images are tiny.
    min_size = 8
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes = []
    for i, p in enumerate(pixels):
        if i % 250 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    bits, nbits, data = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += min_size + 1
        while nbits >= 8:
            data.append(bits & 0xff)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xff)

    out = bytearray(b'GIF89a')
    out += struct.pack('<HHBBB', canvas.w, canvas.h, 0xf7, 0, 0)
    for c in palette:
        out += bytes(c)
    out += b'\x21\xf9\x04\x01\x00\x00\x00\x00'  # transparency on index 0
    out += b'\x2c' + struct.pack('<HHHHB', 0, 0, canvas.w, canvas.h, 0)
    out.append(min_size)
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out.append(len(block))
        out += block
    out += b'\x00\x3b'
    with open(path, 'wb') as f:
        f.write(out)


# ------------------------------------------------------------------ the images

SEA = (80, 126, 229)       # the heads of portlets and sidebars
SEA_DARK = (52, 92, 178)
LINE = (138, 156, 186)     # borders of tabs and labels


def tab_piece(w, part, selected):
    """A 24 px high piece of a navigation tab: 'left', 'center' or 'right'."""
    h = 24
    c = Canvas(w, h)
    if selected:
        fill = vgradient([(0, (196, 220, 252)), (0.5, (150, 188, 243)), (0.52, (124, 168, 238)), (1, (160, 196, 246))], h)
    else:
        fill = vgradient([(0, (250, 251, 253)), (0.5, (232, 237, 245)), (0.52, (222, 229, 240)), (1, (236, 241, 248))], h)
    border = SEA_DARK if selected else LINE
    r = 7
    if part == 'left':
        outer = rounded_rect(1, 1, w + 1, h, r, 'tl')
        inner = rounded_rect(2, 2, w + 1, h, r - 1, 'tl')
    elif part == 'right':
        outer = rounded_rect(-1, 1, w - 1, h, r, 'tr')
        inner = rounded_rect(-1, 2, w - 2, h, r - 1, 'tr')
    else:
        outer = rounded_rect(-1, 1, w + 1, h, 0, '')
        inner = rounded_rect(-1, 2, w + 1, h, 0, '')
    c.paint(outer, solid(border))
    c.paint(inner, fill)
    return c


def label_piece(w, part):
    """A 15 px high piece of the pill that carries the user label."""
    h = 15
    c = Canvas(w, h)
    fill = vgradient([(0, (236, 242, 252)), (1, (190, 208, 238))], h)
    r = 7.5
    if part == 'left':
        outer = lambda x, y: (x >= r and 0 <= y < h) or circle(r, r, r)(x, y)
        inner = lambda x, y: (x >= r and 1 <= y < h - 1) or circle(r, r, r - 1)(x, y)
    elif part == 'right':
        outer = lambda x, y: (x <= w - r and 0 <= y < h) or circle(w - r, r, r)(x, y)
        inner = lambda x, y: (x <= w - r and 1 <= y < h - 1) or circle(w - r, r, r - 1)(x, y)
    else:
        outer = everywhere
        inner = lambda x, y: 1 <= y < h - 1
    c.paint(outer, solid(LINE))
    c.paint(inner, fill)
    return c


def button_piece(w, part):
    """A 24 px high piece of the square button."""
    h = 24
    c = Canvas(w, h)
    fill = vgradient([(0, (255, 255, 255)), (0.5, (241, 243, 246)), (0.52, (228, 232, 238)), (1, (246, 248, 251))], h)
    r = 4
    if part == 'left':
        outer = rounded_rect(0, 0, w + r + 1, h, r)
        inner = rounded_rect(1, 1, w + r + 1, h - 1, r - 1)
    elif part == 'right':
        outer = rounded_rect(-r - 1, 0, w, h, r)
        inner = rounded_rect(-r - 1, 1, w - 1, h - 1, r - 1)
    else:
        outer = everywhere
        inner = lambda x, y: 1 <= y < h - 1
    c.paint(outer, solid((128, 138, 156)))
    c.paint(inner, fill)
    return c


def column_header():
    c = Canvas(8, 15)
    c.paint(everywhere, vgradient([(0, (255, 255, 255)), (1, (224, 229, 237))], 15))
    c.paint(lambda x, y: y >= 14, solid((170, 176, 186)))
    return c


def background():
    c = Canvas(16, 160)
    c.paint(everywhere, vgradient([(0, (186, 211, 246)), (0.35, (226, 237, 251)), (1, (255, 255, 255))], 160))
    return c


def link_icon():
    c = Canvas(14, 14)
    c.paint(circle(7, 7, 6.5), vgradient([(0, (130, 168, 240)), (1, SEA_DARK)], 14))
    c.paint(stroke([(5.5, 4), (8.8, 7), (5.5, 10)], 1.8), solid((255, 255, 255)))
    return c


def external_icon():
    c = Canvas(16, 14)
    c.paint(ring(rounded_rect(2.5, 4.5, 10.5, 12.5, 1), rounded_rect(1, 3, 12, 14, 2)), solid(SEA_DARK))
    c.paint(stroke([(7, 8), (14, 1)], 1.7), solid(SEA))
    c.paint(polygon([(9.5, 0.5), (15.5, 0.5), (15.5, 6.5)]), solid(SEA))
    return c


def show_icon():
    c = Canvas(16, 16)
    c.paint(circle(8, 8, 7.5), vgradient([(0, (130, 168, 240)), (1, SEA_DARK)], 16))
    c.paint(ring(rounded_rect(5, 6, 11, 11.5, 0.5), rounded_rect(3.8, 4.6, 12.2, 12.7, 1)), solid((255, 255, 255)))
    c.paint(rounded_rect(3.8, 4.6, 12.2, 6.2, 0.5, ''), solid((255, 255, 255)))
    return c


def arrow_icon(direction, count, colour):
    """Severity: count triangles pointing up (1) or down (-1); 0 count: both ways."""
    c = Canvas(16, 16)
    dark = tuple(v * 0.7 for v in colour)
    fill = vgradient([(0, lerp(colour, (255, 255, 255), 0.35)), (1, colour)], 16)

    def triangle(top, height, up):
        if up:
            pts = [(8, top), (14, top + height), (2, top + height)]
        else:
            pts = [(2, top), (14, top), (8, top + height)]
        c.paint(polygon(pts), solid(dark))
        shrink = [(x + (8 - x) * 0.18, y + ((top + height / 2) - y) * 0.18) for x, y in pts]
        c.paint(polygon(shrink), fill)

    if count == 0:
        triangle(1, 6.5, True)
        triangle(8.5, 6.5, False)
    elif count == 1:
        triangle(3.5, 9, direction > 0)
    else:
        triangle(1, 7, direction > 0)
        triangle(8, 7, direction > 0)
    return c


IMAGES = {
    'background.gif': background,
    'circle.png': link_icon,
    'external.png': external_icon,
    'tabupleft.gif': lambda: tab_piece(10, 'left', False),
    'tabupcenter.gif': lambda: tab_piece(8, 'center', False),
    'tabupright.gif': lambda: tab_piece(10, 'right', False),
    'tabdownleft.gif': lambda: tab_piece(10, 'left', True),
    'tabdowncenter.gif': lambda: tab_piece(8, 'center', True),
    'tabdownright.gif': lambda: tab_piece(10, 'right', True),
    'userlabelleft.gif': lambda: label_piece(7, 'left'),
    'userlabelbackground.gif': lambda: label_piece(8, 'center'),
    'userlabelright.gif': lambda: label_piece(7, 'right'),
    'columnheaderup.gif': column_header,
    'aquasquareleft.gif': lambda: button_piece(9, 'left'),
    'aquasquaremiddle.gif': lambda: button_piece(8, 'middle'),
    'aquasquareright.gif': lambda: button_piece(9, 'right'),
    'up2.png': lambda: arrow_icon(1, 2, (214, 58, 46)),
    'up1.png': lambda: arrow_icon(1, 1, (236, 142, 36)),
    'updown.png': lambda: arrow_icon(0, 0, (140, 146, 156)),
    'down1.png': lambda: arrow_icon(-1, 1, (72, 132, 220)),
    'down2.png': lambda: arrow_icon(-1, 2, (52, 160, 96)),
    'circleshow.png': show_icon,
}

if __name__ == '__main__':
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, draw in sorted(IMAGES.items()):
        canvas = draw()
        (write_gif if name.endswith('.gif') else write_png)(os.path.join(folder, name), canvas)
