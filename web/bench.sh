#!/usr/bin/env bash
# The web edition's benchmark: unpaced frames per second in headless Chromium against the
# native software engine's, the processor share with the default pacing, and the size of the
# module and its script (as served, and gzip-compressed).
#   web/bench.sh        (builds the site; uses build/bench/veltra_bench when it is there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=$root/build-web/site
"$root/web/build.sh" >/dev/null
[ -d "$root/web/node_modules/puppeteer-core" ] || (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)

wasm=$(stat -c %s "$site/veltra.wasm"); js=$(stat -c %s "$site/veltra.js")
wasmz=$(gzip -9c "$site/veltra.wasm" | wc -c); jsz=$(gzip -9c "$site/veltra.js" | wc -c)
echo "size: wasm $wasm + script $js = $((wasm + js)) bytes; gzip -9: $wasmz + $jsz = $((wasmz + jsz)) bytes"

web_out=$(node "$root/web/tests/bench.js" "$site" 20000 3)
echo "$web_out"
web_fps=$(sed -n 's/^unpaced best: \([0-9]*\) frames.*/\1/p' <<<"$web_out")
bench=$root/build/bench/veltra_bench
if [ -x "$bench" ]; then
  native=$(NO87= "$bench" --benchmark_filter='AnimationFrames<Soft>' 2>/dev/null |
           sed -n 's/.*frames\/s=\([0-9.]*\)k\/s.*/\1/p' | head -1)
  if [ -n "$native" ]; then
    awk -v w="$web_fps" -v n="$native" 'BEGIN { printf "native software engine: %.0f frames/s; web/native: %.2f\n", n * 1000, w / (n * 1000) }'
  fi
fi
