#!/usr/bin/env python3
"""Writes the code page 437 that scripts/make_font.py draws the font by, for the unit tests:
one line per code, "CODE HEX" (the code, then its Unicode character in hexadecimal).

Usage: tests/support/code_page_437.py scripts/make_font.py OUT
"""
import runpy
import sys


def main():
    make_font = runpy.run_path(sys.argv[1])
    with open(sys.argv[2], "w", encoding="ascii") as out:
        for code, character in enumerate(make_font["CP437"]):
            out.write(f"{code} {ord(character):X}\n")


if __name__ == "__main__":
    main()
