#!/usr/bin/env bash
# Builds the project for aarch64 Linux with Debian's cross compiler and runs it under qemu-user:
# the program on a host without the x87, where every number goes through the software engine.
# The unit tests run there, and the headless program's screens and output are compared with
# those of this machine's own build (NATIVE_BUILD, default build; built here when missing).
#
#   tools/cross_test_aarch64.sh [BUILD_DIR [GTEST_OPTIONS...]]     (default: build-aarch64)
#
# Installs what is missing (g++-aarch64-linux-gnu, qemu-user-static, and Debian's googletest
# sources, from which GoogleTest is built here with the cross compiler): no foreign dpkg
# architecture, no upgrade, no question. The capture libraries (libpng, giflib, zlib) for arm64
# are Debian's own packages, downloaded with a package list of the build's own and unpacked in
# the build folder: the system gets nothing installed and no foreign architecture.
# Exit status: that of the test run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-aarch64}")  # apt and CMake need it absolute
shift $(( $# > 0 ? 1 : 0 ))
sysroot=/usr/aarch64-linux-gnu
jobs=${VELTRA_JOBS:-${JOBS:-$(nproc)}}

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

# --- The capture libraries for aarch64 ---------------------------------------------------------
# apt reads the machine's sources but keeps its arm64 package list, cache and (empty) status in
# the build folder, so nothing of the system's package state changes. Linked statically, so the
# programs need no library beyond the C library under qemu.
arm64=$build/arm64-libraries
if [ ! -f "$arm64/.complete" ]; then
  apt_state=$build/arm64-apt
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/debs"
  apt_options=(-o APT::Architecture=arm64 -o APT::Architectures::=arm64
               -o Dir::State="$apt_state" -o Dir::State::Lists="$apt_state/lists"
               -o Dir::State::status=/dev/null -o Dir::Cache="$apt_state/cache"
               -o Debug::NoLocking=1 -qq)
  apt-get "${apt_options[@]}" update
  (cd "$apt_state/debs" &&
    apt-get "${apt_options[@]}" download libpng-dev libpng16-16 libgif-dev libgif7 zlib1g-dev \
      zlib1g 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
  for deb in "$apt_state"/debs/*.deb; do dpkg-deb -x "$deb" "$arm64"; done
  touch "$arm64/.complete"
fi
export VELTRA_AARCH64_LIBRARIES=$arm64

# --- The glyph table ---------------------------------------------------------------------------
# The build makes it with a tool of its own, which would be an aarch64 program that the build
# cannot run (CMake before 3.28 runs no custom command through the emulator): the same tool is
# built for this host and handed to the build.
native=$build/make_font-native
mkdir -p "$build"
c++ -std=c++20 -O2 "$root/tools/make_font.cpp" -lz -o "$native"

# --- Configure ---------------------------------------------------------------------------------
# The capture libraries are named by their static archives: a search would take the shared
# libraries beside them (the platform's own list of suffixes puts .so first), and those need
# their dependencies found at link time and at run time under qemu.
libs=$arm64/usr/lib/aarch64-linux-gnu
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVELTRA_WITH_SDL=OFF -DVELTRA_WITH_X11_WINDOW=OFF \
  -DVELTRA_WITH_WAYLAND=OFF \
  -DVELTRA_BUILD_BENCH=OFF -DVELTRA_MAKE_FONT="$native" -DGTest_DIR="$gtest/lib/cmake/GTest" \
  -DPNG_LIBRARY_RELEASE="$libs/libpng16.a" -DGIF_LIBRARY="$libs/libgif.a" \
  -DZLIB_LIBRARY_RELEASE="$libs/libz.a"

# --- Build --------------------------------------------------------------------------------------
cmake --build "$build" -j"$jobs"
built=$(date +%s)
echo "aarch64 build: $((built - start)) s"

# The loader and the C library must come from one build of glibc: they share private data
# whose layout changes between builds. With -L alone, the loader comes from the cross sysroot
# while the C library, which the sysroot's loader looks for in /lib/aarch64-linux-gnu first, is
# the arm64 multiarch package's (another build when the two packages' versions differ); the
# first pthread_create then loops for ever over a thread-stack list that the loader never set
# up. The sysroot's libraries are therefore searched first.
qemu_options=(-L "$sysroot" -E LD_LIBRARY_PATH="$sysroot/lib")
aarch64() {
  qemu-aarch64-static "${qemu_options[@]}" "$@"
}

# --- Unit tests ----------------------------------------------------------------------------------
# Numeric faults are not traps on aarch64 (feenableexcept fails on cores without trapping
# floating-point exceptions, qemu among them), so the test that raises one is left to x86.
filter=${GTEST_FILTER:--Signals.FaultsEndWithTheirReportForTheCurrentLine}
status=0
for suite in veltra_program_tests veltra_host_tests; do
  aarch64 "$build/tests/$suite" --gtest_filter="$filter" "$@" || status=$?
done
tested=$(date +%s)
echo "aarch64 unit tests under qemu: $((tested - built)) s, exit status $status"

# --- The program against the native build ----------------------------------------------------------
native_build=${NATIVE_BUILD:-$root/build}
[ -f "$native_build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$native_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native_build" --target veltra screen_check -j"$jobs" >/dev/null
native=$native_build/veltra
screen_check=$native_build/screen_check
# The animation program itself: its launcher (build/veltra) would execute it, which the emulator
# hands to the host's kernel, and that cannot run an aarch64 file.
cross=$build/libexec/veltra/veltra
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program_fails=0

mismatch() {
  echo "aarch64 FAIL: $*"
  program_fails=$((program_fails + 1))
}

# same_run NAME INPUT ARGS...: the headless run with these arguments and this standard input
# writes the same bytes to standard output, the same exit status and a screenshot with the same
# pixels under qemu as natively.
same_run() {
  local name=$1 native_status cross_status
  printf '%b' "$2" >"$work/$name.in"
  shift 2
  "$native" --headless "$@" --screenshot "$work/$name.native.png" <"$work/$name.in" \
    >"$work/$name.native.out" 2>/dev/null
  native_status=$?
  timeout 300 qemu-aarch64-static "${qemu_options[@]}" "$cross" --headless "$@" \
    --screenshot "$work/$name.cross.png" <"$work/$name.in" >"$work/$name.cross.out" 2>/dev/null
  cross_status=$?
  if [ "$native_status" -ne "$cross_status" ]; then
    mismatch "$name: exit status $cross_status under qemu, $native_status natively"
  elif ! cmp -s "$work/$name.native.out" "$work/$name.cross.out"; then
    mismatch "$name: standard output differs ($(od -An -c "$work/$name.cross.out" | head -c 80))"
  elif ! "$screen_check" same "$work/$name.native.png" "$work/$name.cross.png" 0 0 640 480; then
    mismatch "$name: the screens differ (kept in $build/$name.*.png)"
    cp "$work/$name.native.png" "$work/$name.cross.png" "$build/"
  fi
}

set +e
same_run first-frame '' --clock 00:00:00.00 --frames 1
same_run ten-frames '' --clock 05:06:07.08 --frames 10
same_run respawns '' --clock 12:34:56.78 --frames 500
same_run before-midnight '' --clock 23:59:59.99 --frames 1500
same_run credit '?x' --clock 17:45:00.50
same_run credit-scripted '' --clock 08:15:30.25 --frames 40 --keys '?x'
NO87='  fast' same_run no87-echo '' --clock 05:06:07.08 --frames 3
NO87='' same_run no87-empty '' --clock 05:06:07.08 --frames 3
printf 'fast\r\n' | cmp -s - "$work/no87-echo.cross.out" ||
  mismatch "no87-echo: the entry's value is not echoed with CR LF"
set -e
echo "aarch64 program runs against the native build: $program_fails failed"
[ "$program_fails" -eq 0 ] || status=1

# --- Speed -----------------------------------------------------------------------------------------
# Frames per second of the software engine: under qemu here, natively with NO87=. A figure for
# the log, not a check; a real aarch64 machine runs far nearer the native figure than qemu.
frames_per_second() {
  local frames=$1 begin end
  shift
  begin=$(date +%s%N)
  "$@" --headless --clock 05:06:07.08 --frames "$frames" </dev/null >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( frames * 1000000000 / (end - begin) ))
}
qemu_fps=$(frames_per_second 2000 aarch64 "$cross")
native_fps=$(NO87= frames_per_second 20000 "$native")
echo "software engine: $qemu_fps frames/s under qemu, $native_fps natively" \
  "(qemu at 1/$(( (native_fps + qemu_fps / 2) / (qemu_fps > 0 ? qemu_fps : 1) )) of native)"
exit "$status"
