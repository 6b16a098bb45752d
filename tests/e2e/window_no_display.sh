#!/usr/bin/env bash
# No display server at all: the switch to graphics mode fails with error 5 on program line 2,
# reported on standard output, and the program ends with status 0.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
without_leak_checks
out=$work/out

env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$veltra" --clock 12:00:00.50 \
  </dev/null >"$out" 2>/dev/null
code=$?
expected=$'\r\nIllegal function call in No line number in module VELTRA   at address 1000:0002\r\n'
if [ "$code" != 0 ]; then
  echo "FAIL: status $code"
  exit 1
fi
if [ "$(cat "$out"; echo .)" != "$expected." ]; then
  echo "FAIL: standard output is $(od -An -c "$out" | head -6)"
  exit 1
fi
echo "pass"
