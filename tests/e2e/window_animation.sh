#!/usr/bin/env bash
# The animation in a real window: the window shows the spiral's colours and moves, in each
# pacing and size; Escape ends it with status 0 and nothing on standard output.
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"

for mode in "" "--unpaced" "--fps 30 --scale 1" "--fullscreen"; do
  # shellcheck disable=SC2086
  start $mode || continue
  dump "$work/a.xwd"
  sleep 0.5
  dump "$work/b.xwd"
  shown=$("$check" shown "$work/a.xwd")
  [ "$shown" = "0 1 4 9" ] || fail "[$mode] the window shows colours '$shown', not the spiral's"
  "$check" same-dumps "$work/a.xwd" "$work/b.xwd" && fail "[$mode] the picture does not move"
  xdotool key Escape
  finish
  [ "$code" = 0 ] || fail "[$mode] status $code after Escape"
  [ -s "$work/out" ] && fail "[$mode] wrote $(od -An -c "$work/out" | head -3)"
done
conclude
