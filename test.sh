#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the optimised build, then the same
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then the Wayland modes under
# a headless sway (tests/wayland/sway_stage.sh), then the web edition in headless Chromium, then
# the Windows edition under Wine, then the unit tests built for aarch64
# (software numeric engine) under qemu where that cross toolchain is available.
#
#   ./test.sh            every stage
#   ./test.sh --quick    the optimised build's unit tests only (a minute or so once built)
set -euo pipefail
cd "$(dirname "$0")"
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
esac
tools/install-deps.sh --test
jobs=$(nproc)

echo "== optimised build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELTRA_WERROR=ON -DVELTRA_BUILD_TESTS=ON \
      -DVELTRA_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
if $quick; then
  # The tests of the layers' own binaries, labelled by layer; not the binary's end-to-end tests.
  ctest --test-dir build -j"$jobs" --output-on-failure -L '^(program|host|sdl|wayland|app)$'
  exit 0
fi
ctest --test-dir build -j"$jobs" --output-on-failure

echo "== sanitizer build (AddressSanitizer + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRA_SANITIZE=ON -DVELTRA_WERROR=ON \
      -DVELTRA_BUILD_TESTS=ON -DVELTRA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

echo "== Wayland: the window, the background and the saver under headless sway"
tests/wayland/sway_stage.sh build

echo "== web edition in headless Chromium"
web/test.sh build/veltra || [ $? -eq 77 ]

echo "== Windows edition under Wine"
windows/test.sh build/veltra || [ $? -eq 77 ]

if [ -x tools/cross_test_aarch64.sh ]; then
  echo "== aarch64 build under qemu"
  tools/cross_test_aarch64.sh
fi
