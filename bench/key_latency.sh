#!/usr/bin/env bash
# Key to screen in the window at its default size, against the floor of a bare Xlib window
# that repaints on a key, measured by the same tool in the same X server (Xvfb, 1920 x 1080,
# where the default window is 1280 x 960). Right arrow and p on the main screen, 30 presses
# each. Usage: bench/key_latency.sh [BINARY] [PRESSES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$root/build/release/fourplane}")"
presses="${2:-30}"
tool="$root/build/release/bench/key_latency"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
# A blank picture (all attribute 0, default palette): the cross-hair and the background are
# the only things that change.
python3 -c "import sys; sys.stdout.buffer.write(bytes([0,1,2,3,4,5,20,7,56,57,58,59,60,61,62,63]) + bytes(112000))" > "$work/EGASCRNA.SCR"
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
read -r -u 3 display
export DISPLAY=":$display" SDL_AUDIODRIVER=dummy

"$tool" bare > "$work/bare.id" & pids+=($!)
while [ ! -s "$work/bare.id" ]; do sleep 0.05; done
"$tool" floor "$(cat "$work/bare.id")" "$presses"
kill "${pids[-1]}"

run_editor() {  # mode
  (cd "$work" && exec "$binary") & pids+=($!)
  local window
  xdotool search --sync --pid "${pids[-1]}" --name fourplane >/dev/null
  # An editor may make its window anew once it knows its renderer: take the one that stays.
  sleep 1
  window=$(xdotool search --pid "${pids[-1]}" --name fourplane | tail -1)
  xdotool windowfocus --sync "$window" key Return Return
  sleep 0.5
  echo "window $(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')" >&2
  "$tool" "$1" "$window" "$presses"
  kill "${pids[-1]}"
}
run_editor arrow
run_editor palette
