"""The executable's icon as a person sees it: its images decoded by Pillow from the resource bytes,
checked for a transparent background, a round opaque globe, blue sea and green land, and the same
picture at both colour depths. Run as a script, it draws the images enlarged for the README."""

import argparse
import io
import math
import struct
from collections import Counter

import pefile
from PIL import Image

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
SIZE = 32
CENTRE = (SIZE - 1) / 2
# Every pixel nearer the centre than this is part of the globe, every one farther off is not.
DISC_INNER = 14.0
DISC_OUTER = 16.0
MIN_DISC_SHARE = 0.6       # of the square
MIN_COLOUR_SHARE = 0.2     # of the disc, for sea and for land each
MIN_AGREEMENT = 0.9        # of the disc, pixels of one colour family at both depths
DARK = 64                  # brighter channels than this give a pixel a colour family


def icon_images(path):
    """{bits per pixel: RGBA image} of every RT_ICON resource of the executable at `path`."""
    pe = pefile.PE(path)
    images = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.id != RT_ICON:
            continue
        for entry in rtype.directory.entries:
            for lang in entry.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                image = decode_dib(data)
                images[image[0]] = image[1]
    return images


def decode_dib(data):
    """(bits, RGBA image) of one icon image as stored in a resource: a DIB with its mask."""
    width, height = struct.unpack_from("<ii", data, 4)
    bits = struct.unpack_from("<H", data, 14)[0]
    colours = 1 << bits if bits <= 8 else 0
    # A one-image icon file around the resource bytes, for Pillow's icon reader.
    header = struct.pack("<HHHBBBBHHII", 0, 1, 1, width % 256, (height // 2) % 256, colours % 256, 0,
                         1, bits, len(data), 22)
    with Image.open(io.BytesIO(header + data)) as image:
        return bits, image.convert("RGBA")


def family(pixel):
    """'clear', 'dark', 'blue', 'green' or 'other': what the eye calls the pixel's colour."""
    r, g, b, a = pixel
    if a < 128:
        return "clear"
    if max(r, g, b) < DARK:
        return "dark"
    if b > r and b > g:
        return "blue"
    if g > r and g > b:
        return "green"
    return "other"


def families(image):
    return [[family(image.getpixel((x, y))) for x in range(SIZE)] for y in range(SIZE)]


def faults(images):
    """Names of the checks that the two images (16 and 256 colours) fail; empty when all pass."""
    found = []
    if sorted(images) != [4, 8] or any(i.size != (SIZE, SIZE) for i in images.values()):
        return ["two 32x32 images, 16 and 256 colours"]
    grids = {bits: families(image) for bits, image in images.items()}
    for bits, grid in sorted(grids.items()):
        corners = [grid[y][x] for y in (0, SIZE - 1) for x in (0, SIZE - 1)]
        if corners != ["clear"] * 4:
            found.append(f"{bits}-bit: transparent corners")
        inner = outer = True
        for y in range(SIZE):
            for x in range(SIZE):
                distance = math.hypot(x - CENTRE, y - CENTRE)
                if distance <= DISC_INNER and grid[y][x] == "clear":
                    inner = False
                if distance >= DISC_OUTER and grid[y][x] != "clear":
                    outer = False
        disc = [f for row in grid for f in row if f != "clear"]
        if not (inner and outer and len(disc) >= MIN_DISC_SHARE * SIZE * SIZE):
            found.append(f"{bits}-bit: opaque round disc")
            continue
        counts = Counter(f for f in disc if f in ("blue", "green", "other"))
        ranked = [name for name, _ in counts.most_common()]
        if ranked[:2] != ["blue", "green"] or \
                min(counts["blue"], counts["green"]) < MIN_COLOUR_SHARE * len(disc):
            found.append(f"{bits}-bit: blue sea and green land")
    pairs = list(zip(*(sum(grids[bits], []) for bits in (4, 8))))
    if any((a == "clear") != (b == "clear") for a, b in pairs):
        found.append("same transparency mask")
    opaque = [(a, b) for a, b in pairs if "clear" not in (a, b)]
    if opaque and sum(a == b for a, b in opaque) < MIN_AGREEMENT * len(opaque):
        found.append("same picture at both depths")
    return found


def enlarged(images, scale=8, gap=16):
    """Both images side by side, each pixel a `scale` x `scale` square."""
    parts = [images[bits].resize((SIZE * scale, SIZE * scale), Image.NEAREST) for bits in sorted(images)]
    out = Image.new("RGBA", (sum(p.width for p in parts) + gap * (len(parts) - 1), SIZE * scale))
    x = 0
    for part in parts:
        out.paste(part, (x, 0))
        x += part.width + gap
    return out


def main():
    parser = argparse.ArgumentParser(description="Draws the executable's icon images enlarged.")
    parser.add_argument("exe")
    parser.add_argument("png")
    opts = parser.parse_args()
    enlarged(icon_images(opts.exe)).save(opts.png, optimize=True)


if __name__ == "__main__":
    main()
