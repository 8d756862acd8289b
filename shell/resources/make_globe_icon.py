# Writes globe.ico, the application icon: a 32x32 globe as a 16-colour and a 256-colour bitmap;
# and the same 256-colour globe as PNGs for the Linux desktop's icon theme, at 32x32 and
# doubled to 64x64.
#
# Run with: /usr/bin/python3 make_globe_icon.py   (writes the files next to this script)
# The icon's images are classic DIBs (not PNG) with an AND mask so that old shells,
# windres and every icon API read them. Output is byte-for-byte reproducible.

import math
import os
import struct
import zlib

SIZE = 32
CENTRE = 15.5
RADIUS = 15.2

# Land masses as seen from above the Atlantic; '#' is land, anything else is sea.
# Only cells inside the disc matter.
LAND = [
    "                                ",
    "                                ",
    "             ##                 ",
    "       ###    ###     #         ",
    "      ########  #     ###       ",
    "     ##########      #####      ",
    "    ############   #######      ",
    "    #############  ######       ",
    "     ############   ####        ",
    "      ##########                ",
    "       ########    ######       ",
    "        #######  ##########     ",
    "         #####  ############    ",
    "          ###   #############   ",
    "           ##    ############   ",
    "            #     ##########    ",
    "           ###       ######     ",
    "          #####      ######     ",
    "         #######     #####      ",
    "         ########    ####       ",
    "          #######   #####       ",
    "           #####     ###        ",
    "           ####      ##         ",
    "            ###                 ",
    "            ##                  ",
    "            #                   ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
]

# Light comes from the upper left, slightly in front, as usual for Windows icons.
_LIGHT = (-0.45, -0.55, 0.70)
_LN = math.sqrt(sum(c * c for c in _LIGHT))
LIGHT = tuple(c / _LN for c in _LIGHT)

# Standard 16-colour VGA palette (RGB), in the order Windows uses.
VGA16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, GREEN, NAVY, LIME, BLUE = 0, 2, 4, 10, 12

# 256-colour palette: the VGA 16 first, then ramps for sea and land, rest unused.
RAMP = 32
SEA_DARK, SEA_LIGHT = (0x04, 0x14, 0x58), (0x58, 0xB0, 0xFF)
LAND_DARK, LAND_LIGHT = (0x0A, 0x3C, 0x08), (0x7C, 0xE0, 0x48)
OUTLINE_256 = (0x04, 0x12, 0x3A)
SEA_BASE = 16
LAND_BASE = SEA_BASE + RAMP
OUTLINE_INDEX = LAND_BASE + RAMP


def _ramp(dark, light):
    return [tuple(round(d + (l - d) * i / (RAMP - 1)) for d, l in zip(dark, light))
            for i in range(RAMP)]


PALETTE_256 = (VGA16 + _ramp(SEA_DARK, SEA_LIGHT) + _ramp(LAND_DARK, LAND_LIGHT)
               + [OUTLINE_256])
PALETTE_256 += [(0, 0, 0)] * (256 - len(PALETTE_256))


def inside(x, y):
    return (x - CENTRE) ** 2 + (y - CENTRE) ** 2 <= RADIUS ** 2


def is_edge(x, y):
    """A disc pixel with a 4-neighbour outside the disc gets the outline colour."""
    return any(not inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))


def lighting(x, y):
    """Diffuse light and highlight glint (each 0..1) on the sphere at this pixel."""
    nx = (x - CENTRE) / RADIUS
    ny = (y - CENTRE) / RADIUS
    nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
    diffuse = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
    # Half-vector between the light and a viewer looking along +z.
    hx, hy, hz = LIGHT[0], LIGHT[1], LIGHT[2] + 1.0
    hn = math.sqrt(hx * hx + hy * hy + hz * hz)
    glint = max(0.0, (nx * hx + ny * hy + nz * hz) / hn) ** 40
    return diffuse, glint


def brightness(x, y):
    diffuse, glint = lighting(x, y)
    return min(1.0, 0.18 + 0.72 * diffuse + 0.5 * glint)


def is_land(x, y):
    return LAND[y][x] == "#"


# Ordered-dither thresholds so the 16-colour shading changes gradually.
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def pixel16(x, y):
    # Outside is black under the mask; the rim is black too, as a crisp outline.
    if not inside(x, y) or is_edge(x, y):
        return BLACK
    diffuse = lighting(x, y)[0]
    # Spread the light/dark split over a band of +-0.08 around the cut-off.
    d = diffuse + (BAYER[y % 4][x % 4] - 7.5) / 16 * 0.16
    if is_land(x, y):
        return LIME if d > 0.62 else GREEN
    return BLUE if d > 0.32 else NAVY


def pixel256(x, y):
    if not inside(x, y):
        return BLACK
    if is_edge(x, y):
        return OUTLINE_INDEX
    level = min(RAMP - 1, int(brightness(x, y) * RAMP))
    return (LAND_BASE if is_land(x, y) else SEA_BASE) + level


def dib(pixel, bits, palette):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask (bottom-up rows)."""
    xor_row = SIZE * bits // 8
    and_row = (SIZE // 8 + 3) & ~3
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):
        row = [pixel(x, y) for x in range(SIZE)]
        if bits == 4:
            packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, SIZE, 2))
        else:
            packed = bytes(row)
        xor += packed.ljust(xor_row, b"\0")
        bitsrow = 0
        for x in range(SIZE):
            bitsrow = (bitsrow << 1) | (0 if inside(x, y) else 1)
        mask += bitsrow.to_bytes(SIZE // 8, "big").ljust(and_row, b"\0")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
    return header + pal + bytes(xor) + bytes(mask)


def build():
    images = [(dib(pixel16, 4, VGA16), 16, 4), (dib(pixel256, 8, PALETTE_256), 0, 8)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for data, colours, bits in images:
        out += struct.pack("<BBBBHHII", SIZE, SIZE, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for data, _, _ in images)


# The PNG sizes for the icon theme: the drawing itself, and each pixel doubled.
PNG_SCALES = (1, 2)


def png(scale):
    """The 256-colour globe as an RGBA PNG, `scale` times 32 pixels square, transparent
    outside the disc."""
    side = SIZE * scale
    rows = bytearray()
    for y in range(side):
        rows.append(0)  # filter: none
        for x in range(side):
            px, py = x // scale, y // scale
            rows += bytes(PALETTE_256[pixel256(px, py)]) + (b"\xff" if inside(px, py) else b"\0")

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def png_name(scale):
    return f"globe-{SIZE * scale}.png"


def main():
    for row in LAND:
        assert len(row) == SIZE
    folder = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "globe.ico"), "wb") as f:
        f.write(build())
    for scale in PNG_SCALES:
        with open(os.path.join(folder, png_name(scale)), "wb") as f:
            f.write(png(scale))


if __name__ == "__main__":
    main()
