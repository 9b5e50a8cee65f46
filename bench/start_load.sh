#!/usr/bin/env bash
# A headless start, load and exit of the editor on the sample picture, against a bare C
# program that makes the same 7,001 reads of 16 bytes (process start counted on both sides).
# Runs each RUNS times, interleaved, and prints the mean wall time per run and the ratio.
# Usage: bench/start_load.sh [BINARY...] (default: build/release/fourplane); RUNS=200
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${RUNS:-200}"
binaries=()
for b in "${@:-$root/build/release/fourplane}"; do binaries+=("$(realpath "$b")"); done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/samples/EGASCRNA.SCR" "$work/"
printf '<Enter><Enter>g' > "$work/keys"
cc -O2 -o "$work/bare_load" "$root/bench/bare_load.c"
cd "$work"
# Times are bash's own clock in microseconds: no process is started to read it.
declare -A total
for ((i = 0; i < runs; ++i)); do
  t0=${EPOCHREALTIME/[.,]/}; ./bare_load EGASCRNA.SCR; t1=${EPOCHREALTIME/[.,]/}
  total[bare]=$(( ${total[bare]:-0} + t1 - t0 ))
  for b in "${binaries[@]}"; do
    t0=${EPOCHREALTIME/[.,]/}; "$b" --headless --keys keys >/dev/null; t1=${EPOCHREALTIME/[.,]/}
    total[$b]=$(( ${total[$b]:-0} + t1 - t0 ))
  done
done
bare=${total[bare]}
awk -v t="$bare" -v n="$runs" 'BEGIN { printf "%-50s %7.3f ms\n", "bare reads (C)", t / n / 1e3 }'
for b in "${binaries[@]}"; do
  awk -v t="${total[$b]}" -v f="$bare" -v n="$runs" -v name="$b" \
      'BEGIN { printf "%-50s %7.3f ms  %.2f x the bare reads\n", name, t / n / 1e3, t / f }'
done
