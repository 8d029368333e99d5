#!/usr/bin/env python3
"""Draws the application icon: a turtle carrying a new disc on its shell.

Writes zelvo_icon.png beside this script: 32 x 32 pixels, 8 bits per pixel
with a 256-entry palette (entry 0 is transparent); and the same image as
zelvo_icon.ico, the Windows program's icon resource: one 32 x 32 image of
256 colours with its transparency mask.  These two are the window's own.

For the desktop's icon theme it writes the same drawing at the other sizes
of the hicolor theme, smoothed (RGBA PNGs, each pixel the mean of a grid of
samples), and as a scalable SVG of the same shapes, into
packaging/icons/hicolor/SIZE/apps/zelvo-convertor.{png,svg}.  Run it again
after changing the drawing; all the files are kept in the repository.
"""
import math
import os
import struct
import zlib

SIZE = 32
TRANSPARENT = (0, 0, 0)


THEME_SIZES = (16, 24, 48, 64, 128, 256)  # 32 is zelvo_icon.png itself
SAMPLES = 4  # per pixel and direction, at the theme's sizes

SHELL = (15.5, 15.0, 11.5, 9.0)  # centre and radii
PLATES_INSIDE = 0.78  # of the shell's ellipse (squared), inside its rim
HEAD = (28.0, 14.0, 3.6, 3.0)
EYE_AT, EYE_R = (29.0, 13.0), 0.9
LEGS = ((8.0, 23.5), (23.0, 23.5), (8.5, 6.5), (22.5, 6.5))
LEG_R = (2.6, 2.2)
HUB_R, DISC_R, RING_R = 1.4, 5.2, 6.0
RIM, HUB, RING = (24, 92, 40), (40, 40, 48), (90, 90, 110)
PLATES = ((96, 184, 80), (70, 160, 70))  # the plate of an even and an odd square
SKIN, EYE = (150, 200, 110), (10, 10, 10)


def disc_shade(angle):
    """The disc's colour at an angle around its centre: light to the sides."""
    shade = int(200 + 40 * math.cos(angle * 2))
    return (shade, shade, min(255, shade + 15))


def colour_at(x, y):
    """The colour of pixel (x, y), or None where the icon is transparent."""
    return colour_at_point(x + 0.5, y + 0.5)


def colour_at_point(cx, cy):
    """The colour at point (cx, cy) of the 32 x 32 drawing, or None."""
    # Shell: an ellipse, dark rim, lighter plates inside.
    scx, scy, srx, sry = SHELL
    sx, sy = (cx - scx) / srx, (cy - scy) / sry
    shell = sx * sx + sy * sy
    if shell <= 1.0:
        if shell > PLATES_INSIDE:
            return RIM
        # A disc in the middle of the shell: the converted collection.
        d = math.hypot(cx - scx, cy - scy)
        if d <= HUB_R:
            return HUB
        if d <= DISC_R:
            return disc_shade(math.atan2(cy - scy, cx - scx))
        if d <= RING_R:
            return RING
        return PLATES[(int(cx) // 4 + int(cy) // 4) % 2]
    # Head, to the right, with one eye.
    hx, hy = (cx - HEAD[0]) / HEAD[2], (cy - HEAD[1]) / HEAD[3]
    if hx * hx + hy * hy <= 1.0:
        if math.hypot(cx - EYE_AT[0], cy - EYE_AT[1]) <= EYE_R:
            return EYE
        return SKIN
    # Four legs and a tail.
    for lx, ly in LEGS:
        if ((cx - lx) / LEG_R[0]) ** 2 + ((cy - ly) / LEG_R[1]) ** 2 <= 1.0:
            return SKIN
    if 2.0 <= cx <= 5.0 and abs(cy - 16.0) <= (cx - 2.0) * 0.5:
        return SKIN
    return None


def draw():
    """The image as rows of palette indices, and the 256-entry palette."""
    palette = [TRANSPARENT]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = colour_at(x, y)
            if c is None:
                row.append(0)
                continue
            if c not in palette:
                palette.append(c)
            row.append(palette.index(c))
        rows.append(row)
    assert len(palette) <= 256, len(palette)
    palette += [TRANSPARENT] * (256 - len(palette))
    return rows, palette


def png(rows, palette):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
    data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    data += chunk(b"tRNS", b"\x00")
    data += chunk(b"IDAT", zlib.compress(b"".join(bytes([0] + row) for row in rows), 9))
    data += chunk(b"IEND", b"")
    return data


def ico(rows, palette):
    """An icon file of one device-independent bitmap: header, palette, the
    colour rows and the mask rows (1 = transparent), both bottom-up."""
    colours = b"".join(bytes(row) for row in reversed(rows))
    mask = b""
    for row in reversed(rows):
        bits = 0
        for index in row:
            bits = (bits << 1) | (1 if index == 0 else 0)
        mask += struct.pack(">I", bits)  # 32 pixels: one 4-byte row
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0, len(colours) + len(mask),
                         0, 0, 256, 0)
    rgbquads = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    image = header + rgbquads + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


def smooth_rows(size):
    """The drawing at size x size pixels as RGBA rows: each pixel the mean
    of SAMPLES x SAMPLES points of the drawing, its coverage the alpha."""
    scale = 32.0 / size
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = g = b = n = 0
            for j in range(SAMPLES):
                for i in range(SAMPLES):
                    c = colour_at_point((x + (i + 0.5) / SAMPLES) * scale,
                                        (y + (j + 0.5) / SAMPLES) * scale)
                    if c is not None:
                        r, g, b, n = r + c[0], g + c[1], b + c[2], n + 1
            if n == 0:
                row += bytes(4)
            else:
                row += bytes((r // n, g // n, b // n, n * 255 // (SAMPLES * SAMPLES)))
        rows.append(bytes(row))
    return rows


def rgba_png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(b"\x00" + row for row in rows), 9))
    data += chunk(b"IEND", b"")
    return data


def svg():
    """The same shapes as colour_at_point, painted from the bottom up: tail,
    legs, head and eye under the shell; the disc's shading in wedges."""
    def rgb(c):
        return "#%02x%02x%02x" % c

    scx, scy, srx, sry = SHELL
    inside = math.sqrt(PLATES_INSIDE)
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
        "<title>Zelvo Convertor</title>",
        "<defs>",
        '<pattern id="plates" width="8" height="8" patternUnits="userSpaceOnUse">',
        '<rect width="8" height="8" fill="%s"/>' % rgb(PLATES[0]),
        '<rect x="4" width="4" height="4" fill="%s"/>' % rgb(PLATES[1]),
        '<rect y="4" width="4" height="4" fill="%s"/>' % rgb(PLATES[1]),
        "</pattern>",
        "</defs>",
        '<path d="M2 16 L5 14.5 L5 17.5 Z" fill="%s"/>' % rgb(SKIN),
    ]
    for lx, ly in LEGS:
        parts.append('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s"/>'
                     % (lx, ly, LEG_R[0], LEG_R[1], rgb(SKIN)))
    parts.append('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s"/>'
                 % (HEAD[0], HEAD[1], HEAD[2], HEAD[3], rgb(SKIN)))
    parts.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>'
                 % (EYE_AT[0], EYE_AT[1], EYE_R, rgb(EYE)))
    parts.append('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s"/>'
                 % (scx, scy, srx, sry, rgb(RIM)))
    parts.append('<ellipse cx="%g" cy="%g" rx="%.4f" ry="%.4f" fill="url(#plates)"/>'
                 % (scx, scy, srx * inside, sry * inside))
    parts.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (scx, scy, RING_R, rgb(RING)))
    wedges = 48
    for k in range(wedges):
        a0, a1 = 2 * math.pi * k / wedges, 2 * math.pi * (k + 1) / wedges
        parts.append(
            '<path d="M%g %g L%.4f %.4f A%g %g 0 0 1 %.4f %.4f Z" fill="%s"/>'
            % (scx, scy, scx + DISC_R * math.cos(a0), scy + DISC_R * math.sin(a0), DISC_R,
               DISC_R, scx + DISC_R * math.cos(a1), scy + DISC_R * math.sin(a1),
               rgb(disc_shade((a0 + a1) / 2))))
    parts.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (scx, scy, HUB_R, rgb(HUB)))
    parts.append("</svg>")
    return ("\n".join(parts) + "\n").encode("ascii")


def main():
    rows, palette = draw()
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in (("zelvo_icon.png", png(rows, palette)), ("zelvo_icon.ico", ico(rows, palette))):
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
    theme = os.path.join(here, "..", "packaging", "icons", "hicolor")
    outputs = [("%dx%d" % (n, n), "zelvo-convertor.png", rgba_png(n, smooth_rows(n)))
               for n in THEME_SIZES]
    outputs.append(("scalable", "zelvo-convertor.svg", svg()))
    for size, name, data in outputs:
        folder = os.path.join(theme, size, "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
