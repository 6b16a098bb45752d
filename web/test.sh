#!/usr/bin/env bash
# The web edition's stage of ./test.sh: builds the site with Emscripten and runs the browser
# tests in headless Chromium against the native binary's screenshots. Exits 77 (skipped) when
# the toolchain or the browser is missing.
#   web/test.sh [NATIVE_VELTRA]     (default build/veltra)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
veltra=${1:-$root/build/veltra}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
for tool in em++ node npm; do
  command -v "$tool" >/dev/null || { echo "web: skipped, $tool is missing"; exit 77; }
done
[ -x /usr/bin/chromium ] || [ -n "${CHROMIUM:-}" ] || { echo "web: skipped, chromium is missing"; exit 77; }
[ -x "$veltra" ] || { echo "web/test.sh: no native binary at $veltra" >&2; exit 1; }

# The native build of the binary under test has the tools the web build needs: no second one.
native=$(dirname "$veltra")
if [ -z "${VELTRA_NATIVE_BUILD:-}" ] && [ -x "$native/make_font" ] && [ -x "$native/packaging/make_icon" ]; then
  export VELTRA_NATIVE_BUILD=$native
fi
"$root/web/build.sh"
# The test program's one dependency, pinned by the lock file.
if [ ! -d "$root/web/node_modules/puppeteer-core" ]; then
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node "$root/web/tests/browser_test.js" "$root/build-web/site" "$veltra" "$work"
