#!/usr/bin/env python3
"""Writes the hand-made damaged files of this folder (the fuzzers' reproducers are kept as they
were found). Run it from anywhere; it rewrites only the files it makes. The expectations beside
the files are written by hand, or by the corrupt-file test with KESTRUP_WRITE_EXPECTATIONS=1 and
then read through before they are committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(kind, name, data):
    os.makedirs(os.path.join(HERE, kind), exist_ok=True)
    with open(os.path.join(HERE, kind, name), "wb") as f:
        f.write(bytes(data))


def long(v):
    return struct.pack("<i", v)


def header(width, height, left, top, right, bottom):
    return struct.pack("<HHiiiii", (height - 1) & 0xFFFF, (width - 1) & 0xFFFF, 0, left, top,
                       right, bottom)


def shp(table, body, count=None):
    """A file whose table holds the given (image, palette) offsets, then the body bytes."""
    n = len(table) if count is None else count
    out = b"1.10" + long(n)
    for image, palette in table:
        out += long(image) + long(palette)
    return out + body


def simple(width=4, height=2, codes=b"\x06\x05\x00\x01\x01\x05\x07\x09\x00"):
    return header(width, height, 0, 0, width - 1, height - 1) + codes


def shp_files():
    k = "shp_view"
    put(k, "empty.shp", b"")
    put(k, "head-cut.shp", b"1.1")
    put(k, "count-negative.shp", shp([], b"", count=-5))
    put(k, "count-10001.shp", shp([], b"", count=10001))
    put(k, "count-10000-no-table.shp", shp([], b"", count=10000))
    put(k, "offset-into-head.shp", shp([(2, 0)], simple()))
    put(k, "offset-into-table.shp", shp([(24, 0), (12, 0)], simple()))
    put(k, "offset-past-end.shp", shp([(100000, 0)], simple()))
    put(k, "offset-negative.shp", shp([(-8, 0)], simple()))
    put(k, "offsets-all-same.shp", shp([(32, 0), (32, 0), (32, 0)], simple()))
    put(k, "bottom-max-file-ends.shp", shp([(16, 0)], header(4, 2, 0, 0, 3, 2**31 - 1)))
    # A 65535 x 65535 frame whose only line is a run of 3.
    put(k, "frame-65535.shp", shp([(16, 0)], struct.pack("<HHiiiii", 65535, 65535, 0, 0, 0, 3, 0)
                                  + b"\x06\x09\x00"))
    # Lines that run past column 639: Left 600, then three literals of 127 pixels.
    put(k, "line-past-frame.shp",
        shp([(16, 0)], header(640, 1, 600, 0, 639, 0) + (b"\xff" + bytes(range(1, 128))) * 3 + b"\x00"))
    # Top -100 and Bottom 479: the last lines fall below the frame.
    put(k, "lines-below-frame.shp",
        shp([(16, 0)], header(4, 480, 0, -100, 3, 479) + b"\x08\x04\x00" * 580))
    put(k, "palette-count-max.shp",
        shp([(16, 49)], simple() + long(2**31 - 1) + b"\x05\x3f\x00\x00\x09\x00\x00"))
    put(k, "palette-past-end.shp", shp([(16, 5000)], simple()))
    put(k, "codes-cut-in-literal.shp", shp([(16, 0)], header(6, 2, 0, 0, 5, 1) + b"\x0b\x01\x02"))
    # The third image lies outside the viewer's window, so the collage stops there.
    body = simple() + simple() + header(2, 1, 642, 0, 643, 0) + b"\x04\x03\x00"
    put(k, "collage-stops-at-image-3.shp", shp([(32, 0), (65, 0), (98, 0)], body))


def sp_files():
    k = "sp_fix"
    # Image 2 lies before image 1, so the scan of image 1 stops at once.
    put(k, "next-image-before.shp", shp([(57, 0), (24, 0)], simple() + simple()))
    put(k, "bottom-max-file-ends.shp", shp([(16, 0)], header(4, 2, 0, 0, 3, 2**31 - 1)))
    put(k, "header-inside-table.shp", shp([(24, 0), (4, 0)], simple()))
    put(k, "header-cut.shp", shp([(16, 0)], simple()[:20]))
    put(k, "line-of-2000-pixels.shp", shp([(16, 0)], header(4, 1, -3, -2, 3, 0)
                                            + b"\xfe\x07" * 15 + b"\x01\xff" * 1 + b"\x00"))
    put(k, "lines-1000.shp", shp([(16, 0)], header(4, 1, 0, 0, 3, 0) + b"\x04\x02\x00" * 1000))


def bmp(width, height, bits=24, compression=0, offset=54, info=40, colours=0, pixels=b"",
        table=b""):
    head = b"BM" + long(offset + len(pixels)) + long(0) + long(offset) + long(info)
    head += long(width) + long(height) + struct.pack("<HH", 1, bits) + long(compression)
    head += long(len(pixels)) + long(0) + long(0) + long(colours) + long(0)
    return head[:14 + info] + table + pixels if info < 40 else head + table + pixels


def bmp_files():
    k = "bmp_read"
    put(k, "claims-65535-in-60-bytes.bmp", bmp(65535, 65535, pixels=b"\x01\x02\x03\x04\x05\x06"))
    put(k, "rows-cut.bmp", bmp(4, 4, pixels=bytes(range(30))))
    put(k, "data-offset-past-end.bmp", bmp(1, 1, offset=4000, pixels=b"\x01\x02\x03\x00"))
    put(k, "bits-16.bmp", bmp(2, 1, bits=16, pixels=b"\x00\x7c\xe0\x03"))
    put(k, "rle8-run-leaves-row.bmp", bmp(2, 1, bits=8, compression=1, offset=62, colours=2,
                                          table=b"\x00\x00\x00\x00\xff\xff\xff\x00",
                                          pixels=b"\x05\x01\x00\x01"))
    put(k, "rle4-ends-early.bmp", bmp(2, 2, bits=4, compression=2, offset=62, colours=2,
                                      table=b"\x00\x00\x00\x00\xff\xff\xff\x00",
                                      pixels=b"\x02\x10"))
    put(k, "height-smallest-int.bmp", bmp(1, -2**31, pixels=b"\x01\x02\x03\x00"))
    put(k, "width-zero.bmp", bmp(0, 1, pixels=b"\x00\x00\x00\x00"))
    put(k, "info-size-zero.bmp", b"BM" + long(58) + long(0) + long(54) + long(0) + bytes(40))
    put(k, "colour-beyond-table.bmp", bmp(2, 1, bits=8, offset=62, colours=2,
                                          table=b"\x00\x00\x00\x00\xff\xff\xff\x00",
                                          pixels=b"\x01\x05\x00\x00"))
    put(k, "not-a-bitmap.bmp", b"PK\x03\x04" + bytes(60))
    put(k, "all-key-colour.bmp", bmp(2, 2, pixels=b"\xe1\xe1\xff" * 2 + b"\x00\x00" + b"\xe1\xe1\xff" * 2 + b"\x00\x00"))
    put(k, "wider-than-640.bmp", bmp(641, 1, pixels=bytes(641 * 3 + 1)))


def palette_files():
    k = "palette_read"
    put(k, "empty.pal", b"")
    put(k, "two-lines.pal", b"JASC-PAL\n0100\n")
    put(k, "count-not-a-number.pal", b"JASC-PAL\n0100\nsixteen\n1 2 3\n")
    put(k, "count-largest-int.pal", b"JASC-PAL\n0100\n2147483647\n1 2 3\n4 5 6\n7 8 9\n")
    put(k, "count-negative.pal", b"JASC-PAL\n0100\n-4\n1 2 3\n")
    put(k, "fewer-lines-than-count.pal", b"JASC-PAL\n0100\n10\n10 20 30\n40 50 60\n")
    put(k, "lines-that-do-not-parse.pal", b"JASC-PAL\n0100\n4\na b c\n1 2\n3 4 5 6\n7 8 9\n")
    put(k, "line-of-5000-characters.pal", b"JASC-PAL\n0100\n2\n" + b"9" * 5000 + b"\n11 22 33\n")
    put(k, "numbers-beyond-32-bits.pal", b"x\ny\n2\n99999999999 -99999999999 4294967297\n1 2 3\n")
    put(k, "binary.pal", bytes((i * 37) % 256 for i in range(300)))


def rewrite(op, number, record, shp_bytes):
    return bytes([op, number]) + struct.pack("<H", len(record)) + record + shp_bytes


def rewrite_files():
    k = "rewrite"
    record = header(3, 1, 0, 0, 2, 0) + b"\x03\x0c\x01\x01\x03\x0e\x00"
    # Images 2 and 3 share the palette block of image 1, which lies ahead of them.
    block = long(1) + b"\x05\x3f\x00\x00"
    body = simple() + block + simple() + simple()
    shared = shp([(32, 65), (73, 65), (106, 65)], body)
    put(k, "replace-2-block-ahead.bin", rewrite(0, 2, record, shared))
    put(k, "replace-3-block-ahead.bin", rewrite(0, 3, record, shared))
    two = shp([(24, 0), (57, 0)], simple() + simple())
    put(k, "replace-5-of-2.bin", rewrite(0, 5, record, two))
    put(k, "replace-in-empty-file.bin", rewrite(0, 1, record, shp([], b"")))
    put(k, "record-too-short.bin", rewrite(0, 1, record[:10], two))
    put(k, "append-to-empty-file.bin", rewrite(1, 0, record, shp([], b"")))
    put(k, "replace-1-offsets-descending.bin", rewrite(0, 1, record, shp([(57, 0), (24, 0)], simple() + simple())))
    put(k, "replace-1-offset-past-end.bin", rewrite(0, 1, record, shp([(9000, 0)], simple())))
    put(k, "append-table-cut.bin", rewrite(1, 0, record, shp([(40, 0)], b"", count=3)))
    # A table that does not fit the file: the count raised over the first record, or an entry
    # other than the image replaced that lies past the end.
    over = shp([(24, 0), (57, 0)], simple() + simple(), count=3)
    put(k, "append-count-over-the-first-record.bin", rewrite(1, 0, record, over))
    put(k, "replace-1-count-over-the-first-record.bin", rewrite(0, 1, record, over))
    past = shp([(24, 0), (9000, 0)], simple() + simple())
    put(k, "append-offset-past-end.bin", rewrite(1, 0, record, past))
    put(k, "replace-1-other-offset-past-end.bin", rewrite(0, 1, record, past))
    # The last image claims two lines but the file ends after the first: appending puts the new
    # record where its second line would be, so that image now decodes on into the new record.
    cut = header(4, 2, 0, 0, 3, 1) + b"\x06\x05\x00"
    put(k, "append-after-image-cut-short.bin", rewrite(1, 0, record, shp([(16, 0)], cut)))


if __name__ == "__main__":
    shp_files()
    sp_files()
    bmp_files()
    palette_files()
    rewrite_files()
