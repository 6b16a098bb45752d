# Shared by the window_*.sh tests: a real window under Xvfb, keys from xdotool.
#
# Source it with the binary's path in $veltra. It re-runs the calling script inside xvfb-run
# (each test its own server), with SDL on X11, and then sources common.bash. No window manager
# runs there, so the window is focused by xdotool and keys go to the focused window (SDL ignores
# synthetic events sent to a window). The program's own --screenshot gives the pixels; xwd only
# shows that the window shows them. A script that needs more tools names them in
# $window_tools before it sources this file.

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"
export SDL_VIDEODRIVER=x11
# shellcheck disable=SC2086
in_xvfb "-screen 0 1280x1024x24" xdotool xwd ${window_tools:-}

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
without_leak_checks

check=$(dirname "$veltra")/screen_check
[ -x "$check" ] || { echo "FAIL: no screen_check beside $veltra"; exit 1; }

# start ARGS...: the program in a window with keys from it, its window found and focused.
start() {
  "$veltra" --console --clock 12:00:00.50 "$@" </dev/null >"$work/out" 2>"$work/err" &
  program_pid=$!
  if ! timeout 60 xdotool search --sync --name '^Veltra( |$)' windowfocus --sync >/dev/null; then
    fail "no window for $*"
    return 1
  fi
  # The first frames are on the screen: it shows more than colour 0, twice in a row (a window
  # that goes full screen may show a frame before it is resized and drawn again).
  local i seen=0
  for i in $(seq 100); do
    dump "$work/first.xwd"
    if [ "$("$check" shown "$work/first.xwd")" != 0 ]; then
      seen=$((seen + 1))
      [ $seen -ge 2 ] && return 0
    else
      seen=0
    fi
    sleep 0.2
  done
  fail "the window shows nothing for $*"
  return 1
}

# dump FILE: the whole X screen.
dump() { xwd -root -silent >"$1"; }

# still: two dumps a second apart are the same picture; moves: they are not.
still() {
  dump "$work/one.xwd"
  sleep 1
  dump "$work/two.xwd"
  "$check" same-dumps "$work/one.xwd" "$work/two.xwd"
}
moves() { ! still; }

# within_tries N COMMAND...: COMMAND succeeds within N tries (for a COMMAND that takes its own
# time, as still does).
within_tries() {
  local tries=$1 i
  shift
  for ((i = 0; i < tries; i++)); do "$@" && return 0; done
  return 1
}
