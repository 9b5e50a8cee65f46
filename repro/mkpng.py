#!/usr/bin/env python3
"""Writes small PNGs by hand (no imaging library), for the scrtool reproductions.

mkpng.py OUT --width W --height H --depth D --colour {palette,rgb,grey}
         [--gamma N] [--srgb] [--trns A,A,...] [--interlace] [--palette RRGGBB,...]
         [--fill I] [--last I]     (palette: every pixel index I, the very last one --last)
         [--rgb RRGGBB]            (rgb: every pixel this colour)
"""
import argparse, struct, zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack(values, depth):
    if depth == 8:
        return bytes(values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def raw_data(pixels, w, h, depth, per_pixel, interlace):
    def rows_of(coords_rows):
        data = bytearray()
        for row in coords_rows:
            if not row:
                continue
            flat = []
            for p in row:
                flat.extend(p if per_pixel > 1 else [p])
            data.append(0)
            data += pack(flat, depth) if per_pixel == 1 else bytes(flat)
        return data

    if not interlace:
        return rows_of([[pixels[y][x] for x in range(w)] for y in range(h)])
    data = bytearray()
    for x0, y0, dx, dy in ADAM7:
        rows = [[pixels[y][x] for x in range(x0, w, dx)] for y in range(y0, h, dy)]
        if all(rows) and rows:
            data += rows_of(rows)
    return data


def main():
    a = argparse.ArgumentParser()
    a.add_argument("out")
    a.add_argument("--width", type=int, default=640)
    a.add_argument("--height", type=int, default=350)
    a.add_argument("--depth", type=int, default=8)
    a.add_argument("--colour", default="palette")
    a.add_argument("--gamma", type=int)
    a.add_argument("--srgb", action="store_true")
    a.add_argument("--trns")
    a.add_argument("--interlace", action="store_true")
    a.add_argument("--palette", default="000000,ffffff")
    a.add_argument("--fill", type=int, default=0)
    a.add_argument("--last", type=int)
    a.add_argument("--stripes", action="store_true", help="palette: index x % entries")
    a.add_argument("--rgb", default="808080")
    o = a.parse_args()
    w, h = o.width, o.height
    if o.colour == "palette":
        entries = [bytes.fromhex(e) for e in o.palette.split(",")]
        n = len(entries)
        px = [[(x % n if o.stripes else o.fill) for x in range(w)] for y in range(h)]
        if o.last is not None:
            px[h - 1][w - 1] = o.last
        per, ctype = 1, 3
    else:
        c = tuple(bytes.fromhex(o.rgb))
        px = [[c for x in range(w)] for y in range(h)]
        per, ctype, o.depth = 3, 2, 8
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, o.depth, ctype, 0, 0, 1 if o.interlace else 0))
    if o.srgb:
        png += chunk(b"sRGB", b"\x00")
    if o.gamma is not None:
        png += chunk(b"gAMA", struct.pack(">I", o.gamma))
    if ctype == 3:
        png += chunk(b"PLTE", b"".join(entries))
        if o.trns:
            png += chunk(b"tRNS", bytes(int(v) for v in o.trns.split(",")))
    png += chunk(b"IDAT", zlib.compress(bytes(raw_data(px, w, h, o.depth, per, o.interlace))))
    png += chunk(b"IEND", b"")
    open(o.out, "wb").write(png)


main()
