#!/usr/bin/env bash
# Remakes the bitmaps in this folder: the source pictures (ImageMagick's text enumeration of
# pixels, which the tests read as the expected picture) and each bitmap ImageMagick writes from
# them. Needs python3 and ImageMagick (apt-get install imagemagick). The bitmaps are committed, so
# the tests do not depend on the ImageMagick version; README.md lists the command for each file.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "make.sh: needs ImageMagick's convert (apt-get install imagemagick)" >&2; exit 1; }

python3 - <<'PY'
# For each value k of a channel of `bits` bits, the 8-bit value just at or above k x 255 / (2^bits
# - 1): a writer that cuts (as ImageMagick 6 does) and one that rounds both store k for it.
def steps(bits):
    top = (1 << bits) - 1
    return [(k * 255 + top - 1) // top for k in range(top + 1)]

def write(name, width, height, pixel, alpha=False):
    with open(name, "w") as f:
        f.write("# ImageMagick pixel enumeration: %d,%d,255,%s\n" % (width, height, "srgba" if alpha else "srgb"))
        for y in range(height):
            for x in range(width):
                p = pixel(x, y)
                f.write("%d,%d: (%s)\n" % (x, y, ",".join(str(v) for v in p)))

# Indexed pictures: stretches of one colour and single pixels of a few colours.
colours = [(10, 20, 30), (200, 100, 50), (0, 0, 255), (255, 255, 255), (1, 2, 3), (90, 80, 70),
           (255, 0, 0), (0, 160, 0), (123, 45, 67), (250, 240, 5), (30, 200, 210), (77, 77, 77)]
def indexed(count):
    def pixel(x, y):
        if (x // 5 + y) % 3 == 0:
            return colours[y % count]               # a run of five
        return colours[(x * 7 + y * 3) % count]     # changing every pixel
    return pixel
write("indexed-17x5.txt", 17, 5, indexed(12))
write("indexed-33x4.txt", 33, 4, indexed(5))
write("two-colour-9x3.txt", 9, 3, lambda x, y: colours[(x + y) % 2 * 3])
# More than 16 colours, so that the uncompressed file has 8 bits a pixel.
many = [(i * 37 % 256, i * 91 % 256, i * 53 % 256) for i in range(40)]
write("indexed-63x3.txt", 63, 3, lambda x, y: many[(x // 2 + y * 11) % 40])

# Direct colours. Every value of a 5-bit channel (and of a 6-bit green) appears at least once.
five, six = steps(5), steps(6)
write("rgb555-64x3.txt", 64, 3, lambda x, y: (five[x % 32], five[(x * 7 + y) % 32], five[(x * 3 + 5 * y) % 32]))
write("rgb565-64x3.txt", 64, 3, lambda x, y: (five[x % 32], six[(x + 21 * y) % 64], five[(x * 3 + 5 * y) % 32]))
write("argb1555-64x3.txt", 64, 3, lambda x, y: (five[x % 32], five[(x * 7 + y) % 32], five[(x * 3 + 5 * y) % 32],
                                                0 if (x + y) % 5 == 0 else 255), alpha=True)
write("argb-20x4.txt", 20, 4, lambda x, y: ((x * 13) % 256, (y * 60 + x) % 256, (x * x) % 256,
                                           [0, 1, 128, 255][(x + y) % 4]), alpha=True)
write("rgb-23x4.txt", 23, 4, lambda x, y: ((x * 11 + y) % 256, (y * 70) % 256, (x * 29) % 256))
PY

# RLE8 at widths that are not a multiple of 4 (ImageMagick codes every row to its padded width).
for s in indexed-17x5 indexed-33x4 indexed-63x3; do
  "$convert" txt:$s.txt -type Palette -compress RLE BMP3:rle8-$s.bmp
done
# Uncompressed indexed files: 1 bit for two colours, 4 bits for up to 16, else 8.
"$convert" txt:two-colour-9x3.txt -type Palette -compress None BMP3:bits1-two-colour-9x3.bmp
"$convert" txt:indexed-17x5.txt -type Palette -compress None BMP3:bits4-indexed-17x5.bmp
"$convert" txt:indexed-63x3.txt -type Palette -compress None BMP3:bits8-indexed-63x3.bmp
# 24 bits with the 40-byte header, and with the 124-byte header ImageMagick writes by default.
"$convert" txt:rgb-23x4.txt -type TrueColor BMP3:bits24-rgb-23x4.bmp
"$convert" txt:rgb-23x4.txt -type TrueColor BMP:bits24-v5-rgb-23x4.bmp
# 32 bits with an alpha channel.
"$convert" txt:argb-20x4.txt BMP:bits32-argb-20x4.bmp
# The three 16-bit kinds.
"$convert" txt:rgb565-64x3.txt -define bmp:subtype=RGB565 BMP:bits16-rgb565-64x3.bmp
"$convert" txt:rgb555-64x3.txt -define bmp:subtype=RGB555 BMP:bits16-rgb555-64x3.bmp
"$convert" txt:argb1555-64x3.txt -define bmp:subtype=ARGB1555 BMP:bits16-argb1555-64x3.bmp
