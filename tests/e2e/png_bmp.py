#!/usr/bin/env python3
"""png_bmp.py: the pictures of the clipboard test, with nothing but the standard library.

  png_bmp.py make <out.png> <out.bmp> <width> <height>
      the same opaque picture as an 8-bit RGB PNG and as a 24-bit BMP
  png_bmp.py same <a.png> <b.bmp> [<first column>]
      exit 0 when the PNG (8-bit RGB or RGBA, not interlaced) shows the BMP's pixels exactly, in
      every column or from the one given on
"""
import struct
import sys
import zlib


def pattern(width, height):
    """Every pixel differs from its neighbours in all three channels."""
    return [[((x * 7 + y * 3) & 0xFF, (x * 5 + y * 11 + 40) & 0xFF, (x * 13 + y * 2 + 90) & 0xFF)
             for x in range(width)] for y in range(height)]


def write_png(path, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw)))
        out.write(chunk(b"IEND", b""))


def write_bmp(path, rows):
    width, height = len(rows[0]), len(rows)
    stride = (24 * width + 31) // 32 * 4
    data = b"".join(bytes(c for pixel in row for c in reversed(pixel)).ljust(stride, b"\0")
                    for row in reversed(rows))
    with open(path, "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54))
        out.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 0, 0, 0, 0))
        out.write(data)


def read_png(path):
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: no PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}: not read")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def read_bmp(path):
    with open(path, "rb") as source:
        data = source.read()
    offset, = struct.unpack("<I", data[10:14])
    width, height, _, bits = struct.unpack("<iiHH", data[18:30])
    if data[:2] != b"BM" or bits != 24 or height <= 0:
        sys.exit(f"{path}: no bottom-up 24-bit BMP")
    stride = (24 * width + 31) // 32 * 4
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    return rows


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "make":
        rows = pattern(int(sys.argv[4]), int(sys.argv[5]))
        write_png(sys.argv[2], rows)
        write_bmp(sys.argv[3], rows)
        return 0
    if len(sys.argv) in (4, 5) and sys.argv[1] == "same":
        png, bmp = read_png(sys.argv[2]), read_bmp(sys.argv[3])
        first = int(sys.argv[4]) if len(sys.argv) == 5 else 0
        if len(png) != len(bmp) or len(png[0]) != len(bmp[0]):
            print(f"sizes differ: {len(png[0])} x {len(png)} and {len(bmp[0])} x {len(bmp)}")
            return 1
        differing = sum(a != b for png_row, bmp_row in zip(png, bmp)
                        for a, b in zip(png_row[first:], bmp_row[first:]))
        if differing:
            print(f"{differing} pixels differ")
            return 1
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
