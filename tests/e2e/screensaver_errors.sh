#!/usr/bin/env bash
# Bad input in the screensaver mode, each refused with status 2, one line on standard error
# and nothing drawn: options that do not fit together or a malformed window id (with the
# pointer to --help, as every option error), XSCREENSAVER_WINDOW set to garbage, a window that does not
# exist or cannot be drawn in, no X display at all. And the X server going away while Veltra
# draws ends it in order, with no hang.
set -u
veltra=$1
source "$(dirname "$0")/screensaver_common.bash"

# expect_refusal USAGE|LINE ARGS...: status 2, nothing on standard output, a "veltra: " line
# on standard error (followed by the pointer to --help, or alone).
expect_refusal() {
  local kind=$1 code
  shift
  "$veltra" "$@" </dev/null >"$work/out" 2>"$work/err"
  code=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [ $code -ne 2 ] || [ -s "$work/out" ] || ! head -1 "$work/err" | grep -q '^veltra: ' ||
     { [ "$kind" = USAGE ] && { [ "$lines" -ne 2 ] || ! grep -q "^Try 'veltra --help'" "$work/err"; }; } ||
     { [ "$kind" = LINE ] && [ "$lines" -ne 1 ]; }; then
    fail "veltra $* -> status $code, stderr: $(head -2 "$work/err")"
  fi
}

for id in zz 0x 0x12g -5 +5 0 0x0 4294967296 0x100000000 "12 " ""; do
  expect_refusal USAGE --window-id "$id"
done
expect_refusal USAGE --window-id
expect_refusal USAGE --headless --root
expect_refusal USAGE --headless --window-id 0x200001
for garbage in zz 0x -1 0x100000000; do
  XSCREENSAVER_WINDOW=$garbage expect_refusal LINE --root
done

# The window ids: one that was never made, and a window that cannot be drawn in.
expect_refusal LINE --window-id 0x7ffff0
grep -q "0x7ffff0" "$work/err" || fail "the missing window is not named: $(cat "$work/err")"
XSCREENSAVER_WINDOW=0x7ffff0 expect_refusal LINE --root
window 200x200 input-only && {
  expect_refusal LINE --window-id "$win"
  close_window
}
DISPLAY= expect_refusal LINE --root
DISPLAY=:9999 expect_refusal LINE --root

# A window destroyed before Veltra draws in it: refused, no picture.
window 300x300 && {
  dead=$win
  close_window
  expect_refusal LINE --window-id "$dead"
}

# The X server goes away while Veltra draws: one line, status 0, no hang.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
n=$(head -1 "$work/display")
# The server takes connections: a first client gets its picture.
wait_until 20 eval 'DISPLAY=":$n" xwd -root -silent >/dev/null 2>&1' ||
  fail "[server gone] the test's own X server takes no connection"
DISPLAY=":$n" start --root
for _ in $(seq 100); do
  DISPLAY=":$n" xwd -root -silent >"$work/root.xwd" 2>/dev/null &&
    [ "$("$bin/screen_check" shown "$work/root.xwd")" = "0 1 4 9" ] && break
  sleep 0.2
done
running || fail "[server gone] Veltra did not start: $(head -1 "$work/err")"
kill -KILL $server
wait $server 2>/dev/null
rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"  # what a killed server leaves behind
finish
[ "$code" = 0 ] || fail "[server gone] status $code"
grep -q "X server went away" "$work/err" || fail "[server gone] said: $(cat "$work/err")"
conclude
