#!/usr/bin/env python3
"""Thin full-width lines of a colour the palette only mixes, on a flat grey that is a display
colour, converted with scrtool's default palette search: counts the pixels not of the grey
more than 8 pixels from every line (a streak), for two builds side by side.

streak_sweep.py NEW_SCRTOOL OTHER_SCRTOOL [WORKDIR]
"""
import os, subprocess, sys
if len(sys.argv) < 3:
    sys.exit(__doc__)
here = os.path.dirname(os.path.abspath(__file__))
src = open(os.path.join(here, "dither_compare.py")).read().split("\ndef main")[0]
exec(src)

new, other = sys.argv[1], sys.argv[2]
work = sys.argv[3] if len(sys.argv) > 3 else "/tmp/streak_sweep"
os.makedirs(work, exist_ok=True)
total = {"new": 0, "other": 0}
for background in ((85, 85, 85), (170, 170, 170)):
    for colour in ((200, 120, 60), (255, 140, 0), (230, 190, 40), (120, 200, 160), (200, 100, 200),
                   (90, 160, 220)):
        patches = [(0, 50 + 40 * i, 640, 52 + 40 * i, colour) for i in range(7)]
        png = os.path.join(work, "in.png")
        write_png(png, scene(background, patches))
        counts = []
        for tag, tool in (("new", new), ("other", other)):
            scr, out = os.path.join(work, "OUT.SCR"), os.path.join(work, tag + ".png")
            subprocess.run([tool, "from-png", png, scr, "--force"], check=True, capture_output=True)
            subprocess.run([tool, "to-png", scr, out, "--force"], check=True, capture_output=True)
            stray, _, _ = measure(None, out, background, patches)
            counts.append(stray)
            total[tag] += stray
        print(f"background {background} lines {colour}: stray new {counts[0]:4}  other {counts[1]:4}")
print("total stray: new", total["new"], " other", total["other"])
