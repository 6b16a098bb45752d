#!/usr/bin/env bash
# The window's close button asks for the orderly end: taken at the next line check while the
# animation runs, and at once while the program waits for a key; no message, status 0.
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"
close=$(dirname "$veltra")/close_window
[ -x "$close" ] || { echo "skip: close_window was not built (no Xlib)"; exit 77; }

start && {
  "$close" Veltra || fail "no window to close"
  finish
  [ "$code" = 0 ] || fail "closed while running: status $code"
  [ -s "$work/out" ] && fail "closed while running: wrote $(od -An -c "$work/out" | head -3)"
}

start && {
  xdotool type '?'
  sleep 1
  "$close" Veltra || fail "no window to close"
  finish
  [ "$code" = 0 ] || fail "closed in the key wait: status $code"
  [ -s "$work/out" ] && fail "closed in the key wait: wrote $(od -An -c "$work/out" | head -3)"
}
conclude
