#!/usr/bin/env bash
# Measures the processor time the editor takes while it waits, on three screens: the main
# screen (the cross-hair flashing), ZOOM Edit Mode (the cell cursor flashing) and the help page.
# Starts it in Xvfb (1920 x 1080, where the default window is 1280 x 960) on the sample picture
# and reads the CPU time of the whole process, every thread counted (also the sum over the
# threads alive in /proc/PID/task), over 10 seconds each.
# Usage: bench/idle_cpu.sh [BINARY] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${1:-$root/build/release/fourplane}")"
seconds="${2:-10}"
work="$(mktemp -d)"
fp=""; xvfb=""
trap '[ -n "$fp" ] && kill $fp 2>/dev/null; wait $fp 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/samples/EGASCRNA.SCR" "$work/"
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
read -r -u 3 display
export DISPLAY=":$display" SDL_AUDIODRIVER=dummy
(cd "$work" && exec "$binary") & fp=$!
window=$(xdotool search --sync --pid "$fp" --name fourplane | head -1)
xdotool windowfocus --sync "$window" key Return Return
sleep 1
hz=$(getconf CLK_TCK)
# utime + stime of the whole process, and the sum over its threads (live ones).
ticks() { awk '{print $14 + $15}' "/proc/$fp/stat"; }
thread_ticks() { cat /proc/"$fp"/task/*/stat 2>/dev/null | awk '{t += $14 + $15} END {print t}'; }
measure() {  # label
  local before after threads_before threads_after count
  before=$(ticks); threads_before=$(thread_ticks)
  sleep "$seconds"
  after=$(ticks); threads_after=$(thread_ticks)
  count=$(ls /proc/"$fp"/task | wc -l)
  awk -v t=$((after - before)) -v u=$((threads_after - threads_before)) -v hz="$hz" \
      -v s="$seconds" -v label="$1" -v n="$count" \
      'BEGIN { printf "idle CPU %-16s %5.2f %% of one core over %d s (threads: %d, their sum %.2f %%)\n", label, 100 * t / hz / s, s, n, 100 * u / hz / s }'
}
measure "main screen"
xdotool key z
sleep 1
measure "ZOOM Edit Mode"
xdotool key l
sleep 0.5
xdotool key h
sleep 1
measure "help page"
