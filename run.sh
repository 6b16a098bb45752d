#!/usr/bin/env bash
# Installs what building and running need, builds the binary, and runs the animation (any
# options are passed on). Installation and build progress go to standard error, so standard
# output carries the program's own bytes only: `printf '?x' | ./run.sh --headless | od -c`.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh >&2
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_TESTS=OFF \
        -DVELTRA_BUILD_BENCH=OFF >&2
fi
cmake --build build -j"$(nproc)" --target veltra >&2
exec build/veltra "$@"
