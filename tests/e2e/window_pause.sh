#!/usr/bin/env bash
# Pausing in a real window: Ctrl+NumLock, and the Pause key alone, hold the picture still; a
# letter resumes (and is swallowed: the program goes on); Escape then ends with status 0.
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"

# A key takes effect at the program's next frame; under load that can be later than the next
# second, so each state is waited for (at most 20 tries) rather than looked at once.
for pause in ctrl+Num_Lock Pause; do
  start || continue
  still && fail "[$pause] the picture stands still before the pause"
  xdotool key $pause
  within_tries 20 still || fail "[$pause] the picture moves during the pause"
  xdotool key a
  within_tries 20 moves || fail "[$pause] the picture stands still after the letter"
  running || fail "[$pause] the letter that resumed ended the program"
  xdotool key Escape
  finish
  [ "$code" = 0 ] || fail "[$pause] status $code"
done
conclude
