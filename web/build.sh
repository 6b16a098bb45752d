#!/usr/bin/env bash
# Builds the web edition with Debian's Emscripten into build-web/site/:
#   index.html, veltra.js and veltra.wasm   the page, served over http
#   veltra-single.html                      the same page in one file, which opens from file://
# The program and its run time are the same animation/ and runtime/ sources as the native
# build, compiled to WebAssembly (always the software numeric engine). Nothing is downloaded.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-web
site=$out/site
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v em++ >/dev/null || { echo "web/build.sh: em++ not found (apt-get install emscripten)" >&2; exit 1; }
mkdir -p "$out/obj" "$out/generated" "$site"

# The console font's glyph table, made by the native tool as in the native build.
font=/usr/share/consolefonts/Uni2-VGA16.psf.gz
if [ ! -x "$out/make_font" ] || [ "$root/tools/make_font.cpp" -nt "$out/make_font" ]; then
  c++ -O2 -std=c++20 "$root/tools/make_font.cpp" -lz -o "$out/make_font"
fi
[ -s "$out/generated/font_data.cpp" ] || "$out/make_font" "$font" "$out/generated/font_data.cpp"

sources=("$root"/runtime/*.cpp "$root"/animation/*.cpp "$out/generated/font_data.cpp"
         "$root"/host/web/*.cpp "$root"/web/main.cpp
         "$root"/host/pc_keys.cpp "$root"/host/key_buffer.cpp "$root"/host/scripted_keys.cpp
         "$root"/host/time/clocks.cpp "$root"/host/capture/capture_target.cpp "$root"/app/options.cpp
         "$root"/app/option_table.cpp "$root"/app/window_id.cpp)
# The numeric model wants every operation rounded where the source says it.
cflags=(-std=c++20 -O3 -flto -fexceptions -ffp-contract=off -fno-fast-math -Wall -Wextra -Werror
        -Wshadow -Wconversion -Wno-sign-conversion
        -include "$root/web/compat/bit_cast.h" -I"$root" -DVELTRA_VERSION=\"web\")

objects=()
pids=()
for src in "${sources[@]}"; do
  obj=$out/obj/$(realpath --relative-to="$root" "$src" | tr / _).o
  objects+=("$obj")
  if [ ! -e "$obj" ] || [ "$src" -nt "$obj" ] || [ "$0" -nt "$obj" ] ||
     [ -n "$(find "$root/runtime" "$root/animation" "$root/host" "$root/app" "$root/web/compat" \
              -name '*.h' -newer "$obj" -print -quit)" ]; then
    em++ "${cflags[@]}" -c "$src" -o "$obj" &
    pids+=($!)
    if [ ${#pids[@]} -ge 6 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Asyncify lets the program's own loop yield to the browser at each frame and in its waits;
# the C++ library's sleeps are wrapped so that they yield too (host/web/web_session.cpp).
lflags=(-O3 -flto -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384
        -sMODULARIZE=1 -sEXPORT_NAME=createVeltra -sENVIRONMENT=web
        -sEXPORTED_FUNCTIONS=_veltra_run,_malloc,_free -sEXPORTED_RUNTIME_METHODS=ccall
        -sINITIAL_MEMORY=16MB -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=1MB
        -sFILESYSTEM=0 -sINCOMING_MODULE_JS_API=page,locateFile,wasmBinary
        -Wl,--wrap=emscripten_thread_sleep)
em++ "${objects[@]}" "${lflags[@]}" -o "$site/veltra.js"
em++ "${objects[@]}" "${lflags[@]}" -sSINGLE_FILE=1 -o "$out/veltra-single.js"

cp "$root/web/index.html" "$root/web/page.js" "$root/web/page.css" "$site/"
python3 "$root/web/inline_page.py" "$root/web/index.html" "$out/veltra-single.js" \
  "$root/web/page.js" "$root/web/page.css" > "$site/veltra-single.html"
echo "web/build.sh: $site ($(stat -c %s "$site/veltra.wasm") bytes wasm, $(stat -c %s "$site/veltra.js") bytes script)"
