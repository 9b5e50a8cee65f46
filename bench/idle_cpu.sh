#!/usr/bin/env bash
# Measures the CPU the editor uses while it waits on the main screen: starts it in Xvfb on the
# sample picture, loads it, then reads the process's CPU time over 5 seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$root/build/release/fourplane}"
work="$(mktemp -d)"
trap 'kill $fp 2>/dev/null; wait $fp 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/samples/EGASCRNA.SCR" "$work/"
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
read -r -u 3 display
export DISPLAY=":$display" SDL_AUDIODRIVER=dummy
(cd "$work" && exec "$binary") & fp=$!
window=$(xdotool search --sync --pid "$fp" --name fourplane | head -1)
xdotool windowfocus --sync "$window" key Return Return
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$fp/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks); sleep 5; after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "idle CPU on the main screen: %.2f %% of one core over 5 s\n", 100 * t / hz / 5 }'
