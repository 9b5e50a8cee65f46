#!/usr/bin/env bash
# Benchmarks of the page and the Node build (bench/web_bench.mjs); builds what they need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/build-web" >/dev/null
cmake --preset release >/dev/null
cmake --build build/release -j"${FOURPLANE_JOBS:-4}" --target fourplane scrtool >/dev/null
[ -d tests/web/node_modules/playwright-core ] && [ -d tests/web/node_modules/axe-core ] ||
  (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
node bench/web_bench.mjs
