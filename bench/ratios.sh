#!/usr/bin/env bash
# Runs the hot-path benchmarks side by side in one run and prints each against its floor or
# target, as ratios (the machine may be shared and noisy; a ratio of two figures taken
# together holds better than either figure).
# usage: bench/ratios.sh [BENCH_BINARY] [REPETITIONS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$root/build/release/bench/fourplane_bench}"
repetitions="${2:-5}"
"$binary" --benchmark_filter='-window_frame' --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.3 \
  --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        runs[b["run_name"].replace("/real_time", "")] = b["real_time"] * scale
def ratio(name, floor, target):
    r = runs[name] / runs[floor]
    print(f"{name:36} {runs[name]*1e3:9.3f} ms  {r:5.2f} x {floor}  (target <= {target})")
def absolute(name, target_us):
    t = runs[name] * 1e6
    print(f"{name:36} {t:9.3f} us  (target <= {target_us} us)")
ratio("headless_start_load_exit", "headless_start_load_exit_floor", 2)
ratio("enter_zoom_edit", "enter_zoom_edit_floor", 1.5)
ratio("load_picture", "load_picture_floor", "-")
absolute("main_screen_key", 2)
absolute("paint_step", 5)
ratio("parse_key_script/one_line", "parse_key_script/over_lines", 1.3)
'
# The same ZOOM entry counted in instructions, which do not vary from run to run.
if command -v valgrind >/dev/null; then "$root/bench/zoom_profile.sh" "$binary"; fi
