# Sourced by scripts/run and scripts/test: makes sure the Debian packages a task needs are
# installed. As root they are installed; otherwise the one apt-get line is printed.
# usage: need_packages pkg...
need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

build_packages=(g++ cmake make pkg-config libsdl2-dev libx11-dev libpng-dev libjpeg-dev libexif-dev libcli11-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev zlib1g-dev console-setup-linux xvfb xdotool valgrind clang libclang-rt-14-dev libc++-14-dev libc++abi-14-dev python3 imagemagick python3-pil)
# The page: dpkg-dev unpacks the Debian sources of the converter's libraries (scripts/web-sources),
# librsvg2-bin draws the app's icons, node-terser makes its scripts smaller.
web_packages=(emscripten binaryen nodejs npm chromium dpkg-dev librsvg2-bin node-terser)
package_packages=(dpkg-dev fakeroot lintian man-db desktop-file-utils appstream shared-mime-info python3)
# bench/scrtool_quality.sh: the peers, the contact sheets' font, and freely licensed pictures:
# the tuning set's packages, then the held-out set's. bench/scrtool_input.sh: photographs,
# Pillow to make large images, GNU time for peak memory.
bench_packages=(imagemagick pngquant fonts-dejavu-core
  mate-backgrounds python-matplotlib-data freedroid-data geany-common desktop-base
  python3-skimage lomiri-wallpapers-20.04 sway-backgrounds crawl-tiles-data gnome-user-docs
  frozen-bubble-data ukui-wallpapers python3-pil time)
