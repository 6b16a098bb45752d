#!/usr/bin/env bash
# The window host on SDL's dummy video driver (a window that shows nothing, no display server
# needed): the scripted keyboard ends the run, and the screenshot and the recording hold exactly
# what the same run headless holds, paced or not.
set -u
veltra=$1
check=$(dirname "$veltra")/screen_check
source "$(dirname "$0")/common.bash"
without_leak_checks

run=(--clock 12:00:00.50 --frames 40 --keys '?x')
"$veltra" --headless --console "${run[@]}" --screenshot "$work/headless.png" </dev/null \
  >/dev/null || fail "headless run: status $?"
for pacing in "" "--unpaced" "--fps 200"; do
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "$veltra" --console $pacing "${run[@]}" \
    --screenshot "$work/window.png" --record "$work/window.gif" </dev/null >"$work/out"
  code=$?
  [ "$code" = 0 ] || fail "[$pacing] status $code"
  [ -s "$work/out" ] && fail "[$pacing] wrote $(od -An -c "$work/out" | head -3)"
  "$check" same "$work/window.png" "$work/headless.png" 0 0 640 480 ||
    fail "[$pacing] the window's screenshot differs from the headless one"
  frames=$("$check" frames "$work/window.gif")
  [ "$frames" = 41 ] || fail "[$pacing] $frames frames recorded, not 40 and the last picture"
done
ls "$work" | grep -q tmp && fail "a temporary file was left behind"

if [ "$fails" -gt 0 ]; then
  echo "$fails failure(s)"
  exit 1
fi
echo "pass"
