#!/usr/bin/env bash
# The window's size: a --scale that fits is taken as it is; one that does not fit the display
# (1280x1024 here) is reduced to the largest that does, with one line on standard error.
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"

while read -r scale size said; do
  start --scale "$scale" || continue
  geometry=$(xdotool search --name '^Veltra( |$)' getwindowgeometry | sed -n 's/^ *Geometry: //p')
  [ "$geometry" = "$size" ] || fail "--scale $scale: window $geometry, not $size"
  xdotool key Escape
  finish
  [ "$code" = 0 ] || fail "--scale $scale: status $code"
  if [ "$said" = yes ]; then
    [ "$(wc -l <"$work/err")" = 1 ] && grep -q "^veltra: --scale $scale does not fit" "$work/err" ||
      fail "--scale $scale: said '$(cat "$work/err")'"
  else
    [ -s "$work/err" ] && fail "--scale $scale: said '$(cat "$work/err")'"
  fi
done <<'CASES'
1 640x480 no
2 1280x960 no
16 1280x960 yes
CASES
conclude
