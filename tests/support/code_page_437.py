#!/usr/bin/env python3
"""Writes the code page 437 that scripts/make_font.py draws the font by, for the unit tests:
one line per code, "CODE HEX" (the code, then its Unicode character in hexadecimal).

Usage: tests/support/code_page_437.py scripts/make_font.py OUT
"""
import importlib.util
import sys


def main():
    spec = importlib.util.spec_from_file_location("make_font", sys.argv[1])
    make_font = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(make_font)
    with open(sys.argv[2], "w", encoding="ascii") as out:
        for code, character in enumerate(make_font.CP437):
            out.write(f"{code} {ord(character):X}\n")


if __name__ == "__main__":
    main()
