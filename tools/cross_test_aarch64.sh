#!/usr/bin/env bash
# Builds the project for aarch64 Linux with Debian's cross compiler and runs the unit tests
# under qemu-user: the program on a host without the x87, where every number goes through the
# software engine.
#
#   tools/cross_test_aarch64.sh [BUILD_DIR [GTEST_OPTIONS...]]     (default: build-aarch64)
#
# Installs what is missing (g++-aarch64-linux-gnu, qemu-user-static and the arm64 multiarch
# packages libgtest-dev, libpng-dev, libgif-dev, zlib1g-dev; needs root or sudo for that).
# Exit status: that of the test run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-aarch64}
shift $(( $# > 0 ? 1 : 0 ))
sysroot=/usr/aarch64-linux-gnu
jobs=$(nproc)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# --- What the cross build needs -----------------------------------------------------------------
missing=()
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64-static >/dev/null || missing+=(qemu-user-static)
for package in libgtest-dev libpng-dev libgif-dev zlib1g-dev; do
  dpkg -s "$package:arm64" >/dev/null 2>&1 || missing+=("$package:arm64")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx arm64 || as_root dpkg --add-architecture arm64
  as_root apt-get update
  as_root apt-get install -y --no-install-recommends "${missing[@]}"
fi

start=$(date +%s)

# --- Configure ---------------------------------------------------------------------------------
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELTRA_WITH_SDL=OFF -DVELTRA_BUILD_BENCH=OFF

# --- The glyph table ---------------------------------------------------------------------------
# The build makes it with a tool of its own, which here is an aarch64 program that the build
# cannot run (CMake before 3.28 runs no custom command through the emulator). The same tool
# built for this host writes the table first, newer than the tool, so the build keeps it.
cmake --build "$build" --target make_font -j"$jobs"
font=$(cmake -N -L "$build" | sed -n 's/^VELTRA_CONSOLE_FONT:FILEPATH=//p')
native=$build/make_font-native
c++ -std=c++20 -O2 "$root/tools/make_font.cpp" -lz -o "$native"
mkdir -p "$build/generated"
"$native" "$font" "$build/generated/font_data.cpp"
touch "$build/generated/font_data.cpp"

# --- Build and test ----------------------------------------------------------------------------
cmake --build "$build" -j"$jobs"
built=$(date +%s)
echo "aarch64 build: $((built - start)) s"

# The emulator runs the numeric engine and the program faithfully, but not every host facility
# the other suites use: waits on one-byte atomics, signals sent to the emulated process and
# terminals do not behave there as on a real aarch64 machine. Those suites are left to native
# runs.
filter=${GTEST_FILTER:--GifRecorder*:KeyboardHook*:LifetimePause*:Signals*:TerminalKeys*}
status=0
for suite in veltra_program_tests veltra_host_tests; do
  qemu-aarch64-static -L "$sysroot" "$build/tests/$suite" --gtest_filter="$filter" "$@" ||
    status=$?
done
echo "aarch64 tests under qemu: $(( $(date +%s) - built )) s, exit status $status"
exit "$status"
