#!/usr/bin/env bash
# The scrtool quality benchmark: the project's own images and the photographs of Debian's
# ukui-wallpapers package (CC-BY-SA 3.0), each converted by scrtool and by ImageMagick.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
need_packages "${build_packages[@]}" libcli11-dev imagemagick ukui-wallpapers
build="$root/build/release"
cmake --build "$build" --target scrtool scrtool_quality -j"$(nproc)" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
images=()
# Our own: the sample picture as shown at 4:3, and a smooth generated gradient.
"$build/tools/scrtool" to-png "$root/samples/EGASCRNA.SCR" "$work/sample.png" --aspect 4:3
convert -size 1280x960 gradient:'#1040a0'-'#f0c060' \( -size 1280x960 radial-gradient:white-black \) \
  -compose multiply -composite "$work/gradient.png"
images+=("$work/sample.png" "$work/gradient.png")
for photo in 2004default.jpg firstgeneration.jpg rhythm.jpg string.jpg the-mouse.jpg goldfish.png calla.png; do
  convert "/usr/share/backgrounds/$photo" "$work/${photo%.*}.png"
  images+=("$work/${photo%.*}.png")
done
"$build/bench/scrtool_quality" "$build/tools/scrtool" "$work" "${images[@]}"
