#!/usr/bin/env python3
"""Tells whether two PNG pictures of one shape look alike from afar, whatever their sizes.

usage: compare_pictures.py A.PNG B.PNG [--shown-at W:H] [--most-mean D] [--most-cell D]

Both are averaged in linear light over the same grid of 32 x 24 cells (each pixel by the part
of it that lies in the cell), and the cells compared in 8-bit sRGB. Prints the mean and the
largest difference over cells and channels; fails (status 1) when the shapes differ (beyond
rounding to whole pixels) or either is over its bound. With --shown-at, B's pixels need not be
square: B is taken as shown at that shape, which A must have. Reads 8-bit RGB or RGBA PNGs, as
scrtool writes them, with zlib alone.
"""
import argparse
import struct
import sys
import zlib

GRID = (32, 24)


def fail(message):
    print(f"compare_pictures: {message}", file=sys.stderr)
    sys.exit(1)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data, width, height, channels):
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = data[at]
        row = bytearray(data[at + 1 : at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                upper_left = previous[i - channels] if i >= channels else 0
                row[i] = (row[i] + paeth(left, up, upper_left)) & 255
            elif kind != 0:
                raise ValueError(f"row filter {kind}")
        rows.append(row)
        previous = row
    return rows


def read_png(path):
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG")
    at, idat, header = 8, b"", None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        fail(f"{path} has no header")
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        fail(f"{path}: only 8-bit RGB or RGBA without interlacing is read")
    try:
        rows = unfilter(zlib.decompress(idat), width, height, channels)
    except (zlib.error, ValueError, IndexError) as error:
        fail(f"{path} is damaged: {error}")
    return width, height, channels, rows


LINEAR = [((v / 255) / 12.92 if v <= 10 else ((v / 255 + 0.055) / 1.055) ** 2.4) for v in range(256)]


def to_srgb(linear):
    value = linear * 12.92 if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055
    return max(0.0, min(255.0, value * 255))


def coverage(pixels, cells):
    """For each pixel of a line, the cells it covers and by how much (in cell lengths)."""
    scale = cells / pixels
    result = []
    for p in range(pixels):
        lo, hi = p * scale, (p + 1) * scale
        parts = []
        cell = int(lo)
        while cell < cells and cell < hi:
            part = min(hi, cell + 1) - max(lo, cell)
            if part > 0:
                parts.append((cell, part))
            cell += 1
        result.append(parts)
    return result


def cell_means(path):
    """The picture averaged in linear light over the grid, each cell the exact area mean."""
    width, height, channels, rows = read_png(path)
    columns, lines = GRID
    across, down = coverage(width, columns), coverage(height, lines)
    sums = [[0.0, 0.0, 0.0] for _ in range(columns * lines)]
    for y, row in enumerate(rows):
        line = [[0.0, 0.0, 0.0] for _ in range(columns)]
        for x in range(width):
            p = x * channels
            r, g, b = LINEAR[row[p]], LINEAR[row[p + 1]], LINEAR[row[p + 2]]
            for cell, part in across[x]:
                total = line[cell]
                total[0] += r * part
                total[1] += g * part
                total[2] += b * part
        for cell_y, part in down[y]:
            base = cell_y * columns
            for cell_x, total in enumerate(line):
                into = sums[base + cell_x]
                into[0] += total[0] * part
                into[1] += total[1] * part
                into[2] += total[2] * part
    # Each cell gathered one cell's area: the sum of the parts is 1 in each direction.
    return (width, height), [[to_srgb(c) for c in s] for s in sums]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument(
        "--shown-at",
        metavar="W:H",
        help="the shape both are seen at: A's pixels must be square, B's need not be "
        "(a 640 x 350 screen shown at 4:3)",
    )
    parser.add_argument("--most-mean", type=float, default=1.0)
    parser.add_argument("--most-cell", type=float, default=8.0)
    args = parser.parse_args()
    (w1, h1), first = cell_means(args.first)
    (w2, h2), second = cell_means(args.second)
    # One shape, up to the rounding of the smaller picture's height to whole pixels.
    if args.shown_at:
        try:
            w2, h2 = (int(part) for part in args.shown_at.split(":"))
        except ValueError:
            fail(f"--shown-at {args.shown_at} is no W:H")
    if abs(w1 * h2 - w2 * h1) > max(w1, w2):
        fail(f"{args.first} is {w1} x {h1}, not of the shape of {w2} x {h2}")
    differences = [abs(a - b) for c1, c2 in zip(first, second) for a, b in zip(c1, c2)]
    mean = sum(differences) / len(differences)
    largest = max(differences)
    print(f"mean difference {mean:.2f}, largest {largest:.2f} (of 255, over 32 x 24 cells)")
    if mean > args.most_mean or largest > args.most_cell:
        fail(f"{args.first} does not look like {args.second}")


if __name__ == "__main__":
    main()
