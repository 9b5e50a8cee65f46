#!/usr/bin/env python3
"""Flat palette-coloured areas next to patches the palette can only mix: new scrtool against
another build (main's), with the display's default palette (no search, so only the dither
differs). Prints, per picture: the stray pixels (not the background's colour) far from every
patch, the pixels changed near the patches (a halo), and each patch's colour error after a
4 x 4 average in linear light (what a viewer sees from a distance).

dither_compare.py NEW_SCRTOOL OTHER_SCRTOOL [WORKDIR]
"""
import os, struct, subprocess, sys, zlib

W, H = 640, 350


def write_png(path, px):
    raw = bytearray()
    for y in range(H):
        raw.append(0)
        for x in range(W):
            raw += bytes(px[y][x])
    def chunk(k, d):
        return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xFFFFFFFF)
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def read_png(path):
    data = open(path, "rb").read()
    pos, idat, plte = 8, b"", None
    while pos < len(data):
        n, = struct.unpack(">I", data[pos:pos + 4]); kind = data[pos + 4:pos + 8]; body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, il = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            plte = [tuple(body[i:i + 3]) for i in range(0, n, 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    assert depth == 8 and il == 0, (depth, il)
    bpp = {2: 3, 6: 4, 3: 1}[ctype]
    raw = zlib.decompress(idat); stride = w * bpp; rows = []; prev = bytearray(stride); i = 0
    for y in range(h):
        f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0; b = prev[x]; c = prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) if bpp != 1 else plte[line[x]] for x in range(w)])
        prev = line
    return rows


def lin(c):
    c /= 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def scene(background, patches):
    px = [[background] * W for _ in range(H)]
    for (x0, y0, x1, y1, colour) in patches:
        for y in range(y0, y1):
            px[y][x0:x1] = [colour] * (x1 - x0)
    return px


SCENES = {
    # the case the change was made for: orange and gold on the display's light grey
    "grey+orange": ((170, 170, 170), [(100, 100, 160, 160, (255, 140, 0)), (400, 60, 440, 300, (230, 190, 40))]),
    # dark picture: black with a brown, a dark orange and a dark pink patch
    "black+dark": ((0, 0, 0), [(80, 80, 180, 180, (120, 70, 20)), (300, 150, 360, 250, (170, 60, 0)),
                               (480, 40, 560, 320, (120, 40, 80))]),
    # screenshot: blue with light text-like bars of colours between palette entries
    "blue+bars": ((0, 0, 170), [(40, 40 + 20 * i, 600, 46 + 20 * i, (200, 200, 120)) for i in range(12)]),
    # white page with pastel boxes
    "white+pastel": ((255, 255, 255), [(60, 60, 200, 200, (255, 220, 180)), (300, 100, 500, 250, (200, 230, 255))]),
    # small patches: thin lines of a mixed colour on dark grey
    "dgrey+lines": ((85, 85, 85), [(0, 50 + 40 * i, 640, 52 + 40 * i, (200, 120, 60)) for i in range(7)]),
}


def measure(px_in, out, background, patches, margin=8):
    seen = read_png(out)
    bg = tuple(seen[0][0])
    near = lambda x, y: any(x0 - margin <= x < x1 + margin and y0 - margin <= y < y1 + margin for x0, y0, x1, y1, _ in patches)
    inside = lambda x, y: any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1, _ in patches)
    stray = halo = 0
    for y in range(H):
        for x in range(W):
            if seen[y][x] != bg:
                if not near(x, y): stray += 1
                elif not inside(x, y): halo += 1
    errs = []
    for x0, y0, x1, y1, colour in patches:
        want = [lin(c) for c in colour]; total = [0.0, 0.0, 0.0]; n = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                for k in range(3): total[k] += lin(seen[y][x][k])
                n += 1
        got = [t / n for t in total]
        errs.append(round(sum(abs(g - w) for g, w in zip(got, want)), 3))
    return stray, halo, errs


def main():
    new, other = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else "/tmp/dither_compare"
    os.makedirs(work, exist_ok=True)
    print(f"{'picture':14} {'stray new/other':>16} {'halo new/other':>16}  patch error new | other")
    for name, (background, patches) in SCENES.items():
        src = os.path.join(work, name + ".png"); write_png(src, scene(background, patches))
        row = []
        for tag, tool in (("new", new), ("other", other)):
            scr = os.path.join(work, f"{tag[0].upper()}{abs(hash(name)) % 10**6:06d}.scr")
            png = os.path.join(work, f"{name}-{tag}.png")
            extra = sys.argv[4:] or ["--palette", "default"]
            subprocess.run([tool, "from-png", src, scr, "--force", *extra], check=True, capture_output=True)
            subprocess.run([tool, "to-png", scr, png, "--force"], check=True, capture_output=True)
            row.append(measure(None, png, background, patches))
        (sn, hn, en), (so, ho, eo) = row
        print(f"{name:14} {sn:>7}/{so:<8} {hn:>7}/{ho:<8}  {en} | {eo}")


main()
