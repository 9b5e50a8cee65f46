#!/usr/bin/env bash
# Counts the instructions of a ZOOM entry under callgrind (repeatable where a time is not):
# per entry, and the shares of the cell fills, the grid lines and the scratch file's record
# services (the 1,681 one-byte writes and reads, the work that must stay).
# usage: bench/zoom_profile.sh [BENCH_BINARY]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$root/build/release/bench/fourplane_bench}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
  --toggle-collect='zoom::enter_zoom_edit*' \
  "$binary" --benchmark_filter='^enter_zoom_edit$' --benchmark_min_time=0.01 >/dev/null 2>&1
callgrind_annotate --inclusive=yes --threshold=100 "$out/callgrind.out" >"$out/inclusive.txt" 2>/dev/null
python3 - "$out/callgrind.out" "$out/inclusive.txt" <<'EOF'
import re, sys
# The entries: one call of fill_zoom_grid each, made inside the entry and so recorded (names
# are given once, then by number).
names, calls, target = {}, 0, None
for line in open(sys.argv[1]):
    m = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
    if m:
        name = names.setdefault(m.group(1), m.group(2) or "")
        target = name if line.startswith("cfn=") else None
    elif line.startswith("calls=") and target and target.startswith("zoom::fill_zoom_grid"):
        calls += int(line.split()[0][len("calls="):])
inclusive = {}
for line in open(sys.argv[2]):
    m = re.match(r"\s*([\d,]+) \([^)]*\)\s+\S*?:?(\S+?)\(", line)
    if m:
        inclusive.setdefault(m.group(2), int(m.group(1).replace(",", "")))
def cost(name):
    # A build with line numbers lists a function once for each file its code came from; its
    # whole cost is the largest of them.
    return max((v for k, v in inclusive.items() if k.endswith(name)), default=0)
total = cost("zoom::enter_zoom_edit")
if not calls or not total:
    sys.exit("zoom_profile: no ZOOM entry was recorded")
record_work = sum(cost("services::Services::" + n) for n in
                  ("open_record_file", "write_record", "read_record", "store_record_buffer",
                   "record_buffer", "close_file"))
print(f"ZOOM entry: {total / calls:,.0f} instructions (the mean of {calls} measured)")
for label, part in (("cell fills (fill_region)", cost("services::Services::fill_region")),
                    ("grid lines (draw_line)", cost("services::Services::draw_line")),
                    ("scratch file records", record_work)):
    print(f"  {label:28} {part / calls:12,.0f}  {100 * part / total:5.1f} %")
EOF
