#!/usr/bin/env bash
# Builds the project for aarch64 Linux with Debian's cross compiler and runs it under qemu-user:
# the program on a host without the x87, where every number goes through the software engine.
# The unit tests run there, and the headless program's screens and output are compared with
# those of this machine's own build (NATIVE_BUILD, default build; built here when missing).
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
jobs=${JOBS:-$(nproc)}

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
cross=$build/veltra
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
