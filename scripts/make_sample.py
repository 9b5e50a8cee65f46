#!/usr/bin/env python3
"""Draws the bundled sample picture, samples/EGASCRNA.SCR.

A view into the Mandelbrot set, drawn for a 4:3 screen of 350 lines, with a strip of all
sixteen attributes along the bottom. Its edges hold single-pixel detail worth zooming into.

The file layout: 16 palette bytes, then bit planes 0, 2, 1 and 3 of the screen, 80 bytes a
row, 350 rows each, leftmost pixel in the top bit of a byte.
"""
import pathlib
import sys

WIDTH, HEIGHT = 640, 350
# Black, then deep blue through cyan and white to yellow, orange and red; 8 is a dark grey,
# the grid lines' colour in the zoom view.
PALETTE = [0, 1, 9, 3, 11, 27, 59, 63, 56, 62, 54, 38, 36, 4, 5, 13]
# Escape counts are told apart by these attributes, 8 left out so the zoom grid stays clear.
BANDS = [1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15]
MAX_ITER = 400
CENTRE = (-0.7453, 0.1127)  # seahorse valley
SPAN_Y = 0.012
STRIP_TOP = 332


def mandelbrot_attribute(x, y):
    # A pixel of a 350-line screen shown at 4:3 is 0.729 times as wide as it is tall.
    step_y = SPAN_Y / STRIP_TOP
    step_x = step_y * 0.729
    cx = CENTRE[0] + (x - WIDTH / 2) * step_x
    cy = CENTRE[1] + (y - STRIP_TOP / 2) * step_y
    zx = zy = 0.0
    for n in range(MAX_ITER):
        zx, zy = zx * zx - zy * zy + cx, 2 * zx * zy + cy
        if zx * zx + zy * zy > 4.0:
            return BANDS[n % len(BANDS)]
    return 0


def strip_attribute(x, y):
    if y < STRIP_TOP + 2 or y >= HEIGHT - 2:
        return 8
    cell = x * 16 // WIDTH
    left = cell * WIDTH // 16
    if x in (left, left + 1):
        return 8
    return cell


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "samples/EGASCRNA.SCR")
    pixels = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            a = strip_attribute(x, y) if y >= STRIP_TOP else mandelbrot_attribute(x, y)
            pixels[y * WIDTH + x] = a
    data = bytearray(PALETTE)
    for plane in (0, 2, 1, 3):
        for row in range(HEIGHT):
            for column in range(WIDTH // 8):
                byte = 0
                for bit in range(8):
                    if pixels[row * WIDTH + column * 8 + bit] >> plane & 1:
                        byte |= 0x80 >> bit
                data.append(byte)
    out.write_bytes(data)


if __name__ == "__main__":
    main()
