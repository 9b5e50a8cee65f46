#!/usr/bin/env bash
# A command line scrtool cannot take, with many long arguments (a glob of long paths given
# where one output was meant): the time to say so grows with the square of their number.
# usage: parse_error_slow.sh SCRTOOL [OTHER_SCRTOOL]
set -u
for tool in "$@"; do
  for n in 5000 10000 20000; do
    python3 - "$tool" "$n" <<'PY'
import subprocess, sys, time
tool, n = sys.argv[1], int(sys.argv[2])
args = ["to-png", "a.scr", "b.png"] + [
    "/home/user/pictures/holiday-2024/very-long-directory-name/IMG_%06d.png" % i for i in range(n)]
t = time.monotonic()
r = subprocess.run([tool] + args, capture_output=True)
print(f"{tool}: {n} arguments: status {r.returncode} after {time.monotonic() - t:.2f} s")
PY
  done
done
