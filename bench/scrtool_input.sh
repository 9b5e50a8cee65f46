#!/usr/bin/env bash
# scrtool's input in memory and time: peak resident memory (GNU time) and wall time of
# from-png on large images and on tiny files that declare huge ones, for scrtool as it is, for
# scrtool as it was before its decoders read a row at a time (commit b5d2929, built here in a
# temporary folder) and for ImageMagick's convert doing the like (scale to 640 x 350, remap
# to the 16 default colours), all in one run, so that the ratios hold on a busy machine.
# usage: bench/scrtool_input.sh [RUNS, default 5: the 1920 x 1080 photograph's median time of
# as many runs is told; every other input is run once]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
need_packages "${build_packages[@]}" "${bench_packages[@]}"
runs="${1:-5}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/scrtool_input.sh [RUNS]" >&2; exit 2; }
build="$root/build/release"
[ -f "$build/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$build" --target scrtool -j4 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "building scrtool as of b5d2929 ..." >&2
mkdir "$work/old-source"
git -C "$root" archive b5d2929 | tar -x -C "$work/old-source"
cmake -S "$work/old-source" -B "$work/old-build" -DCMAKE_BUILD_TYPE=Release \
  -DFOURPLANE_TESTS=OFF -DFOURPLANE_BENCHMARKS=OFF >/dev/null
cmake --build "$work/old-build" --target scrtool -j4 >/dev/null
old="$work/old-build/tools/scrtool"
new="$build/tools/scrtool"

echo "making the inputs ..." >&2
# The large ones are tiled from a photograph of ukui-wallpapers (3640 x 2400, CC-BY-SA 3.0),
# so that they hold a photograph's detail throughout, not one blown up. Debian's Python:
# python3-pil is installed for it.
/usr/bin/python3 - "$work" /usr/share/backgrounds/string.jpg <<'EOF'
import struct, sys, zlib
from PIL import Image
work, photo = sys.argv[1], Image.open(sys.argv[2]).convert("RGB")
photo.resize((1920, 1080), Image.LANCZOS).save(f"{work}/photo-1920x1080.jpg", quality=92)
def tiled(side):
    image = Image.new("RGB", (side, side))
    for y in range(0, side, photo.height):
        for x in range(0, side, photo.width):
            image.paste(photo, (x, y))
    return image
tiled(8000).save(f"{work}/photo-8000x8000.png")
# Progressive: the largest kind whose every coefficient libjpeg must hold (some 190 MB).
tiled(8000).save(f"{work}/progressive-8000x8000.jpg", quality=90, progressive=True)
tiled(16384).save(f"{work}/photo-16384x16384.jpg", quality=90)
# Tiny files declaring 16384 x 16384 pixels, and a complete all-black PNG of that size.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16384, 16384, 8, 2, 0, 0, 0))
open(f"{work}/cut-16384.png", "wb").write(head + chunk(b"IDAT", bytes(100))[:9])
packer = zlib.compressobj(9)
row = bytes(16384 * 3 + 1)
data = b"".join(packer.compress(row) for _ in range(16384)) + packer.flush()
open(f"{work}/black-16384.png", "wb").write(head + chunk(b"IDAT", data) + chunk(b"IEND", b""))
EOF
for kind in baseline progressive; do
  flag=""; [ "$kind" = progressive ] && flag="-interlace JPEG"
  # shellcheck disable=SC2086
  convert -size 16x16 xc:red $flag "$work/small.jpg"
  /usr/bin/python3 - "$work/small.jpg" "$work/$kind-claiming-16384.jpg" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for marker in (b"\xff\xc0", b"\xff\xc2"):
    at = data.find(marker)
    if at >= 0:
        data[at + 5:at + 9] = bytes([0x40, 0, 0x40, 0])
open(sys.argv[2], "wb").write(data)
EOF
done
# ImageMagick under limits that let it take the largest inputs (Debian's own policy refuses
# images over 16384 pixels a side or 128 megapixels).
mkdir "$work/magick"
cat >"$work/magick/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH="$work/magick"
# The display's 16 default colours, for ImageMagick's remap.
convert xc:'#000000' xc:'#0000AA' xc:'#00AA00' xc:'#00AAAA' xc:'#AA0000' xc:'#AA00AA' \
  xc:'#AA5500' xc:'#AAAAAA' xc:'#555555' xc:'#5555FF' xc:'#55FF55' xc:'#55FFFF' xc:'#FF5555' \
  xc:'#FF55FF' xc:'#FFFF55' xc:'#FFFFFF' +append "$work/ega16.png"

# measure RUNS COMMAND...: "median-seconds peak-MB status" of as many runs.
measure() {
  local n="$1" times=() peak=0 status=0 i
  shift
  for ((i = 0; i < n; i++)); do
    /usr/bin/time -f "%e %M %x" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || true
    read -r seconds kb status < <(tail -n 1 "$work/time.txt")
    times+=("$seconds")
    [ "$kb" -gt "$peak" ] && peak="$kb"
  done
  local median
  median="$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((n + 1) / 2))p")"
  echo "$median $((peak / 1024)) $status"
}

printf '%-31s %9s %8s %9s %8s %9s %8s %7s %7s\n' input "before s" "MB" "now s" "MB" \
  "convert s" "MB" "now/bef" "now/IM"
for input in photo-1920x1080.jpg photo-8000x8000.png progressive-8000x8000.jpg \
  photo-16384x16384.jpg black-16384.png \
  cut-16384.png baseline-claiming-16384.jpg progressive-claiming-16384.jpg; do
  # Only the photograph is quick enough to time more than once.
  n=1
  [ "$input" = photo-1920x1080.jpg ] && n="$runs"
  in="$work/$input"
  read -r bt bm bs < <(measure "$n" "$old" from-png "$in" "$work/OLD.SCR" --force)
  read -r nt nm ns < <(measure "$n" "$new" from-png "$in" "$work/NEW.SCR" --force)
  read -r it im is < <(measure "$n" convert "$in" -resize '640x350!' -dither FloydSteinberg \
    -remap "$work/ega16.png" "$work/magick.png")
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
  printf '%-31s %9s %8s %9s %8s %9s %8s %7s %7s\n' "$input" "$bt" "$bm" "$nt" "$nm" "$it" "$im" \
    "$(ratio "$nt" "$bt")" "$(ratio "$nt" "$it")"
  [ "$bs" = 0 ] || echo "  before: status $bs" >&2
  [ "$ns" = 0 ] || echo "  now: status $ns: $("$new" from-png "$in" "$work/NEW.SCR" --force 2>&1 | head -n 1)" >&2
done
