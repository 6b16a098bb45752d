#!/usr/bin/env bash
# The screensaver mode ends in order, with status 0 and nothing on standard output, on SIGTERM,
# SIGHUP and SIGINT (no "*Break*": there is no keyboard to answer its prompt), and when its
# window is destroyed; the window itself is never moved, resized, unmapped or destroyed, and it
# shows the final picture. A resize of the window is followed: the picture is fitted anew.
set -u
veltra=$1
source "$(dirname "$0")/screensaver_common.bash"
# A script's background jobs start with SIGINT ignored, and the program keeps an ignored signal
# ignored: with job control they start with it as a program started from a terminal has it.
set -m

for signal in TERM HUP INT; do
  window 800x600 || continue
  start --window-id "$win" --screenshot "$work/final.png"
  shows_spiral || fail "[$signal] the window never showed the spiral"
  kill -s $signal "$program_pid"
  finish
  [ "$code" = 0 ] || fail "[$signal] status $code: $(head -1 "$work/err")"
  [ -s "$work/out" ] && fail "[$signal] wrote $(od -An -c "$work/out" | head -3)"
  [ -s "$work/err" ] && fail "[$signal] said: $(head -1 "$work/err")"
  ask state
  [ "$answer" = "exists 800x600+0+0 mapped" ] || fail "[$signal] the window is now: $answer"
  xwd -id "$win" -silent >"$work/window.xwd"
  "$bin/window_picture_check" "$work/window.xwd" "$work/final.png" >"$work/diff" ||
    fail "[$signal] the window does not show the final picture: $(tail -1 "$work/diff")"
done

window 800x600 && {
  start --window-id "$win"
  shows_spiral || fail "[destroy] the window never showed the spiral"
  ask destroy
  finish
  [ "$code" = 0 ] || fail "[destroy] status $code: $(head -1 "$work/err")"
  [ -s "$work/out" ] && fail "[destroy] wrote $(od -An -c "$work/out" | head -3)"
}

# Resized while it runs, larger (a whole factor of 2), then smaller than the picture: the final
# picture, taken at SIGTERM, fills the window as it is then.
for size in 1300x1000 400x250; do
  window 800x600 || continue
  start --window-id "$win" --screenshot "$work/final.png"
  shows_spiral || fail "[$size] the window never showed the spiral"
  ask "resize $size"
  shows_spiral || fail "[$size] the resized window does not show the spiral"
  kill -s TERM "$program_pid"
  finish
  [ "$code" = 0 ] || fail "[$size] status $code: $(head -1 "$work/err")"
  xwd -id "$win" -silent >"$work/window.xwd"
  "$bin/window_picture_check" "$work/window.xwd" "$work/final.png" >"$work/diff" ||
    fail "[$size] the resized window is not the picture fitted anew: $(tail -1 "$work/diff")"
done
conclude
