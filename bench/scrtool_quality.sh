#!/usr/bin/env bash
# The scrtool quality benchmark: generated gradients and flat-colour cards, the project's
# sample picture, and the photographs of Debian's ukui-wallpapers package (CC-BY-SA 3.0),
# each converted by scrtool with no options and with each option, and by ImageMagick.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
need_packages "${build_packages[@]}" "${bench_packages[@]}"
build="$root/build/release"
[ -f "$build/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$build" --target scrtool scrtool_quality -j4 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
images=()
# Generated: smooth gradients, where banding and worms show, and flat-colour cards, where
# noise and colour shifts show.
convert -size 1280x960 gradient:'#1040a0'-'#f0c060' \( -size 1280x960 radial-gradient:white-black \) \
  -compose multiply -composite "$work/gradient.png"
convert -size 960x1280 gradient:'#ff2000'-'#2000ff' -rotate 90 "$work/red-blue.png"
convert -size 1600x900 gradient:'#ffb060'-'#302060' "$work/sunset.png"
convert -size 1280x960 gradient:white-black "$work/grey-ramp.png"
convert -size 1200x900 xc:'#EFADAE' -fill '#78CFFA' -draw 'rectangle 400,0 799,449' \
  -fill '#80FF80' -draw 'rectangle 800,0 1199,449' -fill '#C08040' -draw 'rectangle 0,450 399,899' \
  -fill '#404060' -draw 'rectangle 400,450 799,899' -fill '#AA5500' -draw 'rectangle 800,450 1199,899' \
  "$work/flat-card.png"
images+=("$work/gradient.png" "$work/red-blue.png" "$work/sunset.png" "$work/grey-ramp.png" "$work/flat-card.png")
"$build/tools/scrtool" to-png "$root/samples/EGASCRNA.SCR" "$work/sample.png" --aspect 4:3
images+=("$work/sample.png")
# The photographs as the package has them, JPEG or PNG, 3640 or 3840 x 2400 (16:10).
for photo in 2004default.jpg firstgeneration.jpg rhythm.jpg string.jpg the-mouse.jpg goldfish.png calla.png; do
  images+=("/usr/share/backgrounds/$photo")
done
"$build/bench/scrtool_quality" "$build/tools/scrtool" "$work" "${images[@]}"
