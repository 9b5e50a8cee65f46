#!/usr/bin/env bash
# A headless run, --help and --version load no window or sound library: the binary links none,
# and the window module is never opened. The module itself does open SDL.
set -euo pipefail
binary="$1"
module="$2"
picture="$3"
window_libraries='libSDL2|libX11|libxcb|libwayland|libpulse|libasound|libGL|fourplane-window'
status=0
# ldd's output is kept before it is searched: with pipefail, a grep that stops at the first
# match (grep -q) can make ldd die of SIGPIPE under load, and the pipe then counts as failed.
binary_libraries="$(ldd "$binary")"
module_libraries="$(ldd "$module")"
if grep -E "$window_libraries" <<<"$binary_libraries"; then
  echo "the binary links a window or sound library"; status=1
fi
if ! grep libSDL2 <<<"$module_libraries" >/dev/null; then
  echo "the window module does not link SDL"; status=1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$picture" "$work/EGASCRNA.SCR"
printf '<Enter><Enter>g' > "$work/keys"
# The dynamic loader names every library it opens, those opened later by dlopen too.
for args in "--headless --keys $work/keys" "--help" "--version"; do
  # shellcheck disable=SC2086
  (cd "$work" && LD_DEBUG=files "$binary" $args >/dev/null 2>"$work/loaded") || true
  if grep -E -m3 'file=.*('"$window_libraries"')' "$work/loaded"; then
    echo "fourplane $args loaded a window or sound library"; status=1
  fi
  if ! grep -q 'file=libpng' "$work/loaded"; then
    echo "LD_DEBUG gave no list of libraries for fourplane $args"; status=1
  fi
done
exit $status
