#!/usr/bin/env bash
# --saver on an X11 desktop of two monitors (RandR outputs of one X screen, 800x600 at 0,0 and
# 1280x1024 at 800,0, which SDL reports as two displays; Xvfb offers one output only, so the
# X server is Xorg with its dummy driver): a full-screen window on each monitor, each showing
# the program's picture at its own largest whole scale, centred, black elsewhere; a key, or the
# pointer moved from one monitor onto the other, ends it with status 0. No window manager runs.
set -u
veltra=$1
source "$(dirname "$0")/common.bash"
require_tools Xorg xrandr xdotool xwd
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
  { echo "skip: Xorg's dummy driver is not installed"; exit 77; }
without_leak_checks
bin=$(dirname "$veltra")
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11

# The X server, on a display number it picks itself.
cat >"$work/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2080 1024
  EndSubSection
EndSection
EOF
Xorg -displayfd 3 -config "$work/xorg.conf" -noreset -nolisten tcp -sharevts -novtswitch \
  -logfile "$work/xorg.log" 3>"$work/display" </dev/null >/dev/null 2>&1 &
xorg_pid=$!
at_exit "kill $xorg_pid 2>/dev/null; wait $xorg_pid 2>/dev/null"
started_or_gone() { [ -s "$work/display" ] || ! kill -0 "$xorg_pid" 2>/dev/null; }
wait_until 30 started_or_gone
if [ ! -s "$work/display" ]; then
  echo "skip: Xorg did not start here (it may want root): $(tail -1 "$work/xorg.log" 2>/dev/null)"
  exit 77
fi
export DISPLAY=:$(head -1 "$work/display")
xrandr --newmode m800 40.00 800 840 968 1056 600 601 605 628 &&
  xrandr --newmode m1280 108.00 1280 1328 1440 1688 1024 1025 1028 1066 &&
  xrandr --addmode DUMMY0 m800 && xrandr --addmode DUMMY1 m1280 &&
  xrandr --fb 2080x1024 --output DUMMY0 --mode m800 --pos 0x0 \
    --output DUMMY1 --mode m1280 --pos 800x0 || { fail "the monitors could not be set"; conclude; }
# A full query, which has the server look at its outputs again: until then it answers the
# quick query that SDL makes with one monitor.
xrandr >/dev/null

# The frames the saver can be showing: the headless program's, same clock.
for k in $(seq 30); do
  "$veltra" --headless --clock 12:00:00.50 --frames "$k" --screenshot "$work/frame$k.png" \
    </dev/null >/dev/null || fail "no headless screenshot of frame $k"
done

# The windows, in the order of the monitors (by their left edge).
windows() { xdotool search --name '^Veltra( |$)' 2>/dev/null; }
two_windows() { [ "$(windows | wc -l)" = 2 ]; }
start() {
  "$veltra" --saver --clock 12:00:00.50 --fps 2 "$@" </dev/null >"$work/out" 2>"$work/err" &
  program_pid=$!
  wait_until 60 two_windows || { fail "not two windows: $(windows | wc -l)"; return 1; }
}

# Both monitors show one and the same frame, each at its own scale (1 and 2), centred on black.
same_frame() {
  local i=0 id k
  for id in $(windows); do
    xwd -id "$id" -silent >"$work/window$i.xwd" || return 1
    i=$((i + 1))
  done
  for k in $(seq 30); do
    "$bin/window_picture_check" "$work/window0.xwd" "$work/frame$k.png" >/dev/null 2>&1 &&
      "$bin/window_picture_check" "$work/window1.xwd" "$work/frame$k.png" >/dev/null 2>&1 &&
      return 0
  done
  return 1
}

placed() {
  local id
  for id in $(windows); do
    xdotool getwindowgeometry "$id" | sed -n 's/^ *\(Position\|Geometry\): \([0-9x,]*\).*/\2/p'
  done | paste -sd' '
}

start && {
  [ "$(placed)" = "0,0 800x600 800,0 1280x1024" ] || fail "the windows are at $(placed)"
  wait_until 20 same_frame || fail "the monitors do not show the program's frame"
  xdotool windowfocus --sync "$(windows | tail -1)" type '?'
  finish
  [ "$code" = 0 ] || fail "[a key] status $code"
  [ -s "$work/out" ] || [ -s "$work/err" ] && fail "[a key] wrote $(head -c 200 "$work/out" "$work/err")"
}

# The pointer's first place on the left monitor (put there before the saver starts, which may
# take the pointer's place as it opens), then a few pixels onto the right one: the monitors
# share the desktop's coordinates, so that is a nudge; further on, it ends.
xdotool mousemove --sync 796 300 2>/dev/null || xdotool mousemove 796 300
start && {
  xdotool mousemove --sync 802 302
  wait_until 5 same_frame
  running || fail "a nudge across the monitors' edge ended the saver"
  xdotool mousemove --sync 900 300
  finish
  [ "$code" = 0 ] || fail "[motion onto the other monitor] status $code"
}
conclude
