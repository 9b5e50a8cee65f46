#!/usr/bin/env bash
# Gamma-marked palette PNGs of every bit depth, interlaced or not: one with its very last
# pixel past the palette is refused; valid ones (with tRNS) convert exactly as another build
# does. usage: gamma_palette_check.sh SCRTOOL OTHER_SCRTOOL
set -u
new=$1 other=$2 here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d) && cd "$dir" || exit 1
for d in 1 2 4 8; do
  for il in "" --interlace; do
    python3 "$here/mkpng.py" bad.png --depth "$d" --gamma 100000 --palette 000000 --last 1 $il
    "$new" from-png bad.png A.SCR --force >/dev/null 2>&1
    echo "depth $d ${il:-progressive}: past the palette, status $? (1 = refused)"
    python3 "$here/mkpng.py" ok.png --depth "$d" --gamma 100000 --stripes $il \
      --palette ff8000,2060c0 --trns 255,128
    "$new" from-png ok.png N.SCR --force >/dev/null 2>&1
    "$other" from-png ok.png O.SCR --force >/dev/null 2>&1
    cmp -s N.SCR O.SCR && echo "  valid one: same as the other build" || echo "  valid one: DIFFERS"
  done
done
rm -rf "$dir"
