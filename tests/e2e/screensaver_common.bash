# Shared by the screensaver_*.sh tests: Veltra drawing in a window that another program made
# (tools/make_window), under a virtual X server of its own.
#
# Source it with the binary's path in $veltra. It re-runs the calling script inside xvfb-run
# with a screen large enough for a 1920x1080 window, which does not reset when the last client
# goes (the root window keeps its picture). A window of the test is made with
# `window WxH`, which sets $win to its id; `ask COMMAND` sends make_window a command and sets
# $answer to its reply.

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"
[ -n "${VELTRA_IN_XVFB:-}" ] || unset XSCREENSAVER_WINDOW
in_xvfb "-noreset -screen 0 2048x1200x24" xwd

bin=$(dirname "$veltra")
for tool in make_window window_picture_check screen_check; do
  [ -x "$bin/$tool" ] || { echo "skip: $tool was not built beside $veltra (no Xlib)"; exit 77; }
done

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
without_leak_checks
window_pid=
at_exit close_window

# window WxH [input-only]: a new window of the test (the previous one goes); sets win.
window() {
  close_window
  rm -f "$work/to" "$work/from"
  mkfifo "$work/to" "$work/from"
  "$bin/make_window" "$@" <"$work/to" >"$work/from" &
  window_pid=$!
  exec {maker_in}>"$work/to" {maker_out}<"$work/from"
  win=
  read -r -t 20 -u "$maker_out" win
  [ -n "$win" ] || { fail "make_window $* made no window"; return 1; }
}

# ask COMMAND: make_window's answer in $answer.
ask() {
  answer=
  echo "$1" >&"$maker_in"
  read -r -t 20 -u "$maker_out" answer
}

close_window() {
  [ -n "$window_pid" ] || return 0
  exec {maker_in}>&-
  wait "$window_pid" 2>/dev/null
  exec {maker_out}<&-
  window_pid=
}

# start ARGS...: Veltra in the background, standard input from /dev/null.
start() {
  "$veltra" --clock 12:00:00.50 "$@" </dev/null >"$work/out" 2>"$work/err" &
  program_pid=$!
}

# shows_spiral: waits (at most 20 s) until the test's window shows the spiral's colours.
shows_spiral() {
  local i
  for i in $(seq 100); do
    xwd -id "$win" -silent >"$work/now.xwd" 2>/dev/null &&
      [ "$("$bin/screen_check" shown "$work/now.xwd")" = "0 1 4 9" ] && return 0
    sleep 0.2
  done
  return 1
}
