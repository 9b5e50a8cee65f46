#!/usr/bin/env bash
# The scrtool quality benchmark: scrtool with no options against its peers (ImageMagick and
# pngquant, each with the palette snapped to the 64 display colours and a Floyd-Steinberg
# remap in linear light) and against its own options, by four measures and wall time.
# Two sets of freely licensed pictures from Debian packages, each from packages of its own:
# the tuning set, for working on scrtool, and the held-out set, never looked at while tuning,
# for the figures that are reported. Both hold photographs, a night scene, pixel art, a logo,
# a screenshot, skin tones and generated 2-D gradients.
# usage: bench/scrtool_quality.sh [held-out|tuning] [OUTDIR]
#   OUTDIR (default build/release/scrtool-quality/SET) receives the contact sheets, one PNG a
#   picture: the original and each result as the 4:3 monitor shows it; and inputs/, the
#   pictures as every converter got them. BASELINE_SCRTOOL=path
#   adds another scrtool binary (an older build, say) as one more peer; ONLY="NAME..." runs
#   just those pictures of the set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
set_name="${1:-held-out}"
. "$root/scripts/deps.sh"
need_packages "${build_packages[@]}" "${bench_packages[@]}"
build="$root/build/release"
[ -f "$build/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$build" --target scrtool scrtool_quality -j4 >/dev/null
out="${2:-$build/scrtool-quality/$set_name}"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/sheets"
images=()

# prepare NAME SOURCE [BACKGROUND [REGION [SCALE]]]: the picture laid over BACKGROUND (where it
# has transparency), REGION of it (WxH+X+Y) if given, scaled by SCALE % pixel for pixel (for
# pixel art), then cut to 4:3 about the centre: every converter then fills the screen alike.
wanted() {
  [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]
}

prepare() {
  wanted "$1" || return 0
  local name=$1 source=$2 background=${3:-white} region=${4:-} scale=${5:-100}
  local flat="$work/flat.png"
  local args=(-background "$background" -alpha remove -alpha off)
  [ -n "$region" ] && args+=(-crop "$region" +repage)
  [ "$scale" != 100 ] && args+=(-filter point -resize "$scale%")
  convert "$source" "${args[@]}" "PNG24:$flat"
  local size w h
  size=$(identify -format '%w %h' "$flat")
  w=${size% *} h=${size#* }
  if [ $((w * 3)) -gt $((h * 4)) ]; then w=$((h * 4 / 3)); else h=$((w * 3 / 4)); fi
  convert "$flat" -gravity center -crop "${w}x${h}+0+0" +repage "PNG24:$work/in/$name.png"
  images+=("$work/in/$name.png")
}

# generate NAME ARGS...: a picture drawn by ImageMagick.
generate() {
  wanted "$1" || return 0
  local name=$1
  shift
  convert "$@" "PNG24:$work/in/$name.png"
  images+=("$work/in/$name.png")
}

case "$set_name" in
  tuning)
    mate=/usr/share/backgrounds/mate
    mpl=/usr/share/matplotlib/mpl-data/sample_data
    freedroid=/usr/share/games/freedroid/graphics
    prepare ladybird "$mate/nature/LadyBird.jpg"
    prepare storm "$mate/nature/Storm.jpg"
    prepare yellow-flower "$mate/nature/YellowFlower.jpg"
    prepare aqua "$mate/nature/Aqua.jpg"
    prepare stripes "$mate/desktop/Stripes.png"
    prepare hopper "$mpl/grace_hopper.jpg"
    prepare present "$mpl/Minduka_Present_Blue_Pack.png"
    prepare plot-logo "$mpl/logo2.png" white 800x200+0+0
    prepare map-blocks "$freedroid/classic_theme/map_blocks.png" black 666x500+0+0 200
    prepare droid "$freedroid/001.png" black 132x99+0+60 500
    prepare editor-window /usr/share/doc/geany/html/images/main_window.png
    prepare space /usr/share/desktop-base/spacefun-theme/grub/grub-4x3.png
    prepare teal-lines /usr/share/desktop-base/lines-theme/grub/grub-4x3.png
    generate hue-lightness \( -size 960x1280 gradient:black-white -rotate -90 \) \
      \( -size 1280x960 xc:white \) \( -size 1280x960 gradient:white-black \) \
      -set colorspace HSL -combine -colorspace sRGB
    generate four-corners -size 1280x960 xc: \
      -sparse-color bilinear '0,0 #ff8000 1279,0 #00ffc0 0,959 #4000ff 1279,959 #ffffff'
    ;;
  held-out)
    skimage=/usr/lib/python3/dist-packages/skimage/data
    crawl=/usr/share/crawl/dat/tiles
    prepare astronaut "$skimage/astronaut.png"
    prepare coffee "$skimage/coffee.png"
    prepare cat "$skimage/chelsea.png"
    prepare motorcycle "$skimage/motorcycle_left.png"
    prepare deep-field "$skimage/hubble_deep_field.jpg"
    prepare sea /usr/share/backgrounds/Infinite-Sea_by_Aury88.jpg
    prepare bird /usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg
    prepare painted-bands /usr/share/backgrounds/Painting-Colors_by__herobrine7gamer.jpg
    prepare milky-way /usr/share/backgrounds/Fossa_by_Jasper_Roks.jpg
    prepare sway-logo /usr/share/backgrounds/sway/Sway_Wallpaper_Blue_2048x1536.png
    prepare dungeon-items "$crawl/main.png" black 512x384+0+0 200
    prepare dungeon-monsters "$crawl/player.png" black 512x384+0+0 200
    prepare dungeon-title "$crawl/title_sastrei_chei.png"
    prepare help-screenshot /usr/share/help/C/gnome-help/figures/shell-appts.png
    prepare game-screen /usr/share/games/frozen-bubble/gfx/back_one_player.png
    generate hue-saturation \( -size 960x1280 gradient:black-white -rotate -90 \) \
      \( -size 1280x960 gradient:white-black \) \( -size 1280x960 xc:'gray(85%)' \) \
      -set colorspace HSB -combine -colorspace sRGB
    generate skin-corners -size 1280x960 xc: \
      -sparse-color bilinear '0,0 #f2c8a8 1279,0 #8d5524 0,959 #3b2219 1279,959 #e0ac69'
    generate three-colours -size 1280x960 xc: \
      -sparse-color barycentric '0,0 #c00040 1279,300 #40a0ff 400,959 #f0f040'
    ;;
  *)
    echo "usage: bench/scrtool_quality.sh [held-out|tuning] [OUTDIR]" >&2
    exit 2
    ;;
esac

"$build/bench/scrtool_quality" "$build/tools/scrtool" "$work" "$work/sheets" "${images[@]}"
for dir in "$work/sheets"/*/; do
  name=$(basename "$dir")
  montage -font DejaVu-Sans -label '%t' -pointsize 14 -geometry 640x480+4+4 -tile 3x \
    "$dir"/*.png "$out/$name.png"
done
cp -r "$work/in" "$out/inputs"
echo "contact sheets: $out (the pictures as converted: $out/inputs)"
