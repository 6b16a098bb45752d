#!/usr/bin/env bash
# The screensaver mode draws the program's own frames into a window that another program made:
# the window, dumped after a scripted run of N frames, is the headless screenshot of the same
# clock and frame count, scaled by the largest whole factor that fits (scaled down in a window
# smaller than 640x480), centred, with black bars; the window is left as it was (size, place,
# mapping, properties). The settings tool's preview (--root --window-id) draws in the window.
set -u
veltra=$1
source "$(dirname "$0")/screensaver_common.bash"

"$veltra" --headless --clock 12:00:00.50 --frames 40 --screenshot "$work/expected.png" \
  </dev/null >/dev/null || fail "no headless screenshot"

# size  how Veltra is pointed at the window
cases="
800x600 --window-id
1920x1080 --window-id
320x240 --window-id
700x200 --window-id
1000x900 XSCREENSAVER_WINDOW
640x480 PREVIEW
"
while read -r size how; do
  [ -n "$size" ] || continue
  window "$size" || continue
  properties_before=$(xprop -id "$win" 2>/dev/null)
  if [ "$how" = XSCREENSAVER_WINDOW ]; then
    XSCREENSAVER_WINDOW=$win start --root --frames 40
  elif [ "$how" = PREVIEW ]; then
    # As the X screensaver's settings tool previews a module: the window id wins over --root
    # and over the daemon's window (here one that does not exist).
    XSCREENSAVER_WINDOW=0x7ffff0 start --root --window-id "$win" --frames 40
  else
    start --window-id "$((win))" --frames 40  # decimal here; hex below
  fi
  finish
  [ "$code" = 0 ] || fail "[$size $how] status $code: $(head -1 "$work/err")"
  [ -s "$work/out" ] && fail "[$size $how] wrote $(od -An -c "$work/out" | head -3)"
  xwd -id "$win" -silent >"$work/window.xwd" || fail "[$size $how] no dump of the window"
  "$bin/window_picture_check" "$work/window.xwd" "$work/expected.png" >"$work/diff" ||
    fail "[$size $how] the window is not the headless picture: $(tail -1 "$work/diff")"
  ask state
  [ "$answer" = "exists $size+0+0 mapped" ] || fail "[$size $how] the window is now: $answer"
  [ "$(xprop -id "$win" 2>/dev/null)" = "$properties_before" ] ||
    fail "[$size $how] the window's properties changed: $(xprop -id "$win")"
done <<<"$cases"

# The root window, as a screensaver daemon without a window of its own asks for it.
close_window
start --root --frames 40 --unpaced
finish
[ "$code" = 0 ] || fail "[--root] status $code: $(head -1 "$work/err")"
xwd -root -silent >"$work/root.xwd"
"$bin/window_picture_check" "$work/root.xwd" "$work/expected.png" >"$work/diff" ||
  fail "[--root] the root window is not the headless picture: $(tail -1 "$work/diff")"
conclude
