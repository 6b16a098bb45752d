#!/usr/bin/env bash
# Losing the display ends the program as its close button does: status 0, nothing on standard
# output, one line on standard error, the screenshot written from the last screen and the
# recording finished. Two ways: the window's connection killed (xdotool windowkill), and the X
# server going away (a server of this test's own, killed).
set -u
veltra=$1
source "$(dirname "$0")/window_common.bash"
command -v Xvfb >/dev/null || { echo "skip: no Xvfb"; exit 77; }

server=
at_exit '[ -n "$server" ] && kill -KILL "$server" 2>/dev/null'

captures=(--screenshot "$work/last.png" --record "$work/run.gif")

# ended_in_order HOW: the program ended as the close button ends it, captures written.
ended_in_order() {
  finish
  [ "$code" = 0 ] || fail "$1: status $code, standard error: $(head -3 "$work/err")"
  [ -s "$work/out" ] && fail "$1: wrote $(od -An -c "$work/out" | head -3)"
  grep -q "the program ends as if its window were closed" "$work/err" ||
    fail "$1: standard error is '$(head -3 "$work/err")'"
  [ "$("$check" colours "$work/last.png" 0 0 640 480 2>&1)" = "0 1 4 9" ] ||
    fail "$1: the screenshot is not the spiral"
  local frames
  frames=$("$check" frames "$work/run.gif" 2>&1)
  [ "$frames" -ge 1 ] 2>/dev/null || fail "$1: the recording has '$frames' frames"
  ls "$work" | grep -q tmp && fail "$1: left $(ls "$work")"
  rm -f "$work/last.png" "$work/run.gif"
}

start "${captures[@]}" && {
  xdotool search --name '^Veltra( |$)' windowkill
  ended_in_order windowkill
}

# A server of our own, so that it can be killed by its process id.
Xvfb -displayfd 7 -nolisten tcp -screen 0 1024x768x24 7>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ -s "$work/display" ]; then
  own=:$(head -1 "$work/display")
  # The server takes connections: a first client gets its picture.
  wait_until 20 eval 'DISPLAY=$own xwd -root -silent >/dev/null 2>&1' ||
    fail "the test's own X server takes no connection"
  DISPLAY=$own "$veltra" --console --clock 12:00:00.50 "${captures[@]}" </dev/null \
    >"$work/out" 2>"$work/err" &
  program_pid=$!
  if DISPLAY=$own timeout 60 xdotool search --sync --name '^Veltra( |$)' >/dev/null; then
    # The spiral is on the screen (all its colours) before the server goes.
    wait_until 60 eval '[ "$(DISPLAY=$own xwd -root -silent 2>/dev/null >"$work/own.xwd" &&
                            "$check" shown "$work/own.xwd")" = "0 1 4 9" ]' ||
      fail "the spiral is not on the test's own server's screen"
    kill -TERM "$server"
    wait "$server" 2>/dev/null
    server=
    ended_in_order "the server went away"
  else
    fail "no window on the test's own server: $(head -2 "$work/err")"
  fi
else
  fail "the test's own X server did not start"
fi
conclude
