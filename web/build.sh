#!/usr/bin/env bash
# Builds the web edition with Debian's Emscripten into build-web/site/ (web/CMakeLists.txt
# lists what is there): the same CMake targets as the native build (veltra_runtime,
# veltra_animation, veltra_host, ...) compiled to WebAssembly, always with the software
# numeric engine, and the page's host (host/web/). Nothing is downloaded.
#
# A cross build cannot run what it builds, so the native tools it needs (the glyph table's
# make_font, and the program and make_icon for the icons) come from a native build: the one
# named by VELTRA_NATIVE_BUILD (a build folder that has them, such as build/), else one of
# their own in build-web/native/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-web
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v emcmake >/dev/null || { echo "web/build.sh: emcmake not found (apt-get install emscripten)" >&2; exit 1; }
jobs=${VELTRA_JOBS:-6}

native=${VELTRA_NATIVE_BUILD:-}
if [ -z "$native" ]; then
  native=$out/native
  if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DVELTRA_WITH_SDL=OFF \
      -DVELTRA_BUILD_TESTS=OFF -DVELTRA_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$native" -j"$jobs" --target make_font make_icon veltra >/dev/null
fi
for tool in make_font packaging/make_icon veltra; do
  [ -x "$native/$tool" ] || { echo "web/build.sh: no $tool in the native build $native" >&2; exit 1; }
done

if [ ! -f "$out/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DVELTRA_WERROR=ON \
    -DVELTRA_MAKE_FONT="$native/make_font" -DVELTRA_NATIVE_VELTRA="$native/veltra" \
    -DVELTRA_MAKE_ICON="$native/packaging/make_icon" >/dev/null
else
  cmake "$out" -DVELTRA_MAKE_FONT="$native/make_font" -DVELTRA_NATIVE_VELTRA="$native/veltra" \
    -DVELTRA_MAKE_ICON="$native/packaging/make_icon" >/dev/null
fi
cmake --build "$out" -j"$jobs" >/dev/null
site=$out/site
echo "web/build.sh: $site ($(stat -c %s "$site/veltra.wasm") bytes wasm, $(stat -c %s "$site/veltra.js") bytes script)"
