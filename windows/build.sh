#!/usr/bin/env bash
# Builds the Windows edition with Debian's mingw-w64 cross compiler:
#   build-windows/dist/veltra.exe   the program, every option that Windows can have
#   build-windows/dist/veltra.scr   the screen saver (/s, /p HWND, /c)
#   build-windows/dist/veltra-windows-VERSION.zip   both, a short readme and the licences
#
#   windows/build.sh [BUILD_DIR]            (default: build-windows)
#
# SDL2, libpng and zlib are built from Debian's own source packages (apt-get source through a
# deb-src list kept in the build folder; the machine's own package lists stay as they are) and
# linked statically, so that the programs need no DLL beside them. They are built once and kept
# in BUILD_DIR/libraries; only the program is rebuilt after that. Installs the cross compiler
# and dpkg-dev (for apt-get source) when they are missing. Progress goes to standard error.
set -euo pipefail
exec 1>&2

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${VELTRA_JOBS:-${JOBS:-$(nproc)}}
toolchain=$root/cmake/x86_64-w64-mingw32.cmake
host_triplet=x86_64-w64-mingw32

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

missing=()
command -v $host_triplet-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64)
command -v dpkg-source >/dev/null || missing+=(dpkg-dev)
command -v zip >/dev/null || missing+=(zip)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    --no-upgrade "${missing[@]}"
fi

# --- Debian's sources ------------------------------------------------------------------------
# The deb-src entries name the same archive and suites as the machine's own sources; apt keeps
# their lists in the build folder.
sources=$build/sources
prefix=$build/libraries
apt_state=$build/apt
fetch_sources() {
  mkdir -p "$apt_state/lists/partial" "$sources"
  # Each "Types: deb" entry of the machine's own Debian sources, as deb-src (Debian 12's own
  # archive where the machine lists none).
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && uris ~ /debian/) {
        n = split(suites, s, " ")
        for (i = 1; i <= n; ++i)
          printf "deb-src %s%s %s %s\n", key == "" ? "" : "[signed-by=" key "] ", uris, s[i], components
      }
      types = uris = suites = components = key = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
    /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
    /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
    /^Components:/ { sub(/^Components:[ \t]*/, ""); components = $0 }
    /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); key = $0 }
    END { flush() }' >"$apt_state/sources.list"
  if [ ! -s "$apt_state/sources.list" ]; then
    cat >"$apt_state/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
  fi
  local apt_options=(-o Dir::Etc::SourceList="$apt_state/sources.list"
                     -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$apt_state/lists"
                     -o Debug::NoLocking=1 -qq)
  apt-get "${apt_options[@]}" update
  (cd "$sources" && apt-get "${apt_options[@]}" source "$@" 2>&1 |
    grep -v -e '^W: Download is performed unsandboxed' -e '^dpkg-source: info' || true)
}
source_dir() {  # the unpacked folder of a source package
  local dir
  dir=$(find "$sources" -maxdepth 1 -type d -name "$1-*" | sort | tail -n 1)
  [ -n "$dir" ] || { echo "the source of $1 is missing in $sources"; exit 1; }
  echo "$dir"
}

# --- The libraries, built once ------------------------------------------------------------------
if [ ! -f "$prefix/.complete" ]; then
  start=$(date +%s)
  rm -rf "$sources" "$prefix"
  fetch_sources zlib libpng1.6 libsdl2
  mkdir -p "$prefix/lib" "$prefix/include"

  # zlib: the library's own sources into one archive (its CMake build would give the import
  # library of a DLL the name that a search finds first).
  zlib=$(source_dir zlib)
  mkdir -p "$build/zlib-build"
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    echo "$host_triplet-gcc -O2 -c $zlib/$c.c -o $build/zlib-build/$c.o"
  done | xargs -P "$jobs" -I{} sh -c '{}'
  $host_triplet-ar rcs "$prefix/lib/libz.a" "$build"/zlib-build/*.o
  cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"

  cmake -S "$(source_dir libpng1.6)" -B "$build/libpng-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF \
    -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  cmake --build "$build/libpng-build" -j"$jobs" >/dev/null
  cmake --install "$build/libpng-build" >/dev/null

  # SDL2: video, events and rendering are what the window needs; no sound, joystick or sensor.
  cmake -S "$(source_dir libsdl2)" -B "$build/sdl-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_VULKAN=OFF >/dev/null
  cmake --build "$build/sdl-build" -j"$jobs" >/dev/null
  cmake --install "$build/sdl-build" >/dev/null
  rm -rf "$build/zlib-build" "$build/libpng-build" "$build/sdl-build"
  touch "$prefix/.complete"
  echo "libraries built from Debian's sources in $(( $(date +%s) - start )) s"
fi
export VELTRA_WINDOWS_LIBRARIES=$prefix

# --- The programs ------------------------------------------------------------------------------
# The glyph table's tool runs on this machine: built here and handed to the cross build.
mkdir -p "$build/program"
make_font=$build/program/make_font-native
if [ ! -x "$make_font" ] || [ "$root/tools/make_font.cpp" -nt "$make_font" ]; then
  c++ -std=c++20 -O2 "$root/tools/make_font.cpp" -lz -o "$make_font"
fi
# pkg-config sees the cross libraries only, never this machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
cmake -S "$root" -B "$build/program" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVELTRA_WERROR=ON -DVELTRA_BUILD_TESTS=OFF \
  -DVELTRA_BUILD_BENCH=OFF -DVELTRA_WITH_X11_WINDOW=OFF -DVELTRA_MAKE_FONT="$make_font" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/program" -j"$jobs" --target veltra veltra_screensaver

dist=$build/dist
mkdir -p "$dist"
for program in veltra.exe veltra.scr; do
  $host_triplet-strip -o "$dist/$program" "$build/program/$program"
done
echo "built $dist/veltra.exe and $dist/veltra.scr"

# --- The zip: both programs, a short readme and the licence --------------------------------------
# Text files with CR LF line ends, as Windows' Notepad wants them.
version=$(sed -n 's/^project(veltra VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
package=$build/package/veltra-windows-$version
rm -rf "$build/package"
mkdir -p "$package"
cp "$dist/veltra.exe" "$dist/veltra.scr" "$package/"
sed 's/$/\r/' "$root/windows/readme.txt" >"$package/README.txt"
sed 's/$/\r/' "$root/packaging/copyright" >"$package/COPYRIGHT.txt"
if [ -f "$root/LICENSE" ]; then
  sed 's/$/\r/' "$root/LICENSE" >"$package/LICENSE.txt"
else
  echo "warning: no LICENSE in $root: the zip goes without its licence"
fi
zip_file=$dist/veltra-windows-$version.zip
rm -f "$zip_file"
(cd "$build/package" && zip -q -X -r "$zip_file" "veltra-windows-$version")
echo "packed $zip_file"
