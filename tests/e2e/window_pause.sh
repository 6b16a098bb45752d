#!/usr/bin/env bash
# Pausing in a real window: Ctrl+NumLock, and the Pause key alone, hold the picture still; a
# letter resumes (and is swallowed: the program goes on); Escape then ends with status 0.
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"

# still: two dumps a second apart are the same picture.
still() {
  dump "$work/one.xwd"
  sleep 1
  dump "$work/two.xwd"
  "$check" same-dumps "$work/one.xwd" "$work/two.xwd"
}

for pause in ctrl+Num_Lock Pause; do
  start || continue
  still && fail "[$pause] the picture stands still before the pause"
  xdotool key $pause
  sleep 0.5
  still || fail "[$pause] the picture moves during the pause"
  xdotool key a
  sleep 0.5
  running || fail "[$pause] the letter that resumed ended the program"
  still && fail "[$pause] the picture stands still after the letter"
  xdotool key Escape
  finish
  [ "$code" = 0 ] || fail "[$pause] status $code"
done
conclude
