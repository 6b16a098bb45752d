#!/usr/bin/env bash
# --saver on X11, one monitor: a full-screen window of its own, over the whole screen without a
# window manager too, whose keys are not the program's ("?" shows no credit line, it ends at
# once); a key, a click or pointer motion beyond a few pixels ends it with status 0 and nothing
# written; a nudge of the pointer does not. (Two monitors: window_saver_monitors.sh.)
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"

# centre: the pointer to the middle of the screen, which the saver's window covers, before the
# saver starts: it may take the pointer's place as its window opens, and a move after that
# would be the motion that ends it.
# (No --sync, which would wait for ever for a pointer that stands there already; the location
# asked for after it is the round trip that has the move made.)
centre() {
  xdotool mousemove 640 512 getmouselocation >/dev/null
}

# The picture goes on: two dumps of the screen a frame apart differ.
animates() {
  dump "$work/a.xwd"
  sleep 0.05
  dump "$work/b.xwd"
  ! cmp -s "$work/a.xwd" "$work/b.xwd"
}

# what   how the saver is ended
cases='
a key        xdotool type ?
a click      xdotool click 1
motion       xdotool mousemove_relative --sync 40 0
'
while IFS= read -r line; do
  [ -n "$line" ] || continue
  what=${line:0:13} action=${line:13}
  centre
  start --saver && {
    eval "$action"
    finish
    [ "$code" = 0 ] || fail "[$what] status $code"
    [ -s "$work/out" ] || [ -s "$work/err" ] &&
      fail "[$what] wrote $(head -c 200 "$work/out" "$work/err")"
  }
done <<<"$cases"

centre
start --saver && {
  # The whole screen, though no window manager is there to make it full screen.
  geometry=$(xdotool search --name '^Veltra( |$)' getwindowgeometry | sed -n 's/^ *Geometry: //p')
  [ "$geometry" = 1280x1024 ] || fail "the saver's window is $geometry, not the screen's 1280x1024"
  xdotool mousemove_relative --sync 3 2
  wait_until 5 animates
  running || fail "a nudge of 3,2 pixels ended the saver"
  xdotool mousemove_relative --sync 30 30
  finish
  [ "$code" = 0 ] || fail "[motion after a nudge] status $code"
}
conclude
