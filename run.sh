#!/usr/bin/env bash
# Installs what is missing, builds, and runs the animation (any options are passed on).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target veltra
exec build/veltra "$@"
