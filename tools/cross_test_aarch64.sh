#!/usr/bin/env bash
# Builds the project for aarch64 Linux with Debian's cross compiler and runs the unit tests
# under qemu-user: the program on a host without the x87, where every number goes through the
# software engine.
#
#   tools/cross_test_aarch64.sh [BUILD_DIR [GTEST_OPTIONS...]]     (default: build-aarch64)
#
# Installs what is missing (g++-aarch64-linux-gnu, qemu-user-static, and Debian's googletest
# sources, from which GoogleTest is built here with the cross compiler): no foreign dpkg
# architecture, no upgrade, no question. The cross build is made without the captures (libpng,
# giflib), so it needs no aarch64 library beyond the cross compiler's own.
# Exit status: that of the test run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-aarch64}
shift $(( $# > 0 ? 1 : 0 ))
sysroot=/usr/aarch64-linux-gnu
jobs=${VELTRA_JOBS:-$(nproc)}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

# --- What the cross build needs -----------------------------------------------------------------
missing=()
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64-static >/dev/null || missing+=(qemu-user-static)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    --no-upgrade "${missing[@]}"
fi

start=$(date +%s)
toolchain=$root/cmake/aarch64-linux-gnu.cmake

# --- GoogleTest for aarch64, from Debian's sources --------------------------------------------------
gtest=$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$build/googletest-build" >/dev/null
fi

# --- The glyph table ---------------------------------------------------------------------------
# The build makes it with a tool of its own, which would be an aarch64 program that the build
# cannot run (CMake before 3.28 runs no custom command through the emulator): the same tool is
# built for this host and handed to the build.
native=$build/make_font-native
mkdir -p "$build"
c++ -std=c++20 -O2 "$root/tools/make_font.cpp" -lz -o "$native"

# --- Configure ---------------------------------------------------------------------------------
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVELTRA_WITH_SDL=OFF -DVELTRA_WITH_CAPTURES=OFF \
  -DVELTRA_BUILD_BENCH=OFF -DVELTRA_MAKE_FONT="$native" -DGTest_DIR="$gtest/lib/cmake/GTest"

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
