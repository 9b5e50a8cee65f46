#!/usr/bin/env bash
# One complete headless session under valgrind's memcheck: no invalid access, no leak.
set -euo pipefail
binary="$1"
sample="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$sample" "$work/EGASCRNA.SCR"
printf '%s' '<Enter><Enter><Right*30><Down*10>pprhx<LShift><LShift>zccb<Right*3>j<Down>f<Left>s' \
  'z<c*5><PgDn*4>lw<LShift><LShift>xg' > "$work/keys"
cd "$work"
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$binary" --headless --keys keys --trace trace
grep -qx 'end 0' trace
cmp -s SNAP0002.SCR EGASCRNA.SCR && { echo "the edit did not reach the picture"; exit 1; }
cmp -s EGASCRNA.SCR "$sample"
