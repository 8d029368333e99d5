#!/usr/bin/env python3
"""Draws the application icon: a turtle carrying a new disc on its shell.

Writes zelvo_icon.png beside this script: 32 x 32 pixels, 8 bits per pixel
with a 256-entry palette (entry 0 is transparent); and the same image as
zelvo_icon.ico, the Windows program's icon resource: one 32 x 32 image of
256 colours with its transparency mask.  Run it again after changing the
drawing; both files are kept in the repository.
"""
import math
import os
import struct
import zlib

SIZE = 32
TRANSPARENT = (0, 0, 0)


def colour_at(x, y):
    """The colour of pixel (x, y), or None where the icon is transparent."""
    cx, cy = x + 0.5, y + 0.5
    # Shell: an ellipse, dark rim, lighter plates inside.
    sx, sy = (cx - 15.5) / 11.5, (cy - 15.0) / 9.0
    shell = sx * sx + sy * sy
    if shell <= 1.0:
        if shell > 0.78:
            return (24, 92, 40)
        # A disc in the middle of the shell: the converted collection.
        d = math.hypot(cx - 15.5, cy - 15.0)
        if d <= 1.4:
            return (40, 40, 48)
        if d <= 5.2:
            shade = int(200 + 40 * math.cos(math.atan2(cy - 15.0, cx - 15.5) * 2))
            return (shade, shade, min(255, shade + 15))
        if d <= 6.0:
            return (90, 90, 110)
        plate = (int(cx) // 4 + int(cy) // 4) % 2
        return (70, 160, 70) if plate else (96, 184, 80)
    # Head, to the right, with one eye.
    hx, hy = (cx - 28.0) / 3.6, (cy - 14.0) / 3.0
    if hx * hx + hy * hy <= 1.0:
        if math.hypot(cx - 29.0, cy - 13.0) <= 0.9:
            return (10, 10, 10)
        return (150, 200, 110)
    # Four legs and a tail.
    for lx, ly in ((8.0, 23.5), (23.0, 23.5), (8.5, 6.5), (22.5, 6.5)):
        if ((cx - lx) / 2.6) ** 2 + ((cy - ly) / 2.2) ** 2 <= 1.0:
            return (150, 200, 110)
    if 2.0 <= cx <= 5.0 and abs(cy - 16.0) <= (cx - 2.0) * 0.5:
        return (150, 200, 110)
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


def main():
    rows, palette = draw()
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in (("zelvo_icon.png", png(rows, palette)), ("zelvo_icon.ico", ico(rows, palette))):
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
